// render-update-script: the bundle-swap script as the updater renders it, for shell tests.
//
//   render_update_script APP LABEL_BASE STAGING_DIR "UID UID..." [SYSTEM_ROOT [TOOL_PATH]]
//
// Prints the script, or the validation error on standard error with status 1.

#include "update_script.h"

#include <cstdio>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 7) {
        std::fputs("usage: render_update_script APP LABEL_BASE STAGING_DIR \"UID...\" [SYSTEM_ROOT [TOOL_PATH]]\n",
                   stderr);
        return 2;
    }
    std::vector<std::uint32_t> uids;
    std::istringstream words(argv[4]);
    for (std::string word; words >> word;) {
        uids.push_back(static_cast<std::uint32_t>(std::stoul(word)));
    }
    const auto values = libtarnwick::updater::make_update_script_values(
        argv[1], argv[2], argv[3], std::move(uids), argc > 5 ? argv[5] : "",
        argc > 6 ? argv[6] : libtarnwick::updater::kUpdateScriptToolPath);
    const auto script = libtarnwick::updater::render_update_script(values);
    if (!script) {
        std::fprintf(stderr, "%s\n", script.error().text.c_str());
        return 1;
    }
    std::fwrite(script->data(), 1, script->size(), stdout);
    return 0;
}
