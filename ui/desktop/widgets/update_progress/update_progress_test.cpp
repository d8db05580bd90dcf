/*
 * Runs the progress view inside a real main window, with a scripted core and a clock that the
 * tests move by hand. The fixture queues poll answers, posts the core's events and then reads back
 * the recorded calls, the log lines and the widgets. Since time moves only through advance(), poll
 * counts and countdown texts can be checked to the exact step. The tests follow a download through
 * polling, unpacking and the update box, then cover the error paths, the teardown and the address
 * check.
 */
#include "update_progress.h"

#include <app_harness.h>
#include <ffi.h>
#include <log_capture.h>
#include <msg_box.h>
#include <release_asset_host.h>
#include <url_opener.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <string>
#include <vector>

namespace ui {
namespace {

const std::string kHost(libtarnwick::updater::kReleaseAssetHost);
const std::string kReleaseLink = "https://" + kHost + "/tarnwick/tarnwick/releases/tag/1.6.0";
const std::string kAddress =
    "https://" + kHost + "/tarnwick/tarnwick/releases/download/1.6.0/tarnwick-1.6.0-x86_64.dmg";
// Has to equal the tag that showErrorBox builds from its box type plus title and text parts;
// otherwise errorBoxShown() would report false for a box that is open.
constexpr const char* kErrorBoxTag = "custom-nocancel-nook-hasclose-Error-Error";

// The main window with an update progress in it, as the update dialog holds one.
class ProgressFixture : public ::testing::Test
{
protected:
    ProgressFixture()
    {
        instance = &app.start({});
        app.runUntilIdle();
        window()->resize(800, 600);
        window()->show();
        QApplication::setActiveWindow(window());
        setUrlOpener(*instance, opener);
        // Polls without a queued answer hear of a download that has not moved yet.
        app.core.answer("mainGetCommonSync", R"({"downloaded_size":0})");
        settle();
    }
    // Runs before the members are destroyed, so the view goes while the app and the instance it
    // refers to still exist. Tests that delete the view themselves set the pointer to null, which
    // makes this a no-op.
    ~ProgressFixture() override { delete progress; }

