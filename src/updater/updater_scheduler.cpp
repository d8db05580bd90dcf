/*
 * Turns the outcome of each update attempt into the wait before the next. updater_scheduler gives
 * the real steps and clock to run_updater, which sleeps the start delay, waits out the failure
 * marker and then repeats run_update_cycle, sleeping for whatever it returns. Past the first gate,
 * gated_cycle takes the lock, checks the version, downloads and installs. Its errors come back as
 * Result values, and run_update_cycle logs them and changes them into the retry wait.
 */
#include "updater_scheduler.h"

#include "config/app_names.h"
#include "config/option_scopes.h"
#include "download_url.h"
#include "failure_marker.h"
#include "log.h"
#include "session_gate.h"
#include "silent_root_update.h"
#include "stale_sweep.h"
#include "system_error.h"
#include "update_lock.h"
#include "update_paths.h"
#include "utf8.h"
#include "version_check.h"

namespace libtarnwick::updater {
namespace {

constexpr std::string_view kTarget = "libtarnwick::updater";

qel_common::Error update_error(std::string text)
{
    return qel_common::make_error(qel_common::ErrorKind::Other, std::move(text));
}

// Uses the error_code form of remove_all, so a folder that cannot be deleted costs a warning and
// leaves the cycle's own result as it was.
void remove_temp_dir(const std::filesystem::path& directory)
{
    std::error_code error;
    std::filesystem::remove_all(directory, error);
    if (error) {
        qel_common::log::warn(kTarget, "[root-update] Failed to remove temp dir " +
                                           qel_common::utf8::to_lossy(directory.string()) + ": " +
                                           qel_common::error_from_code(error).text);
    }
}

// Everything after the session gate; the lock is held until this returns.
qel_common::Result<std::chrono::seconds> gated_cycle(const UpdateSteps& steps, Sleeper& sleeper)
{
    namespace log = qel_common::log;
    const auto layout = path_layout();
    // A lock that cannot be taken ends the cycle as an error, so the next try comes after 1800
    // seconds and not after a day.
    auto lock = UpdateLock::acquire(layout.update_lock);
    if (!lock) {
        return lock.error();
    }
    // The option is read afresh in each cycle, but a skip waits kCheckInterval, so switching it on
    // can take up to 86400 seconds, one day, to have an effect.
    if (qel_common::config::get_option("allow-auto-update") != "Y") {
        log::info(kTarget, "[root-update] Auto update is disabled, skipping.");
        return kCheckInterval;
    }
    if (qel_common::config::app_name() != kStockProductName) {
        log::info(kTarget, "[root-update] Custom client detected, skipping stock update.");
        return kCheckInterval;
    }
    sweep_stale_update_dirs(layout.tmp);
    if (auto checked = steps.check_version(); !checked) {
        return update_error("[root-update] Failed to check for software update: " + checked.error().text);
    }
    // The version check leaves its answer in this URL, so it must be read after that step; empty
    // means there is nothing newer.
    const auto release_url = common::software_update_url();
    if (release_url.empty()) {
        log::info(kTarget, "[root-update] No update available.");
        return kCheckInterval;
    }
    const auto target = make_download_url(release_url);
    log::info(kTarget, "[root-update] New version: " + target.version + ", downloading from " + target.url);
    // The string tested here is the very one handed to the download step.
    if (!download_url_allowed(target.url)) {
        return update_error("[root-update] URL failed allowlist check: " + target.url);
    }
    auto downloaded = steps.download(target.url);
    if (!downloaded) {
        return downloaded.error();
    }
    if (!session_active_blocking()) {
        remove_temp_dir(downloaded->directory);
        return update_error("[root-update] Active session started during download, deferring update.");
    }
    auto installed = steps.install(downloaded->image, target.version, sleeper);
    // Removed before the result is looked at, so a failed installation leaves no image behind
    // either.
    remove_temp_dir(downloaded->directory);
    if (!installed) {
        return installed.error();
    }
    return kRetryInterval;
}

} // namespace

UpdateSteps system_update_steps()
{
    return UpdateSteps{
        .check_version = [] { return common::check_software_version_blocking(); },
        .download = [](const std::string& url) { return download_release_image(url); },
        .install = silent_root_update,
    };
}

std::chrono::seconds run_update_cycle(const UpdateSteps& steps, Sleeper& sleeper)
{
    namespace log = qel_common::log;
    log::info(kTarget, "[root-update] Running scheduled update check...");
    if (!session_active_blocking()) {
        log::info(kTarget, "[root-update] Active session in progress, retrying in 10 min.");
        return kSessionDeferral;
    }
    auto outcome = gated_cycle(steps, sleeper);
    if (!outcome) {
        log::error(kTarget, "[root-update] Update check failed: " + outcome.error().text);
        return kRetryInterval;
    }
    return *outcome;
}

void run_updater(const UpdateSteps& steps, Sleeper& sleeper)
{
    qel_common::log::info(kTarget, "[root-update] Auto-update scheduler thread started.");
    if (!sleeper.sleep(kStartDelay)) {
        return;
    }
    if (!wait_out_failure_marker(path_layout().failure_marker, sleeper)) {
        return;
    }
    // The first cycle runs at once; a sleep that returns false ends the loop.
    while (sleeper.sleep(run_update_cycle(steps, sleeper))) {
    }
}

void updater_scheduler()
{
    ClockSleeper sleeper;
    const auto steps = system_update_steps();
    // Should run_updater return, the schedule starts over with its start delay.
    for (;;) {
        run_updater(steps, sleeper);
    }
}

} // namespace libtarnwick::updater
