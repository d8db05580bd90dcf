#pragma once

// The bundle-swap script's template, compiled in from resources/update_script.sh.in. Its values
// stand as "@NAME@" placeholders that render_update_script fills.

#include <string_view>

namespace libtarnwick::updater {

std::string_view update_script_template();

} // namespace libtarnwick::updater
