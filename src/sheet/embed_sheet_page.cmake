# Writes OUTPUT, a C++ file that holds the text of SOURCE (contact_sheet.html) as kContactSheetHtml.
file(READ ${SOURCE} content)
file(WRITE ${OUTPUT}
  "// Made by the build from contact_sheet.html: edit that file instead.\n"
  "#include \"sheet/contact_sheet_page.hpp\"\n"
  "const char* const orvane::sheet::kContactSheetHtml = R\"orvanesheet(${content})orvanesheet\";\n")
