/*
 * Stages an application bundle from a disk image, checks it against the installed one and starts a
 * detached script to swap them. silent_root_update runs the steps in order and returns at the
 * first failure, so the script is written and started after the earlier checks have passed. The
 * session gate is asked again at several points because a session can begin while the slower steps
 * run. The staging directory made at the start holds the bundle, the plist copies and the script.
 */
#include "silent_root_update.h"

#include "branding.h"
#include "bundle_files.h"
#include "bundle_image.h"
#include "bundle_verifier.h"
#include "config/app_names.h"
#include "gui_session_users.h"
#include "installed_plists.h"
#include "log.h"
#include "session_gate.h"
#include "staging_tool_output.h"
#include "system_error.h"
#include "system_paths.h"
#include "tool_runner.h"
#include "update_paths.h"
#include "update_script.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::updater {
namespace {

namespace fs = std::filesystem;
using qel_common::ErrorKind;
using qel_common::make_error;

constexpr auto kLaunchPause = std::chrono::seconds{3};

// Says what happens when the staging directory cannot be removed: Warn logs it, Ignore stays
// silent. In both cases the caller still returns its own error.
enum class RemovalFailure
{
    Warn,
    Ignore,
};

void remove_staging_dir(const fs::path& dir, RemovalFailure on_failure)
{
    std::error_code error;
    // The error_code form does not throw on a file system failure, so a failed removal cannot
    // replace the error being returned.
    fs::remove_all(dir, error);
    if (error && on_failure == RemovalFailure::Warn) {
        qel_common::log::warn(kStagingLogTarget, "[root-update] Failed to remove temp dir " + dir.string() + ": " +
                                                     qel_common::error_from_code(error).text);
    }
}

// Drops trailing slashes so that absolute paths can be appended: "/tmp/r/" gives "/tmp/r", and "/"
// gives an empty text, which callers treat as the real root.
std::string root_prefix(const fs::path& root)
{
    std::string text = root.string();
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// Created new (never over something there, never through a link), written whole.
qel_common::Result<void> write_new_file(const fs::path& path, std::string_view text)
{
    // O_EXCL makes an existing path fail with EEXIST. The mode is cut by the umask and has no
    // execute bit; the script gets that from the chmod step.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return qel_common::last_errno_error();
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const auto n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // close may change errno, so the write's error is saved first.
            const int saved = errno;
            ::close(fd);
            return qel_common::errno_error(saved);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        return qel_common::last_errno_error();
    }
    return {};
}

// The leftovers of an earlier swap that only a person should clear away.
qel_common::Result<void> check_recovery_path(const fs::path& path)
{
    struct stat info
    {};
    // lstat also finds a dangling link, which stat would report as ENOENT and so let through.
    if (::lstat(path.c_str(), &info) == 0) {
        return make_error(ErrorKind::AlreadyExists,
                          "[root-update] stale application recovery path requires inspection: " + path.string());
    }
    // ENOENT alone means the path is free. Another error, such as a denied lookup, leaves that
    // unknown and stops the update.
    if (errno != ENOENT) {
        return qel_common::last_errno_error();
    }
    return {};
}

} // namespace

std::string update_script_tool_path(const fs::path& system_root)
{
    const std::string prefix = root_prefix(system_root);
    if (prefix.empty()) {
        return std::string(kUpdateScriptToolPath);
    }
    std::string path;
    for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        path += prefix + dir + ":";
    }
    // For "/tmp/r" the result starts "/tmp/r/usr/bin:/tmp/r/bin:" and ends with the production
    // path, so tools missing below the root are still found.
    return path + std::string(kUpdateScriptToolPath);
}

