# Writes OUTPUT, a C++ file that holds the bytes of SOURCE as NAME and its size as NAME##Size.
file(READ ${SOURCE} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  "
       bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Made by the build: edit what it is made from instead.\n"
  "#include \"serve/site/page.hpp\"\n"
  "const unsigned char orvane::serve::${NAME}[] = {\n  ${bytes}\n};\n"
  "const std::size_t orvane::serve::${NAME}Size = sizeof orvane::serve::${NAME};\n")
