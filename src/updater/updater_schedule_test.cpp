/*
 * Drives run_update_cycle, run_updater and start_updater with fake steps, a recording sleeper and
 * a scripted session gate, and checks the waits, the log lines and the files left behind. The
 * fixture's members are both input and record: a test sets the errors and the release URL, the
 * step lambdas read them when called and write down what they were given. Tests that loop over
 * cases reset this state and the process-wide settings before each one.
 */
#include "download_url.h"
#include "recording_sleeper.h"
#include "release_asset_host.h"
#include "start_updater.h"
#include "system_error.h"
#include "updater_scheduler.h"
#include "updater_test_base.h"
#include "version_check.h"

#include <gtest/gtest.h>

#include <fstream>

namespace libtarnwick::updater {
namespace {

using namespace std::chrono_literals;
using testing::RecordingSleeper;

std::string release_page(const std::string& version)
{
    // The tag page is the input of make_download_url, which turns it into the address of the disk
    // image: ".../releases/tag/2.0.1" becomes
    // ".../releases/download/2.0.1/tarnwick-2.0.1-x86_64.dmg".
    return "https://" + std::string(kReleaseAssetHost) + "/tarnwick/tarnwick/releases/tag/" + version;
}

qel_common::Error failure(std::string text)
{
    return qel_common::make_error(qel_common::ErrorKind::Other, std::move(text));
}

class UpdaterSchedule : public testing::UpdaterTest
{
public:
    // Steps that answer as the test says and record what they were given.
    UpdateSteps steps()
    {
        // The lambdas hold this and not copies, so members set after steps() still count, and the
        // fixture must outlive the returned steps.
        return UpdateSteps{
            .check_version = [this]() -> qel_common::Result<void> {
                // Counted before the error is returned, so failed checks are included.
                ++checks_;
                if (!check_error_.empty()) {
                    return failure(check_error_);
                }
                // The step returns no value; the release URL reaches the cycle through this shared
                // setting. An empty URL stands for no newer release.
                common::set_software_update_url(release_url_);
                return {};
            },
            .download = [this](const std::string& url) -> qel_common::Result<DownloadedImage> {
                // Recorded before the error is returned, so a failed download still shows which
                // address was asked for.
                downloaded_url_ = url;
                if (!download_error_.empty()) {
                    return failure(download_error_);
                }
                // A real directory with a real file, so that the test can check on disk that the
                // cycle cleans up.
                const auto dir = layout_.tmp / ".tarnwickdownload-test01";
                std::filesystem::create_directories(dir);
                std::ofstream(dir / "image.dmg") << "image";
                return DownloadedImage{dir, dir / "image.dmg"};
            },
            .install = [this](const std::filesystem::path& image, const std::string& version,
                              Sleeper&) -> qel_common::Result<void> {
                // Joins the image's file name and the version, for instance "image.dmg 2.0.1", so
                // one comparison covers both arguments.
                installed_ = image.filename().string() + " " + version;
                if (!install_error_.empty()) {
                    return failure(install_error_);
                }
                return {};
            },
        };
    }