// Each step returns its own error. Removal of the staging directory is written out at the returns
// that need it, so a new early return has to decide whether to call remove_staging_dir.
qel_common::Result<void> silent_root_update(const fs::path& image_path, std::string_view expected_version,
                                            Sleeper& sleeper)
{
    const std::string app = qel_common::config::app_name();
    // The name becomes part of paths and of the script's values, so it is checked before a tool
    // runs or a directory is made.
    if (!is_safe_app_name(app)) {
        return make_error(ErrorKind::InvalidInput, "[root-update] unsafe application name");
    }
    const auto layout = path_layout();
    auto& runner = tool_runner();
    const auto tools = tool_paths();

    auto made = runner.run(tools.mktemp, {"-d", mktemp_template(layout, kStagingDirPrefix)});
    if (!made) {
        return made.error();
    }
    auto staging_text = staging_dir_from_mktemp(*made);
    if (!staging_text) {
        return staging_text.error();
    }
    const fs::path staging = *staging_text;
    // Sets the directory to owner-only access whatever mode it was created with, before content
    // goes in.
    if (::chmod(staging.c_str(), 0700) != 0) {
        return qel_common::last_errno_error();
    }

    const std::string base = platform::macos::launchd_label_base();
    const auto agent_plist = layout.launch_agents / (base + "_server.plist");
    const auto daemon_plist = layout.launch_daemons / (base + "_service.plist");

    qel_common::log::info(kStagingLogTarget, "[root-update] Starting silent root update from " + image_path.string());

    // The first session question comes before the image is mounted, so a refusal here leaves an
    // empty staging directory.
    if (!session_active_blocking()) {
        return make_error(ErrorKind::Other, "[root-update] Active session detected, deferring update.");
    }
    struct stat staging_info
    {};
    // The directory existed for the chmod above; this catches one that has gone since, before the
    // image is mounted.
    if (::stat(staging.c_str(), &staging_info) != 0) {
        return make_error(ErrorKind::NotFound, "[root-update] Temp directory does not exist: " + staging.string());
    }

    if (auto copied = mount_dmg_and_copy(image_path, staging, app); !copied) {
        return copied.error();
    }
    qel_common::log::info(kStagingLogTarget, "[root-update] DMG extracted to " + staging.string());

    const auto staged_bundle = staging / (app + ".app");
    if (auto files = check_update_bundle_files(staged_bundle, std::nullopt); !files) {
        return files.error();
    }
    // Nothing of the downloaded bundle runs (not even its version read) before its seal and team
    // are those of the installed bundle.
    const auto installed_bundle = layout.applications / (app + ".app");
    if (auto signed_by_team = BundleVerifier(runner, tools.codesign).verify(staged_bundle, installed_bundle);
        !signed_by_team) {
        remove_staging_dir(staging, RemovalFailure::Warn);
        return signed_by_team.error();
    }

    // The version is read from Info.plist by a system tool, so no code of the staged bundle runs
    // for it.
    auto read = runner.run(tools.plist_buddy, {"-c", "Print :CFBundleShortVersionString",
                                               (staged_bundle / "Contents/Info.plist").string()});
    if (!read) {
        remove_staging_dir(staging, RemovalFailure::Warn);
        return read.error();
    }
    auto staged_version = staged_version_from_output(*read);
    if (!staged_version) {
        remove_staging_dir(staging, RemovalFailure::Warn);
        return staged_version.error();
    }
    // An exact text comparison, not an ordering: with 2.0.0 expected, 2.0.1 is refused as well.
    if (*staged_version != expected_version) {
        remove_staging_dir(staging, RemovalFailure::Warn);
        return make_error(ErrorKind::InvalidData, "[root-update] staged bundle version mismatch: expected " +
                                                      std::string(expected_version) + ", found " + *staged_version);
    }

    // The suffix is added to the full name, giving Tarnwick.app.bak and Tarnwick.app.failed-update
    // beside the installed bundle. Either one stops the update before the script exists.
    for (const auto& leftover :
         {fs::path(installed_bundle.string() + ".bak"), fs::path(installed_bundle.string() + ".failed-update")}) {
        if (auto clear = check_recovery_path(leftover); !clear) {
            remove_staging_dir(staging, RemovalFailure::Ignore);
            return clear.error();
        }
    }

    if (auto kept = check_installed_plists(daemon_plist, staging / "daemon_plist.bak"); !kept) {
        return kept.error();
    }
    if (auto kept = check_installed_plists(agent_plist, staging / "agent_plist.bak"); !kept) {
        return kept.error();
    }

    const auto staged_service = staged_bundle / "Contents/MacOS/service";
    struct stat service_info
    {};
    // stat must succeed before st_mode is looked at. A folder of that name is reported as missing
    // too.
    if (::stat(staged_service.c_str(), &service_info) != 0 || !S_ISREG(service_info.st_mode)) {
        return make_error(ErrorKind::NotFound,
                          "[root-update] staged service binary is missing: " + staged_service.string());
    }

    // Mounting, copying and verifying take time, so the earlier answer may be out of date.
    if (!session_active_blocking()) {
        remove_staging_dir(staging, RemovalFailure::Ignore);
        return make_error(ErrorKind::Other,
                          "[root-update] Active session detected after extraction, deferring update.");
    }
    sleeper.sleep(kLaunchPause);
    // Asked after the pause, to catch a session that began during it.
    if (!session_active_blocking()) {
        return make_error(ErrorKind::Other, "[root-update] active session started before update launch");
    }

    // This set is kept because the script is rendered for exactly these users; it is compared with
    // a fresh look before the launch.
    const auto gui_users = gui_session_users();
    const auto script_path = staging / kUpdateScriptName;
    const fs::path system_root = qel_common::system_paths::root();
    auto script = render_update_script(make_update_script_values(
        app, base, staging.string(), gui_users, root_prefix(system_root), update_script_tool_path(system_root)));
    if (!script) {
        return script.error();
    }
    if (auto written = write_new_file(script_path, *script); !written) {
        return written.error();
    }

    auto made_executable = runner.run(tools.chmod, {"+x", script_path.string()});
    if (!made_executable) {
        return made_executable.error();
    }
    // A tool that could not be run is handled above; this is a tool that ran and failed. Wait
    // status 256, for example, is exit code 1 and is shown as "exit status: 1".
    if (!exited_successfully(made_executable->wait_status)) {
        return make_error(ErrorKind::Other, "[root-update] failed to make update script executable: " +
                                                exit_status_text(made_executable->wait_status));
    }

    // A login or logout since the script was rendered would leave it with the wrong users, so the
    // launch is given up rather than the script rewritten.
    if (gui_session_users() != gui_users) {
        return make_error(ErrorKind::Other, "[root-update] GUI session set changed before update launch");
    }
    // The last question, placed directly before the launch to keep the gap between answer and
    // start short.
    if (!session_active_blocking()) {
        return make_error(ErrorKind::Other, "[root-update] active session started before update launch");
    }
    // The script is passed to bash as an argument. An error here means that the start failed; the
    // script's own result is not seen.
    if (auto started = runner.spawn_detached(tools.bash, {script_path.string()}); !started) {
        return started.error();
    }
    qel_common::log::info(kStagingLogTarget, "[root-update] Update script launched.");
    return {};
}

} // namespace libtarnwick::updater
