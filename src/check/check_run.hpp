// The check as a program runs it for the keeper (orvane-compose --check, orvane-serve --check): the
// report on standard output, line by line, and the exit status scripts and units go by.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "check/data_check.hpp"
#include "datafile/ini_file.hpp"

namespace orvane::check {

// Exit statuses of a check.
inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFoundProblems = 1;  // the report has problems
inline constexpr int kCheckFailed = 2;         // no report: a file or folder that cannot be read

// What a program does with the data file and its report after they are printed (a contact sheet).
using AfterCheck = std::function<void(const datafile::IniFile&, const CheckReport&)>;

// Checks the data file at `dataFile` with its pictures under `root`, writes "problem: ",
// "warning: " and "note: " lines and the summary to `out`, runs `after`, and returns the exit
// status. A failure is told on standard error, as Create Uniform tells it.
int RunCheck(const std::string& dataFile, const std::string& root, std::FILE* out = stdout,
             const AfterCheck& after = {});

}  // namespace orvane::check
