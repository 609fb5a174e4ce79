// Yes and no as members and spreadsheets write them, for every program that takes one: the
// roster's show_all and the server's all.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvane::text {

// yes/no, y/n, true/false, on/off (a web form's checkbox), 1/0, and x for yes (a ticked cell), in
// any letter case, with blanks around; an empty word is no. Nothing for any other word.
std::optional<bool> YesNo(std::string_view word);

// The words it takes, in lower case.
inline constexpr std::array<const char*, 6> kYesWords = {"yes", "y", "true", "on", "1", "x"};
inline constexpr std::array<const char*, 6> kNoWords = {"", "no", "n", "false", "off", "0"};

// The words YesNo takes, for a message about a word it does not.
inline constexpr const char* kYesNoWords = "yes/no, y/n, true/false, on/off, 1/0, or x for yes";

}  // namespace orvane::text
