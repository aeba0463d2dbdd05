# cmake -DOUT=file.cpp "-DFILES=a.sql|b.sql" -P EmbedSchema.cmake
# Writes the schema files, in the order given, into a C++ source: each file's number (the digits
# its name begins with), its name and its text as a byte block.
string(REPLACE "|" ";" FILES "${FILES}")
set(blocks "")
set(entries "")
set(i 0)
foreach(file ${FILES})
  get_filename_component(name ${file} NAME)
  string(REGEX MATCH "^[0-9]+" number "${name}")
  if(number STREQUAL "")
    message(FATAL_ERROR "schema file ${name} does not begin with its number")
  endif()
  math(EXPR number "${number}")
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND blocks "const char kStep${i}[${size}] = {${bytes}};\n")
  string(APPEND entries "    {${number}, \"${name}\", {kStep${i}, sizeof kStep${i}}},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE ${OUT}.tmp "// Generated at build time from the schema files.\n"
  "#include \"db/Schema.h\"\n\nnamespace ostrel {\nnamespace {\n${blocks}} // namespace\n\n"
  "const std::vector<SchemaStep>& schemaSteps()\n{\n    static const std::vector<SchemaStep> steps{\n"
  "${entries}    };\n    return steps;\n}\n\n} // namespace ostrel\n")
file(RENAME ${OUT}.tmp ${OUT})
