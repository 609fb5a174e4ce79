// The data-file reader on any bytes. The first two lines name the section and key to ask for.
#include <string>
#include <vector>

#include "datafile/ini_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t first = bytes.find('\n');
  // Without a first newline the second is missing too; the whole input is then the section name
  // and the key is empty.
  const std::size_t second = first == std::string::npos ? first : bytes.find('\n', first + 1);
  const std::string section = bytes.substr(0, first);
  // With only one newline, second is npos and the length comes out huge; substr cuts it at the end
  // of the input.
  const std::string key =
      first == std::string::npos ? "" : bytes.substr(first + 1, second - first - 1);

  // The reader gets the whole input, so the two naming lines are parsed as well.
  const orvane::datafile::IniFile ini = orvane::datafile::IniFile::FromBytes(bytes);
  const std::string value = ini.ReadString(section, key, "ERROR");
  if (value.size() > orvane::datafile::IniFile::kMaxValueLength) __builtin_trap();
  std::vector<std::string> names;
  ini.ReadSection(section, names);
  // Counts as a buffer of NUL-ended names with one closing NUL would: "ab" and "c" take 1+3+2=6
  // bytes.
  std::size_t bytesUsed = 1;
  for (const std::string& name : names) bytesUsed += name.size() + 1;
  if (bytesUsed > orvane::datafile::IniFile::kSectionBufferSize) __builtin_trap();
  ini.ReadSection("UniformTypes", names);
  for (const std::string& name : names) ini.ReadString("UniformTypes", name, "ERROR");
  return 0;
}
