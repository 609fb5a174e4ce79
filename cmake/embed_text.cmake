# Writes OUTPUT, a C++ file that holds the text of SOURCE as the variable NAME (qualified), with
# HEADER the header that declares it. Each file of PIECES is put in place of the line
# "/* @include <its name> */" of SOURCE, so that pages built into the programs share it and still
# ask for nothing else.
file(READ ${SOURCE} content)
foreach(piece IN LISTS PIECES)
  get_filename_component(piece_name ${piece} NAME)
  set(marker "/* @include ${piece_name} */")
  string(FIND "${content}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE} has no ${marker}")
  endif()
  file(READ ${piece} piece_text)
  # The marker's whole line goes, indent and all: the piece ends with a new line of its own.
  string(REPLACE "*" "\\*" pattern "${marker}")
  string(REPLACE "." "\\." pattern "${pattern}")
  string(REGEX MATCH "[ ]*${pattern}\n" line "${content}")
  string(REPLACE "${line}" "${piece_text}" content "${content}")
endforeach()
string(FIND "${content}" "/* @include " left)
if(NOT left EQUAL -1)
  message(FATAL_ERROR "${SOURCE} includes a piece that is not among PIECES")
endif()
string(FIND "${content}" ")orvanetext\"" ends)
if(NOT ends EQUAL -1)
  message(FATAL_ERROR "${SOURCE} holds the end of the C++ string it is put in")
endif()
get_filename_component(source_name ${SOURCE} NAME)
file(WRITE ${OUTPUT}
  "// Made by the build from ${source_name}: edit that file instead.\n"
  "#include \"${HEADER}\"\n"
  "const char* const ${NAME} = R\"orvanetext(${content})orvanetext\";\n")
