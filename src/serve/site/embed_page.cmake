# Writes OUTPUT, a C++ file that holds the text of SOURCE (page.html) as kPageHtml.
file(READ ${SOURCE} content)
file(WRITE ${OUTPUT}
  "// Made by the build from page.html: edit that file instead.\n"
  "#include \"serve/site/page.hpp\"\n"
  "const char* const orvane::serve::kPageHtml = R\"orvanepage(${content})orvanepage\";\n")
