/*
 * Prints the check's findings, problems first, and turns the outcome or an exception into an exit
 * status.
 */
#include "check/check_run.hpp"

#include <exception>

#include "compose/failure_text.hpp"

namespace orvane::check {

int RunCheck(const std::string& dataFile, const std::string& root, std::FILE* out,
             const AfterCheck& after) {
  try {
    const datafile::IniFile data(dataFile);
    const CheckReport report = CheckDataFile(data, root);
    for (const Finding& found : report.problems)
      std::fprintf(out, "problem: %s\n", found.text.c_str());
    for (const Finding& found : report.warnings)
      std::fprintf(out, "warning: %s\n", found.text.c_str());
    for (const Finding& found : report.notes) std::fprintf(out, "note: %s\n", found.text.c_str());
    std::fprintf(out, "%s\n", report.Summary().c_str());
    // Still inside the try: if this throws, the status is 2 although the report is already
    // printed.
    if (after) after(data, report);
    // Warnings do not count: 0 problems with 3 warnings returns 0.
    return report.problems.empty() ? kCheckPassed : kCheckFoundProblems;
  } catch (...) {
    // Pushes out buffered report lines before the failure text, keeping their order where both
    // streams share a terminal.
    std::fflush(out);
    std::fprintf(stderr, "%s\n", compose::FailureText(std::current_exception()).c_str());
  }
  return kCheckFailed;
}

}  // namespace orvane::check
