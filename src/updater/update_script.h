#pragma once

// The bundle-swap script run by root: the values it is filled with, their validation, and the
// rendered text. Every value reaches the shell single-quoted, and only after it was checked
// against the form it must have, so nothing from outside can become shell syntax.

#include "result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace libtarnwick::updater {

// Non-empty, only ASCII letters, digits, "-", "." and "_": the application name stands unquoted in
// paths, labels and process names.
bool is_safe_app_name(std::string_view name);

// The search path the script runs with in production.
inline constexpr std::string_view kUpdateScriptToolPath = "/usr/bin:/bin:/usr/sbin:/sbin";

// The eleven values of the template, then the system-root prefix and the tool search path. Paths
// carry the system root in front ("/Applications/..." in production).
struct UpdateScriptValues
{
    std::string agent_plist;                      // root + "/Library/LaunchAgents/" + agent_label + ".plist"
    std::vector<std::uint32_t> gui_uids;          // never empty; 0 stands for the login window
    std::string agent_label;                      // base + "_server"
    std::string app_name;                         // ASCII letters, digits, "-", "." and "_"
    std::string daemon_label;                     // base + "_service"
    std::string daemon_plist;                     // root + "/Library/LaunchDaemons/" + daemon_label + ".plist"
    std::string staging_dir;                      // root + "/tmp/.tarnwickupdate-root-XXXXXX"
    std::string app_bundle;                       // root + "/Applications/" + app_name + ".app"
    std::string daemon_plist_backup;              // staging_dir + "/daemon_plist.bak"
    std::string agent_plist_backup;               // staging_dir + "/agent_plist.bak"
    std::string extracted_bundle;                 // staging_dir + "/" + app_name + ".app"
    std::string system_root;                      // "" in production, else an absolute path without a trailing "/"
    std::string tool_path{kUpdateScriptToolPath}; // absolute directories joined by ":"
};

// Every value formed from its parts: base is launchd_label_base (organisation prefix + "." +
// application name). The result still goes through validation when rendered.
UpdateScriptValues make_update_script_values(std::string_view app_name, std::string_view label_base,
                                             std::string_view staging_dir, std::vector<std::uint32_t> gui_uids,
                                             std::string_view system_root = {},
                                             std::string_view tool_path = kUpdateScriptToolPath);

// Fails with "[root-update] unsafe update script value: " + the name of the first value that does
// not have its form (the value itself is not repeated).
qel_common::Result<void> validate_update_script_values(const UpdateScriptValues& values);

// The text in single quotes, each "'" written as '\'' ; safe for any byte but NUL.
std::string shell_quote(std::string_view text);

// The validated values filled into the embedded template.
qel_common::Result<std::string> render_update_script(const UpdateScriptValues& values);

} // namespace libtarnwick::updater
