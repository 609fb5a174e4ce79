/*
 * Builds the section, name and default of values in the data file and reads them through an
 * IniFile. The key functions make a DataKey, UniformData passes it to ReadString or Find, and the
 * picture functions turn folder and file names into relative paths. UniformData keeps a reference
 * to the IniFile and caches nothing, so that object must outlive it, and a value can differ from
 * one call to the next when the file on disk changes.
 */
#include "datafile/uniform_data.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace orvane::datafile {

namespace {

// Copies both names, so the key outlives the views it was made from; the fallback stays a pointer
// and has to be a literal or live as long as the key.
DataKey Key(std::string_view section, std::string_view key, const char* fallback) {
  return {std::string(section), std::string(key), fallback};
}

}  // namespace

DataKey VersionKey() {
  return Key("Uniforms", "Version", kMissing);
}

DataKey DateKey() {
  return Key("Uniforms", "Date", kMissing);
}

DataKey DivisionKey(std::string_view uniform) {
  return Key(kUniformTypes, uniform, kMissing);
}

DataKey RanksKey(std::string_view division) {
  return Key(division, "ranks", kMissing);
}

DataKey DirKey(std::string_view division) {
  return Key(division, "dir", kMissing);
}

DataKey UniformFileKey(std::string_view division, std::string_view rank) {
  return Key(division, std::string(rank) + ".uniform", kMissing);
}

DataKey RipFileKey(std::string_view division, std::string_view rank) {
  return Key(division, std::string(rank) + ".rip", kMissing);
}

DataKey RipTopKey(std::string_view division, std::string_view rank) {
  // Defaults are text, so an absent entry goes through Number like a written one and gives 130.
  return Key(division, std::string(rank) + ".riptop", "130");
}

DataKey RipLeftKey(std::string_view division, std::string_view rank) {
  return Key(division, std::string(rank) + ".ripleft", "110");
}

DataKey MedalsLeftKey(std::string_view division) {
  return Key(division, "medals.left", "110");
}

DataKey SubstringsKnownKey(std::string_view division) {
  return Key(division, "ranks.substrings", "");
}

DataKey MedalsTopKey(std::string_view division) {
  return Key(division, "medals.top", "90");
}

std::vector<DataKey> DivisionKeys(std::string_view division) {
  return {RanksKey(division), SubstringsKnownKey(division), DirKey(division),
          MedalsLeftKey(division), MedalsTopKey(division)};
}

std::vector<DataKey> RankKeys(std::string_view division, std::string_view rank) {
  return {UniformFileKey(division, rank), RipFileKey(division, rank), RipTopKey(division, rank),
          RipLeftKey(division, rank)};
}

std::vector<DataKey> UniformsKeys() {
  return {VersionKey(), DateKey()};
}

DataKey AcceptKey() {
  return Key("Check", "accept", "");
}

std::vector<std::string> AcceptedNames() {
  return {kAcceptLargeUniforms};
}

DataKey MedalFileKey(std::string_view code) {
  return Key(kMedals, text::LowerCase(code), kUnknownMedal);
}

DataKey MedalNameKey(std::string_view code) {
  return Key(kMedalNames, text::LowerCase(code), "");
}

DataKey RankNameKey(std::string_view rank) {
  return Key(kRankNames, text::LowerCase(rank), "");
}

std::string UniformPicture(std::string_view dir, std::string_view file) {
  return std::string(dir) + "/uniforms/" + std::string(file);
}

std::string RipPicture(std::string_view dir, std::string_view file) {
  return std::string(dir) + "/rips/" + std::string(file);
}

std::string MedalPicture(std::string_view file) {
  return "medals/" + std::string(file);
}

std::string UniformData::Text(const DataKey& key) const {
  return file_.ReadString(key.section, key.key, key.fallback);
}

// Compares after the fallback is applied, so an absent key gives nothing only when its fallback is
// kMissing; an unlisted medal still gives "mom.jpg".
std::optional<std::string> UniformData::Present(const DataKey& key) const {
  std::string value = Text(key);
  if (value == kMissing) return std::nullopt;
  return value;
}

std::optional<std::string> UniformData::Written(const DataKey& key) const {
  return file_.Find(key.section, key.key);
}

std::int32_t UniformData::Number(const DataKey& key) const {
  return text::StrToInt(Text(key));
}

std::vector<std::string> UniformData::KeysOf(std::string_view section) const {
  std::vector<std::string> names;
  file_.ReadSection(section, names);
  return names;
}

std::string UniformData::Caption() const {
  const std::string version = Text(VersionKey());
  const std::string date = Text(DateKey());
  // With neither key written this reads "Orvane Uniforms - ERROR (ver ERROR)".
  return "Orvane Uniforms - " + date + " (ver " + version + ")";
}

std::vector<std::string> RankWords(const std::string& ranks) {
  std::vector<std::string> words;
  std::string word;
  bool upper = false;
  // The added comma ends the last word, which would otherwise never reach the test below.
  for (const char c : ranks + ",") {
    const bool capital = c >= 'A' && c <= 'Z';
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || capital) {
      word += c;
      upper |= capital;
      continue;
    }
    // "co,Pilot,fa,co" gives co and fa: the capital rules out the whole of "Pilot", and the second
    // co is already listed.
    if (!word.empty() && !upper && std::find(words.begin(), words.end(), word) == words.end()) {
      words.push_back(word);
    }
    word.clear();
    upper = false;
  }
  return words;
}

}  // namespace orvane::datafile
