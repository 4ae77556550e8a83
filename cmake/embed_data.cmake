# Writes OUTPUT: a C++ source holding every file of SOURCE_DIR/outputs and
# SOURCE_DIR/charmaps as data, with the lookups of support/builtin_data.h.
#   cmake -DSOURCE_DIR=data -DOUTPUT=builtin_data.cpp -P embed_data.cmake
set(text "// Generated from the data folder by cmake/embed_data.cmake: do not edit.\n")
string(APPEND text "#include \"support/builtin_data.h\"\n\n#include <cstring>\n\nnamespace {\n\n")
foreach(kind outputs charmaps)
  file(GLOB files LIST_DIRECTORIES false ${SOURCE_DIR}/${kind}/*)
  list(SORT files)
  set(table "const BuiltinFile ${kind}[] = {\n")
  set(n 0)
  foreach(f IN LISTS files)
    get_filename_component(name ${f} NAME)
    file(READ ${f} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR length "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND text "const unsigned char ${kind}_${n}[] = {\n${bytes}0};\n")
    string(APPEND table "    {\"${name}\", reinterpret_cast<const char*>(${kind}_${n}), ${length}},\n")
    math(EXPR n "${n} + 1")
  endforeach()
  string(APPEND table "};\n\n")
  string(APPEND text "${table}")
endforeach()
string(APPEND text "template <std::size_t N>
const BuiltinFile* find_in(const BuiltinFile (&files)[N], const char* name) {
  if (name == nullptr) return nullptr;
  for (const BuiltinFile& f : files)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

}  // namespace

const BuiltinFile* find_builtin_output(const char* name) { return find_in(outputs, name); }
const BuiltinFile* find_builtin_charmap(const char* name) { return find_in(charmaps, name); }
")
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