    QWidget* window() { return instance->window(); }
    void start(const std::string& address = kAddress)
    {
        progress = new UpdateProgress(
            *instance, kReleaseLink, address, downloadId, cancel,
            [this](const std::string& link) { retried.push_back(link); }, window());
        progress->show();
        settle();
    }
    void settle()
    {
        // One round can queue work for the next, such as a box opened by a zero-delay timer, so
        // several are run. Deferred deletions are requested by their event type, so widgets given
        // to deleteLater are gone before a test looks for them.
        for (int i = 0; i < 3; ++i) {
            app.run();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void advance(std::int64_t ms)
    {
        app.advance(ms);
        settle();
    }
    void post(const std::string& event)
    {
        app.core.postText("main", event);
        settle();
    }
    // The downloader "7" has started and its first poll is due in 300 ms.
    void started()
    {
        // The id has to stay "7", because polls() counts only calls for that downloader.
        start();
        post(R"({"name":"download-new-version","id":"7"})");
    }
    // The next polls' answers, one each.
    void answers(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts) {
            // Each text serves one poll in the order given. Once they are used up, the
            // constructor's standing answer applies again.
            app.core.answerOnce("mainGetCommonSync", text);
        }
    }
    std::vector<std::string> setCommons() const
    {
        std::vector<std::string> out;
        for (const auto& call : app.core.calls()) {
            // The parenthesis belongs to the prefix, so only calls of exactly this name match. The
            // order of the calls is kept, and some tests rely on it.
            if (call.starts_with("mainSetCommon(")) {
                out.push_back(call);
            }
        }
        return out;
    }
    std::size_t polls() const
    {
        std::size_t n = 0;
        for (const auto& call : app.core.calls()) {
            // The comparison adds 1 for a matching call and 0 for others.
            n += call == "mainGetCommonSync(download-data-7)";
        }
        return n;
    }
    OverlayDialogManager& dialogs() { return globalFFI(*instance)->dialogManager(); }
    bool errorBoxShown() { return dialogs().existing(kErrorBoxTag); }
    template <class W = QPushButton>
    W* find(const QString& name)
    {
        return window()->findChild<W*>(name);
    }
    void press(const QString& name)
    {
        auto* button = find(name);
        // A fatal assertion leaves only this helper, not the test that called it, so later
        // expectations still run after a missing button.
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        settle();
    }

    // Members are built in this order and destroyed in reverse, so the log capture exists before
    // the app starts and is still there while the app shuts down.
    testing::LogCapture logs;
    testing::AppHarness app;
    UiInstance* instance = nullptr;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<std::string> downloadId = std::make_shared<std::string>();
    std::shared_ptr<std::function<void()>> cancel = std::make_shared<std::function<void()>>();
    std::vector<std::string> retried;
    UpdateProgress* progress = nullptr;
};

using UpdateProgressDownload = ProgressFixture;
using UpdateProgressErrors = ProgressFixture;
using UpdateAddressCheck = ProgressFixture;

TEST_F(UpdateProgressDownload, AsksForTheDownloadAndPollsEvery300ms)
{
    start();
    EXPECT_EQ(setCommons(), std::vector<std::string>{"mainSetCommon(download-new-version, " + kAddress + ")"});
    EXPECT_EQ(logs.count("registerEventHandler download-new-version download-new-version"), 1u);
    EXPECT_EQ(logs.count("registerEventHandler extract-update-dmg extract-update-dmg"), 1u);
    // More than three intervals pass without a poll, because the timer is created only when the
    // start event brings an id.
    advance(1000);
    EXPECT_EQ(polls(), 0u) << "no poll before the downloader's id";
    post(R"({"name":"download-new-version","id":"7"})");
    EXPECT_EQ(*downloadId, "7");
    // 299 ms and then 1 ms meet the 300 ms interval exactly: the first poll comes one full
    // interval after the event, not at once.
    advance(299);
    EXPECT_EQ(polls(), 0u);
    advance(1);
    EXPECT_EQ(polls(), 1u);
    advance(300);
    EXPECT_EQ(polls(), 2u);
    // 900 ms hold three intervals, so the count goes from 2 to 5. The same span after the cancel
    // would have made it 8.
    advance(900);
    EXPECT_EQ(polls(), 5u);
    EXPECT_TRUE(progress->polling());
    (*cancel)();
    advance(900);
    EXPECT_EQ(polls(), 5u) << "the dialog's cancel stops the polling";
}

TEST_F(UpdateProgressDownload, SizesMoveTheBarUntilCompleteThenItUnpacks)
{
    started();
    auto* bar = progress->bar();
    EXPECT_EQ(bar->value(), 0);
    // The second answer leaves out the total, so the 40 percent expected below also shows that the
    // 1000 from the first answer is remembered.
    answers({R"({"total_size":1000,"downloaded_size":0,"error":null})", R"({"downloaded_size":400})"});
    advance(300);
    EXPECT_EQ(bar->value(), 0);
    advance(300);
    EXPECT_EQ(bar->value(), bar->maximum() * 4 / 10);
    EXPECT_TRUE(setCommons().size() == 1u);
    answers({R"({"total_size":1000,"downloaded_size":1000})"});
    advance(300);
    EXPECT_FALSE(progress->polling());
    // The order matters here: the downloader is released first and only then is the image
    // unpacked.
    EXPECT_EQ(setCommons(), (std::vector<std::string>{"mainSetCommon(download-new-version, " + kAddress + ")",
                                                      "mainSetCommon(remove-downloader, 7)",
                                                      "mainSetCommon(extract-update-dmg, " + kAddress + ")"}));
    EXPECT_TRUE(isExtracting(*instance).get());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0) << "indeterminate while unpacking";
    // Three more intervals pass while unpacking, yet the count stays at the three polls that were
    // answered above.
    advance(900);
    EXPECT_EQ(polls(), 3u);
}

TEST_F(UpdateProgressDownload, ZeroTotalFailsAndNoTotalNeverCompletes)
{
    started();
    // Without a total, no downloaded size can complete the download, so both polls leave the timer
    // running.
    answers({R"({"downloaded_size":500})", R"({"downloaded_size":900})"});
    advance(600);
    EXPECT_TRUE(progress->polling());
    EXPECT_EQ(progress->bar()->value(), 0) << "no total: the bar stays at 0";
    // 0 of 0 counts as complete, which stops the polling, and is then reported as an error.
    answers({R"({"total_size":0,"downloaded_size":0})"});
    advance(300);
    EXPECT_FALSE(progress->polling());
    EXPECT_EQ(logs.count("Download new version error: The download file size is 0."), 1u);
    EXPECT_TRUE(errorBoxShown());
    EXPECT_FALSE(isExtracting(*instance).get());
    // The last request is the release of the downloader, so no unpacking was asked for.
    EXPECT_EQ(setCommons().back(), "mainSetCommon(remove-downloader, 7)");
}

TEST_F(UpdateProgressDownload, UnpackedImageOffersTheUpdateThatPressesItself)
{
    started();
    // Set by hand in place of a finished download, so that the event below has a flag to clear.
    isExtracting(*instance).set(true);
    post(R"({"name":"extract-update-dmg","err":""})");
    EXPECT_FALSE(isExtracting(*instance).get());
    EXPECT_FALSE(errorBoxShown());
    auto* ok = find("countDownButton:OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK (5s)");
    advance(1000);
    EXPECT_EQ(ok->text(), "OK (4s)");
    // Five seconds have now passed and the button shows 0, but the only request so far is the
    // download itself. The update is sent after one more second, the sixth.
    advance(4000);
    EXPECT_EQ(ok->text(), "OK (0s)");
    EXPECT_EQ(setCommons().size(), 1u) << "not before the last second is over";
    advance(1000);
    EXPECT_EQ(setCommons().back(), "mainSetCommon(update-me, " + kAddress + ")");
    EXPECT_EQ(logs.count("Downloaded, update to new version now"), 1u);
}

TEST_F(UpdateProgressDownload, PressingTheUpdateBoxSendsAtOnce)
{
    started();
    // An event without an "err" value counts as unpacked, just like one with an empty text.
    post(R"({"name":"extract-update-dmg"})");
    press("countDownButton:OK");
    EXPECT_EQ(setCommons().back(), "mainSetCommon(update-me, " + kAddress + ")");
    // Goes well past the countdown to show that a press by hand also ends it: the two requests are
    // the download and one update.
    advance(10000);
    EXPECT_EQ(setCommons().size(), 2u) << "sent once";
}

TEST_F(UpdateProgressErrors, ErrorAnswersAreReportedAtOnce)
{
    struct Case
    {
        const char* name;
        const char* answer;
        const char* logged;
    };
    const Case cases[] = {
        {"error: prefix", "error:Downloader not found", "Download new version error: Downloader not found"},
        {"JSON error", R"({"total_size":10,"downloaded_size":1,"error":"x"})", "Download new version error: x"},
    };
    // Each case gets its own view. Boxes and recorded calls are cleared in between, while the log
    // runs on, which works because the expected lines differ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        started();
        answers({c.answer});
        advance(300);
        EXPECT_FALSE(progress->polling());
        EXPECT_EQ(logs.count(c.logged), 1u);
        EXPECT_TRUE(errorBoxShown());
        dialogs().dismissAll();
        delete progress;
        progress = nullptr;
        app.core.clearCalls();
    }
}

TEST_F(UpdateProgressErrors, ThreeUnreadableAnswersAreToleratedOverTheWholeDownload)
{
    started();
    // Answers 1, 3 and 4 are unreadable: no JSON, an array and a size given as text. The good
    // answers 2 and 5 do not reset the count, so the fraction in answer 6 is the fourth failure
    // and ends the download.
    answers({"not json", R"({"total_size":100,"downloaded_size":10})", "[1]", R"({"downloaded_size":"20"})",
             R"({"downloaded_size":30})", R"({"total_size":100,"downloaded_size":1.5})"});
    advance(300 * 5);
    EXPECT_TRUE(progress->polling());
    EXPECT_EQ(progress->state().failureCount, 3);
    // 30 comes from the fifth answer, the last one that could be read.
    EXPECT_EQ(progress->state().downloadedSize, 30);
    EXPECT_EQ(logs.countPrefix("Failed to get download data " + kAddress + ", error "), 3u);
    EXPECT_FALSE(errorBoxShown());
    advance(300);
    EXPECT_FALSE(progress->polling());
    EXPECT_EQ(progress->state().failureCount, 4);
    EXPECT_EQ(logs.countPrefix("Download new version error: downloaded_size is a number"), 1u);
    EXPECT_TRUE(errorBoxShown());
}

TEST_F(UpdateProgressErrors, DownloadEventErrors)
{
    struct Case
    {
        const char* event;
        std::string logged;
    };
    // With neither an id nor an error text, the whole event serves as the error, so the second
    // case expects the event itself in the log line.
    const Case cases[] = {
        {R"({"name":"download-new-version","error":"no space"})", "Download new version error: no space"},
        {R"({"name":"download-new-version"})", R"(Download new version error: {"name":"download-new-version"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        start();
        post(c.event);
        EXPECT_EQ(logs.count(c.logged), 1u);
        EXPECT_TRUE(errorBoxShown());
        EXPECT_FALSE(progress->polling());
        dialogs().dismissAll();
        delete progress;
        progress = nullptr;
    }
}

TEST_F(UpdateProgressErrors, DownloadErrorBoxOffersDownloadRetryAndClose)
{
    started();
    answers({"error:gone"});
    advance(300);
    ASSERT_TRUE(errorBoxShown());
    EXPECT_NE(find("dialogButton:Download"), nullptr);
    EXPECT_NE(find("dialogButton:Close"), nullptr);
    press("dialogButton:Retry");
    // Retry hands back the release link, not the download address, because the handler reopens the
    // update dialog for a release.
    EXPECT_EQ(retried, std::vector<std::string>{kReleaseLink});
    EXPECT_FALSE(errorBoxShown());
}

TEST_F(UpdateProgressErrors, UnpackingErrorBoxHasNoRetry)
{
    started();
    isExtracting(*instance).set(true);
    post(R"({"name":"extract-update-dmg","err":"x"})");
    EXPECT_FALSE(isExtracting(*instance).get());
    EXPECT_EQ(logs.count("Extract new version error: x"), 1u);
    ASSERT_TRUE(errorBoxShown());
    // Neither a retry nor the update's countdown button may appear after a failed unpacking.
    EXPECT_EQ(find("dialogButton:Retry"), nullptr);
    EXPECT_EQ(find("countDownButton:OK"), nullptr);
    press("dialogButton:Download");
    EXPECT_EQ(opener->opened, std::vector<std::string>{kReleaseLink});
    EXPECT_FALSE(errorBoxShown());
    EXPECT_TRUE(retried.empty());
}

TEST_F(UpdateProgressErrors, TearDownStopsTheTimerAndUnregistersBothHandlers)
{
    started();
    advance(300);
    EXPECT_EQ(polls(), 1u);
    delete progress;
    progress = nullptr;
    EXPECT_EQ(logs.count("unregisterEventHandler download-new-version download-new-version"), 1u);
    EXPECT_EQ(logs.count("unregisterEventHandler extract-update-dmg extract-update-dmg"), 1u);
    // Ten intervals pass after the view is gone. A timer left running would raise the count and
    // call into a deleted object.
    advance(3000);
    EXPECT_EQ(polls(), 1u);
    post(R"({"name":"extract-update-dmg","err":""})");
    EXPECT_EQ(find("countDownButton:OK"), nullptr);
}

TEST_F(UpdateAddressCheck, OnlyReleaseAssetsOnTheReleaseHostAreDownloaded)
{
    const std::string path = "/tarnwick/tarnwick/releases/download/1.6.0/tarnwick-1.6.0-x86_64.dmg";
    struct Case
    {
        const char* name;
        std::string address;
        bool allowed;
    };
    // The cases after the first change one aspect of the allowed address or drop its URL form, so
    // a wrong result points to the rule concerned. In the case with a user, what stands before the
    // @ is only user information and the real host follows it.
    const Case cases[] = {
        {"a release asset over https", kAddress, true},
        {"http", "http://" + kHost + path, false},
        {"another host", "https://downloads.example.net" + path, false},
        {"a user in front of another host", "https://" + kHost + "@other.example.net" + path, false},
        {"user and password", "https://u:p@" + kHost + path, false},
        {"an explicit port", "https://" + kHost + ":8443" + path, false},
        {"a path of another shape", "https://" + kHost + "/tarnwick/tarnwick/releases/download/1.6.0/x/y.dmg", false},
        {"a query", "https://" + kHost + path + "?token=abc", false},
        {"not a URL", "tarnwick-1.6.0-x86_64.dmg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Log and calls are emptied for each case, because the expected counts are per address and
        // the refusal line has the same prefix each time.
        logs.clear();
        app.core.clearCalls();
        start(c.address);
        EXPECT_EQ(setCommons().size(), c.allowed ? 1u : 0u);
        EXPECT_EQ(errorBoxShown(), !c.allowed);
        EXPECT_EQ(logs.countPrefix("Download new version error: refused download address"), c.allowed ? 0u : 1u);
        if (!c.allowed) {
            EXPECT_FALSE(logs.mentions("u:p@")) << "no password in the log";
            EXPECT_FALSE(logs.mentions("token=abc"));
            // A foreign download event finds no handler: nothing is downloaded or installed.
            post(R"({"name":"download-new-version","id":"9"})");
            post(R"({"name":"extract-update-dmg","err":""})");
            // Two poll intervals, enough for a wrongly started timer to show itself.
            advance(600);
            EXPECT_TRUE(setCommons().empty());
            EXPECT_EQ(find("countDownButton:OK"), nullptr);
        }
        dialogs().dismissAll();
        delete progress;
        progress = nullptr;
        settle();
    }
}

TEST_F(UpdateAddressCheck, ErrorBoxDownloadOpensOnlyWebLinks)
{
    // The refused address brings up the error box without any event from the core, and the empty
    // handler means no Retry. The box opens on a later turn, so settle() has to run before it is
    // looked for.
    progress = new UpdateProgress(*instance, "javascript:alert(1)", "ftp://x/y", downloadId, cancel, {}, window());
    settle();
    ASSERT_TRUE(errorBoxShown());
    press("dialogButton:Download");
    EXPECT_TRUE(opener->opened.empty());
}

} // namespace
} // namespace ui