    std::string release_url_;
    // Empty means that the step succeeds; the same holds for the two errors below.
    std::string check_error_;
    std::string download_error_;
    std::string install_error_;
    // Not reset between the cases of a loop; the tests that check it rely on the new fixture
    // object which gtest makes for each test.
    int checks_ = 0;
    // Stays empty as long as the step is not reached; the same holds for installed_.
    std::string downloaded_url_;
    std::string installed_;
};

TEST_F(UpdaterSchedule, EachOutcomeChoosesItsWait)
{
    if (!is_root()) {
        GTEST_SKIP() << "needs root (the update lock must be root-owned)";
    }
    struct Case
    {
        const char* name;
        // Called after the defaults are in place, so a case states only what differs from them.
        std::function<void(UpdaterSchedule&)> arrange;
        std::chrono::seconds wait;
        std::string log_line;
        // Whether the step is reached, not whether it succeeds: a failing download still has true
        // here. The same goes for installs.
        bool downloads;
        bool installs;
    };
    // Made by the function itself, so the cases check that the cycle passes the address on, not
    // how it is formed.
    const std::string download_url = make_download_url(release_page("2.0.1")).url;
    // Two waits appear: 86400 s, a day, when the update is switched off, the client is custom or
    // there is nothing newer, and 1800 s after a failure or a launched script. Only the version
    // check's error gets a text of its own in front, so "endpoint down" is logged behind "Failed
    // to check for software update:", while errors of the other steps are passed on as they are.
    const Case cases[] = {
        {"no option", [](auto&) { qel_common::config::set_option("allow-auto-update", ""); }, 86400s,
         "[root-update] Auto update is disabled, skipping.", false, false},
        {"option y", [](auto&) { qel_common::config::set_option("allow-auto-update", "y"); }, 86400s,
         "[root-update] Auto update is disabled, skipping.", false, false},
        {"option Yes", [](auto&) { qel_common::config::set_option("allow-auto-update", "Yes"); }, 86400s,
         "[root-update] Auto update is disabled, skipping.", false, false},
        {"the default name", [](auto&) { qel_common::config::set_app_name("Varno"); }, 86400s,
         "[root-update] Custom client detected, skipping stock update.", false, false},
        {"the default name in lower case", [](auto&) { qel_common::config::set_app_name("varno"); }, 86400s,
         "[root-update] Custom client detected, skipping stock update.", false, false},
        {"the stock name in lower case", [](auto&) { qel_common::config::set_app_name("tarnwick"); }, 86400s,
         "[root-update] Custom client detected, skipping stock update.", false, false},
        {"version check fails", [](auto& t) { t.check_error_ = "endpoint down"; }, 1800s,
         "[root-update] Update check failed: [root-update] Failed to check for software update: endpoint down", false,
         false},
        {"no newer release", [](auto&) {}, 86400s, "[root-update] No update available.", false, false},
        {"allowlist refuses",
         [](auto& t) { t.release_url_ = "https://elsewhere.example/tarnwick/tarnwick/releases/tag/2.0.1"; }, 1800s,
         "[root-update] Update check failed: [root-update] URL failed allowlist check: "
         "https://elsewhere.example/tarnwick/tarnwick/releases/download/2.0.1/tarnwick-2.0.1-x86_64.dmg",
         false, false},
        {"download fails",
         [](auto& t) {
             t.release_url_ = release_page("2.0.1");
             t.download_error_ = "[root-update] Failed to download: 404 Not Found";
         },
         1800s, "[root-update] Update check failed: [root-update] Failed to download: 404 Not Found", true, false},
        {"session starts during the download",
         [](auto& t) {
             t.release_url_ = release_page("2.0.1");
             // Two answers in order: true lets the cycle start, false comes after the download, so
             // the image is dropped before the install step.
             t.gate_ = std::make_shared<testing::FakeSessionGate>(std::deque<bool>{true, false});
             set_session_gate(t.gate_);
         },
         1800s,
         "[root-update] Update check failed: [root-update] Active session started during download, deferring update.",
         true, false},
        {"installation fails",
         [](auto& t) {
             t.release_url_ = release_page("2.0.1");
             t.install_error_ = "[root-update] GUI session set changed before update launch";
         },
         1800s, "[root-update] Update check failed: [root-update] GUI session set changed before update launch", true,
         true},
        {"update script launched", [](auto& t) { t.release_url_ = release_page("2.0.1"); }, 1800s,
         "[root-update] New version: 2.0.1, downloading from " + download_url, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: state left by the previous case goes first, then the defaults are set
        // and the records emptied, and the case's own change comes last so that nothing overwrites
        // it.
        restart_process_state();
        install_defaults();
        release_url_.clear();
        check_error_.clear();
        download_error_.clear();
        install_error_.clear();
        downloaded_url_.clear();
        installed_.clear();
        logs.clear();
        c.arrange(*this);
        RecordingSleeper sleeper(1);
        // The cycle returns its wait for the caller to sleep; here only the value is compared.
        EXPECT_EQ(run_update_cycle(steps(), sleeper), c.wait);
        EXPECT_EQ(logs.count("[root-update] Running scheduled update check..."), 1u);
        EXPECT_EQ(logs.count(c.log_line), 1u) << ::testing::PrintToString(logs.texts());
        // An empty expectation proves that the step was not reached.
        EXPECT_EQ(downloaded_url_, c.downloads ? download_url : "");
        EXPECT_EQ(installed_, c.installs ? "image.dmg 2.0.1" : "");
        // The download directory never outlives the cycle that made it.
        EXPECT_FALSE(std::filesystem::exists(layout_.tmp / ".tarnwickdownload-test01"));
    }
}

TEST_F(UpdaterSchedule, AnActiveSessionDefersBeforeTheLockIsTouched)
{
    // A single false, which makes the cycle give up at its first look at the session.
    gate_ = std::make_shared<testing::FakeSessionGate>(std::deque<bool>{false});
    set_session_gate(gate_);
    RecordingSleeper sleeper(1);
    // 600 s is the 10 min of the log line.
    EXPECT_EQ(run_update_cycle(steps(), sleeper), 600s);
    EXPECT_EQ(logs.count("[root-update] Active session in progress, retrying in 10 min."), 1u);
    // No lock file is made on this path, so unlike the tests that get as far as the lock this one
    // needs no root.
    EXPECT_FALSE(std::filesystem::exists(layout_.update_lock));
    EXPECT_EQ(checks_, 0);
}

TEST_F(UpdaterSchedule, ThreadStartWaitsThirtySecondsAndTheLoopSurvivesFailures)
{
    if (!is_root()) {
        GTEST_SKIP() << "needs root (the update lock must be root-owned)";
    }
    check_error_ = "endpoint down";
    // Allows four sleeps: the start delay and one after each of three cycles, which is why three
    // checks are expected below.
    RecordingSleeper sleeper(4);
    run_updater(steps(), sleeper);
    EXPECT_EQ(sleeper.waits(), (std::vector<std::chrono::nanoseconds>{30s, 1800s, 1800s, 1800s}));
    EXPECT_EQ(logs.count("[root-update] Auto-update scheduler thread started."), 1u);
    EXPECT_EQ(checks_, 3);
    // No marker: no marker lines.
    for (const auto& line : logs.texts()) {
        // The prefix covers both the "failed; retrying" and the "retry interval elapsed" line.
        EXPECT_FALSE(line.starts_with("[root-update] Previous update")) << line;
    }
}

TEST_F(UpdaterSchedule, TheFailureMarkerDelaysTheFirstCycle)
{
    struct Case
    {
        const char* name;
        std::chrono::nanoseconds age; // at the end of the start delay
        // What is left of 1800 s at that age, held between 0 and 1800 s.
        std::chrono::nanoseconds wait;
        // Null where no wait is left and so no retry line is expected.
        const char* retry_line;
    };
    // At 1000 s the rest is 1800 - 1000 = 800 s. The 500 ms rest is slept in full but logged as 0
    // seconds, as the log cuts to whole seconds. A marker 60 s in the future would give 1860 s and
    // is capped at 1800 s.
    const Case cases[] = {
        {"1799.5 s old", 1799500ms, 500ms, "[root-update] Previous update failed; retrying in 0 seconds."},
        {"1000 s old", 1000s, 800s, "[root-update] Previous update failed; retrying in 800 seconds."},
        {"1800 s old", 1800s, 0s, nullptr},
        {"a day old", 86400s, 0s, nullptr},
        {"in the future", -60s, 1800s, "[root-update] Previous update failed; retrying in 1800 seconds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart_process_state();
        install_defaults();
        logs.clear();
        // A refusing gate ends the cycle with its 600 s wait before the lock, so the test shows
        // only the marker's effect and runs without root.
        gate_ = std::make_shared<testing::FakeSessionGate>(std::deque<bool>{false});
        set_session_gate(gate_);
        std::ofstream(layout_.failure_marker) << "";
        // The start delay passes before the marker is read.
        set_age(layout_.failure_marker, c.age - 30s);
        // Start delay, marker wait and the wait after one cycle make three sleeps; without a
        // marker wait there are two.
        RecordingSleeper sleeper(c.wait > 0s ? 3 : 2);
        run_updater(steps(), sleeper);
        std::vector<std::chrono::nanoseconds> expected{30s};
        if (c.wait > 0s) {
            expected.push_back(c.wait);
        }
        expected.push_back(600s);
        EXPECT_EQ(sleeper.waits(), expected);
        if (c.retry_line) {
            EXPECT_EQ(logs.count(c.retry_line), 1u) << ::testing::PrintToString(logs.texts());
        }
        // Logged in all cases, even when there was nothing to wait for, and the marker is gone
        // afterwards.
        EXPECT_EQ(logs.count("[root-update] Previous update retry interval elapsed."), 1u);
        EXPECT_FALSE(std::filesystem::exists(layout_.failure_marker));
        // The first cycle ran after the wait.
        EXPECT_EQ(logs.count("[root-update] Running scheduled update check..."), 1u);
    }
}

TEST_F(UpdaterSchedule, AMarkerThatCannotBeRemovedIsWarnedAboutAndTheLoopStarts)
{
    // A directory at the marker path exists but is no file to unlink.
    std::filesystem::create_directories(layout_.failure_marker / "inside");
    // Far beyond 1800 s, so no marker wait is added and the expected sleeps are just 30 s and 600
    // s. The subdirectory keeps the marker path non-empty, so a call that removes empty
    // directories could not clear it either.
    set_age(layout_.failure_marker, 7200s);
    gate_ = std::make_shared<testing::FakeSessionGate>(std::deque<bool>{false});
    set_session_gate(gate_);
    RecordingSleeper sleeper(2);
    run_updater(steps(), sleeper);
    EXPECT_EQ(sleeper.waits(), (std::vector<std::chrono::nanoseconds>{30s, 600s}));
    EXPECT_EQ(logs.count("[root-update] Failed to clear failure marker: Is a directory"), 1u)
        << ::testing::PrintToString(logs.texts());
}

// Refuses to start a thread and drops the function it is given unrun, so the scheduler loop does
// not start in the test.
class FailingThreads final : public qel_common::runtime::ThreadFactory
{
public:
    qel_common::Result<void> spawn_detached(const std::string&, std::size_t, std::function<void()>) override
    {
        // The system's text for EAGAIN is "Resource temporarily unavailable", which the test
        // expects at the end of the log line.
        return qel_common::errno_error(EAGAIN);
    }
};

TEST_F(UpdaterSchedule, AThreadThatCannotStartIsLogged)
{
    FailingThreads threads;
    start_updater(threads);
    // The level is part of the check: the failure has to be logged as an error, once.
    EXPECT_EQ(logs.count(qel_common::log::Level::Error,
                         "[root-update] Failed to start scheduler thread: Resource temporarily unavailable"),
              1u)
        << ::testing::PrintToString(logs.texts());
}

} // namespace
} // namespace libtarnwick::updater
