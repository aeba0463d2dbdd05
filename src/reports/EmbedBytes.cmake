# cmake -DOUT=file.cpp -DINPATIENT=a.xls -DOUTPATIENT=b.xls -P EmbedBytes.cmake
# Writes the two report workbooks into a C++ source as byte blocks.
function(byte_block file name result)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
  set(${result} "const char ${name}[${size}] = {\n    ${bytes}\n};\n" PARENT_SCOPE)
endfunction()
byte_block(${INPATIENT} kInpatient in_block)
byte_block(${OUTPATIENT} kOutpatient out_block)
file(WRITE ${OUT}.tmp "// Generated at build time from the converted report workbooks.\n"
  "#include \"reports/ReportWorkbooks.h\"\n\nnamespace ostrel {\nnamespace {\n"
  "${in_block}${out_block}} // namespace\n\n"
  "std::string_view inpatientReportWorkbook() { return {kInpatient, sizeof kInpatient}; }\n"
  "std::string_view outpatientReportWorkbook() { return {kOutpatient, sizeof kOutpatient}; }\n\n"
  "} // namespace ostrel\n")
file(RENAME ${OUT}.tmp ${OUT})
