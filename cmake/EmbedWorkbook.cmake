# cmake -DOUT=file.cpp -DFILE=book.xls -DHEADER=module/X.h -DFUNCTION=name -P EmbedWorkbook.cmake
# Writes one converted workbook into a C++ source as a byte block behind `std::string_view FUNCTION()`.
file(READ ${FILE} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT}.tmp "// Generated at build time from a converted workbook.\n"
  "#include \"${HEADER}\"\n\nnamespace ostrel {\nnamespace {\n"
  "const char kBytes[${size}] = {\n    ${bytes}\n};\n} // namespace\n\n"
  "std::string_view ${FUNCTION}() { return {kBytes, sizeof kBytes}; }\n\n"
  "} // namespace ostrel\n")
file(RENAME ${OUT}.tmp ${OUT})
