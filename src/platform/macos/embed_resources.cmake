# Run at build time: turns the resource templates into one C++ source. "@ORG@" and "@OLD_ORG@"
# become the constants of constants.h, so the files always carry the prefixes the code uses.
#   cmake -DOUTPUT=file.cpp -DINPUTS="a.in|b.in" -P embed_resources.cmake
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(delimiter "VARNO_RES")
set(entries "")
foreach(input ${INPUTS})
    get_filename_component(name ${input} NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    file(READ ${input} text)
    string(FIND "${text}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${input} holds the raw-string delimiter")
    endif()
    string(REPLACE "@OLD_ORG@" ")${delimiter}\" + std::string(qel_common::OLD_ORG) + R\"${delimiter}(" text "${text}")
    string(REPLACE "@ORG@" ")${delimiter}\" + std::string(qel_common::ORG) + R\"${delimiter}(" text "${text}")
    string(APPEND entries "        {\"${name}\", std::string(R\"${delimiter}(${text})${delimiter}\")},\n")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from the templates in src/platform/macos/resources; do not edit.
#include \"embedded_resource.h\"

#include \"constants.h\"

namespace libtarnwick::platform::macos {

const std::vector<EmbeddedFile>& embedded_files()
{
    static const std::vector<EmbeddedFile> files = {
${entries}    };
    return files;
}

} // namespace libtarnwick::platform::macos
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
