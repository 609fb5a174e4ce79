// The contact sheet's page, contact_sheet.html, built into the program: its styles and its script,
// and the place where the sheet's data go.
#pragma once

namespace orvane::sheet {

extern const char* const kContactSheetHtml;

}  // namespace orvane::sheet
