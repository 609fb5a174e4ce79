/*
 * Tries the uniforms of a data file one after another and stops at the first that composes, so a
 * good file seldom costs more than a few look-ups. Each try goes from the uniform to its division,
 * from there to the first rank, and then through the same look-up that composing uses. An empty
 * string means success at both levels; any other text is the reason for the failure.
 */
#include "serve/site/data_acceptance.hpp"

#include <optional>
#include <variant>
#include <vector>

#include "compose/create_uniform.hpp"
#include "compose/memory_pictures.hpp"
#include "datafile/uniform_data.hpp"
#include "imaging/jpeg_size.hpp"

namespace orvane::serve {

namespace {

// Empty when `uniform` composes at its first rank; otherwise why not.
std::string WhyNot(const datafile::UniformData& uniforms, const datafile::IniFile& data,
                   const std::string& uniform, const std::string& root) {
  const std::string division = uniforms.Text(datafile::DivisionKey(uniform));
  const std::vector<std::string> ranks =
      datafile::RankWords(uniforms.Text(datafile::RanksKey(division)));
  // front() of an empty vector is undefined, so a division without rank words is tried with "?" in
  // its place. A first rank of SGT gives the name "SGT X".
  const compose::UniformInputs inputs{(ranks.empty() ? std::string("?") : ranks.front()) + " X",
                                      uniform, "", false};
  const compose::UniformLookUp lookUp = compose::LookUpUniform(inputs, data);
  if (const auto* stopped = std::get_if<compose::UniformLookUp::Stopped>(&lookUp.found)) {
    return stopped->message;
  }
  const std::optional<std::string> picture = lookUp.UniformPicture();
  if (picture && !imaging::JpegSize(compose::PictureFile(root, *picture))) {
    return "the picture " + *picture + " is missing or not JPEG";
  }
  return "";
}

}  // namespace

std::string WhyNoUniformComposes(const datafile::IniFile& data, const std::string& root) {
  const datafile::UniformData uniforms(data);
  const std::vector<std::string> names = uniforms.UniformNames();
  if (names.empty())
    return "it lists no uniforms in [" + std::string(datafile::kUniformTypes) + "]";
  std::string first;
  for (const std::string& name : names) {
    std::string why = WhyNot(uniforms, data, name, root);
    if (why.empty()) return "";
    // Only the first reason is kept, and the loop goes on: a later uniform that composes still
    // makes the whole file fit.
    if (first.empty()) first = "no uniform composes (" + name + ": " + why + ")";
  }
  return first;
}

}  // namespace orvane::serve
