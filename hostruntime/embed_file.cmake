# Writes OUTPUT, a C++ source that holds the bytes of INPUT as tyrt::kDefaultCatalogBytes.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# About 16 bytes a line keeps the generated file readable in a diff or a debugger.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"default_catalog_data.h\"\n\n"
  "namespace tyrt {\n\n"
  "// One byte more than the file, so that an empty file still gives a valid array.\n"
  "const unsigned char kDefaultCatalogBytes[] = {\n  ${bytes}0x00};\n"
  "const size_t kDefaultCatalogSize = ${size};\n\n"
  "}  // namespace tyrt\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
