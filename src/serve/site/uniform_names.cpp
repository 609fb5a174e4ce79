#include "serve/site/uniform_names.hpp"

#include <algorithm>

#include "datafile/uniform_data.hpp"
#include "text/text_for_web.hpp"

namespace orvane::serve {

std::shared_ptr<const UniformNames::Table> UniformNames::Of(
    const datafile::DataFileCache::Version& data) {
  const std::lock_guard lock(mutex_);
  // Held weakly: an old version of the file goes as soon as nothing else reads it.
  if (table_ && file_.lock() == data.file) return table_;
  auto table = std::make_shared<Table>();
  table->written = datafile::UniformData(*data.file).UniformNames();
  table->listed = text::WebNames(table->written);
  file_ = data.file;
  table_ = std::move(table);
  return table_;
}

std::string UniformNames::AsWritten(const datafile::DataFileCache::Version& data,
                                    const std::string& asShown) {
  // A name of ASCII is listed as it is written: the most common request needs no table.
  const bool ascii = std::all_of(asShown.begin(), asShown.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return asShown;
  const std::shared_ptr<const Table> table = Of(data);
  const auto found = std::find(table->listed.begin(), table->listed.end(), asShown);
  if (found == table->listed.end()) return asShown;
  return table->written[static_cast<std::size_t>(found - table->listed.begin())];
}

}  // namespace orvane::serve
