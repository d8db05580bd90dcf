/*
 * Turns two embedded templates into launchd job files: each is looked up, checked as UTF-8 and
 * branded, then written atomically. Both templates are prepared before the first write, so a
 * missing or malformed one returns an error while the files on disk are still untouched.
 */
#include "plist_writer.h"

#include "branding.h"
#include "log.h"
#include "system_paths.h"
#include "utf8.h"
#include "write_file_atomic.h"

namespace libtarnwick::platform::macos {
namespace {

constexpr std::string_view kTarget = "libtarnwick::platform::macos";

// Validity is checked on the raw bytes before branding, so the branding step only ever receives
// UTF-8 text from here.
qel_common::Result<std::string> branded_template(std::string_view name)
{
    const auto file = embedded_resource(name);
    if (!file) {
        return qel_common::make_error(qel_common::ErrorKind::NotFound,
                                      std::string(name) + " not found in embedded resources");
    }
    if (!qel_common::utf8::is_valid(file->bytes)) {
        return qel_common::make_error(qel_common::ErrorKind::InvalidData, "Failed to read " + std::string(name));
    }
    return brand_template(file->bytes);
}

} // namespace

qel_common::Result<void> plist_writer()
{
    using qel_common::system_paths::Entry;
    // Both names derive from one base: "com.varn.Varno" gives com.varn.Varno_service.plist for the
    // daemon and com.varn.Varno_server.plist for the agent.
    const std::string base = launchd_label_base();
    const auto daemon_path = qel_common::system_paths::get(Entry::LaunchDaemons) / (base + "_service.plist");
    const auto agent_path = qel_common::system_paths::get(Entry::LaunchAgents) / (base + "_server.plist");

    auto daemon = branded_template("daemon.plist");
    if (!daemon) {
        return std::move(daemon).error();
    }
    auto agent = branded_template("agent.plist");
    if (!agent) {
        return std::move(agent).error();
    }
    if (auto written = write_file_atomic(daemon_path, *daemon); !written) {
        return written;
    }
    if (auto written = write_file_atomic(agent_path, *agent); !written) {
        return written;
    }
    qel_common::log::info(kTarget, "[write-plists] Wrote daemon and agent plists");
    return {};
}

} // namespace libtarnwick::platform::macos
