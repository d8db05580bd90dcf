# Run at build time: turns the bundle-swap script template into one C++ source.
#   cmake -DOUTPUT=file.cpp -DINPUT=update_script.sh.in -P embed_script.cmake
set(delimiter "VARNO_SCRIPT")
file(READ ${INPUT} text)
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the raw-string delimiter")
endif()
file(WRITE ${OUTPUT}.new "// Generated from src/updater/resources/update_script.sh.in; do not edit.
#include \"update_script_template.h\"

namespace libtarnwick::updater {

std::string_view update_script_template()
{
    static constexpr std::string_view text = R\"${delimiter}(${text})${delimiter}\";
    return text;
}

} // namespace libtarnwick::updater
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
