// The data file as this program reads it, written once: every section, key and default, the marker
// of a missing entry, and the folders of the pictures it names. Create Uniform, the checker and
// the front ends all read through it. Nothing is read ahead: each value is read when asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/ini_file.hpp"

namespace orvane::datafile {

// Read where a key of this default is absent; a value that is literally this counts as absent too.
inline constexpr const char* kMissing = "ERROR";

// One value of the data file: where it stands and what it is when it is absent.
struct DataKey {
  std::string section;
  std::string key;
  const char* fallback;
};

DataKey VersionKey();
DataKey DateKey();
inline constexpr const char* kUniformTypes = "UniformTypes";  // uniform name = division section
DataKey DivisionKey(std::string_view uniform);
DataKey RanksKey(std::string_view division);
// The rank codes written in a ranks text: its runs of lower-case letters and digits. A run that
// touches an upper-case letter is part of a word no code typed can match (the code is lowered), so
// it is no code of its own: "Pilot" gives none, not "ilot".
std::vector<std::string> RankWords(const std::string& ranks);
DataKey DirKey(std::string_view division);
DataKey UniformFileKey(std::string_view division, std::string_view rank);
DataKey RipFileKey(std::string_view division, std::string_view rank);
DataKey RipTopKey(std::string_view division, std::string_view rank);
DataKey RipLeftKey(std::string_view division, std::string_view rank);
DataKey MedalsLeftKey(std::string_view division);
// Read by the checker only: "known" is the keeper's word that the ranks text lets shorter codes
// in (the rank test is a substring test), which silences the warning about them.
DataKey SubstringsKnownKey(std::string_view division);
inline constexpr const char* kSubstringsKnown = "known";
DataKey MedalsTopKey(std::string_view division);
// Every key of a division section that is read whatever the ranks, and the keys of one rank.
std::vector<DataKey> DivisionKeys(std::string_view division);
std::vector<DataKey> RankKeys(std::string_view division, std::string_view rank);
// The keys of [Uniforms].
std::vector<DataKey> UniformsKeys();
// Read by the checker only: problems the keeper knows of and accepts, as a list of the names
// below, which are then told as notes.
DataKey AcceptKey();
inline constexpr const char* kAcceptLargeUniforms = "large-uniforms";  // larger than the view
std::vector<std::string> AcceptedNames();
inline constexpr const char* kMedals = "Medals";  // medal code in lower case = its file
// `code` as typed: it is looked up in lower case.
DataKey MedalFileKey(std::string_view code);
inline constexpr const char* kUnknownMedal = "mom.jpg";
// Read by the checker and the server only, never by the window: the names members see beside
// the codes, as "valor=Medal of Valor" and "fa=Fleet Admiral". Looked up in lower case.
inline constexpr const char* kMedalNames = "MedalNames";
inline constexpr const char* kRankNames = "RankNames";
DataKey MedalNameKey(std::string_view code);
DataKey RankNameKey(std::string_view rank);

// The pictures, relative to the current folder: dir + "/uniforms/" + file, dir + "/rips/" + file,
// and "medals/" + file whatever the division.
std::string UniformPicture(std::string_view dir, std::string_view file);
std::string RipPicture(std::string_view dir, std::string_view file);
std::string MedalPicture(std::string_view file);

class UniformData {
 public:
  explicit UniformData(const datafile::IniFile& file) : file_(file) {}

  // The value, or the key's fallback.
  std::string Text(const DataKey& key) const;
  // The value; nothing when it is absent or marked missing.
  std::optional<std::string> Present(const DataKey& key) const;
  // The value as written; nothing when the key is absent (a value of ERROR is a value here).
  std::optional<std::string> Written(const DataKey& key) const;
  // The value as a whole number. Throws text::ConversionError.
  std::int32_t Number(const DataKey& key) const;
  // The key names of a section, in file order.
  std::vector<std::string> KeysOf(std::string_view section) const;

  // "Orvane Uniforms - <Date> (ver <Version>)", the caption of the window.
  std::string Caption() const;
  // The names of the uniform list, in file order.
  std::vector<std::string> UniformNames() const { return KeysOf(kUniformTypes); }

 private:
  const datafile::IniFile& file_;
};

}  // namespace orvane::datafile
