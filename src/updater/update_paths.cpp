/*
 * Resolves the updater's file locations into one PathLayout value and builds mktemp templates
 * below that layout's temporary directory.
 */
#include "update_paths.h"

#include "system_paths.h"

namespace libtarnwick::updater {

PathLayout path_layout()
{
    using qel_common::system_paths::Entry;
    using qel_common::system_paths::get;
    return PathLayout{
        .update_lock = get(Entry::UpdateLock),
        .failure_marker = get(Entry::UpdateFailureMarker),
        .tmp = get(Entry::Tmp),
        .applications = get(Entry::Applications),
        .launch_daemons = get(Entry::LaunchDaemons),
        .launch_agents = get(Entry::LaunchAgents),
        .var_root = get(Entry::VarRoot),
        .console = get(Entry::Console),
    };
}

std::string mktemp_template(const PathLayout& layout, std::string_view prefix)
{
    // With tmp at "/tmp" and the prefix ".tarnwickmount-" this gives "/tmp/.tarnwickmount-XXXXXX";
    // mktemp replaces the six trailing X.
    return layout.tmp.string() + "/" + std::string(prefix) + "XXXXXX";
}

} // namespace libtarnwick::updater
