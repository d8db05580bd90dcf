/*
 * Covers the address derivation with a plain table and the dialog inside a started app whose core
 * is scripted. Tests set the core's answers, open the dialog through handleUpdate or spawn the
 * cancel coroutine directly, and then compare the recorded core calls as text. Because time is
 * advanced by hand, the polls can be counted at exact milliseconds. Widgets are looked up by
 * object name under the main window, so a null result means that the dialog is not there.
 */
#include "update_address.h"
#include "update_dialog.h"

#include <app_harness.h>
#include <ffi.h>
#include <msg_box.h>
#include <release_asset_host.h>
#include <translate_options.h>
#include <update_progress.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace ui {
namespace {

const std::string kHost(libtarnwick::updater::kReleaseAssetHost);
const std::string kRelease = "https://" + kHost + "/tarnwick/tarnwick/releases/tag/1.6.0";
const std::string kFileName = "tarnwick-1.6.0-x86_64.dmg";

TEST(UpdateDialog, TheDownloadAddressAndVersionTable)
{
    struct Case
    {
        const char* release;
        const char* download;
        const char* version;
    };
    const Case cases[] = {
        {"https://varno.example/releases/1.6.0", "https://varno.example/releases/1.6.0", "1.6.0"},
        {"https://varno.example/r/releases/tag/1.6.0", "https://varno.example/r/releases/download/1.6.0", "1.6.0"},
        {"https://varno.example/tag/v/tag/1.7", "https://varno.example/download/v/download/1.7", "1.7"},
        {"https://tag.example/vintage-tools/tags/stage/2.0", "https://tag.example/vintage-tools/tags/stage/2.0", "2.0"},
        {"https://varno.example:8443/tag/1.6?tag=tag#tag", "https://varno.example:8443/download/1.6?tag=tag#tag",
         "1.6?tag=tag#tag"},
        {"https://varno.example/tag/", "https://varno.example/download/", ""},
        {"https://tag", "https://tag", "tag"},
        {"//tag/tag", "//tag/download", "download"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const std::string download = downloadAddressOf(c.release);
        EXPECT_EQ(download, c.download) << c.release;
        // The version is read from the derived address, as handleUpdate does it; that is why
        // "//tag/tag" expects "download".
        EXPECT_EQ(releaseVersionOf(download), c.version) << c.release;
    }
}

// The main window, its dialogs in the global session's manager.
class UpdateDialogFixture : public ::testing::Test
{
protected:
    UpdateDialogFixture()
    {
        instance = &app.start({});
        app.runUntilIdle();
        window()->resize(800, 600);
        window()->show();
        QApplication::setActiveWindow(window());
        settle();
        // The default answer is a usable file name, so open() leads to the dialog unless a test
        // overrides it.
        app.core.answer("mainGetCommonSync", kFileName);
        // Drops the calls made while starting, so that tests can compare complete call lists.
        app.core.clearCalls();
    }

    QWidget* window() { return instance->window(); }
    OverlayDialogManager& dialogs() { return globalFFI(*instance)->dialogManager(); }
    void settle()
    {
        // Work done in one round can post events or deletions for the next, hence several rounds.
        // Deferred deletes are requested by type because a plain sendPostedEvents can leave them
        // pending outside a running event loop, and a closed dialog's title would then still be
        // found.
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
    void open(const std::string& release = kRelease)
    {
        handleUpdate(*instance, release);
        settle();
    }
    QLabel* title() { return window()->findChild<QLabel*>("updateDialogTitle"); }
    QPushButton* cancelButton() { return window()->findChild<QPushButton*>("updateDialogCancel"); }
    QPushButton* buttonWithText(const std::string& key)
    {
        const QString text = QString::fromStdString(translate(*instance, key));
        for (auto* button : window()->findChildren<QPushButton*>()) {
            // A hidden button does not count, so a null result means that the user sees no such
            // button.
            if (button->text() == text && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }
    std::vector<std::string> callsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& call : app.core.calls()) {
            if (call.starts_with(prefix)) {
                out.push_back(call);
            }
        }
        return out;
    }
    std::size_t cancelPolls(const std::string& id) const
    {
        std::size_t n = 0;
        for (const auto& call : app.core.calls()) {
            // The comparison yields 0 or 1. Matching the whole call keeps out the progress bar's
            // polls, which go through mainGetCommonSync; only those of the cancel coroutine are
            // counted.
            n += call == "mainGetCommon(download-data-" + id + ")";
        }
        return n;
    }

    testing::AppHarness app;
    UiInstance* instance = nullptr;
};

using UpdateCancel = UpdateDialogFixture;

TEST_F(UpdateDialogFixture, UpdateDialogErrorFileNameGivesTheBoxAndNoDownload)
{
    app.core.answer("mainGetCommonSync", "error:No release for this machine");
    open();
    // The version asked for is the last segment of the release address, 1.6.0.
    EXPECT_EQ(callsStartingWith("mainGetCommonSync("),
              std::vector<std::string>{"mainGetCommonSync(download-file-1.6.0)"});
    const auto& root = *globalFFI(*instance);
    // The tag is built from the box's own arguments, so this also proves that the "error:" prefix
    // was removed and the release address was passed as the link.
    EXPECT_TRUE(dialogs().existing(
        msgBoxTag(root.sessionId, "custom-nocancel-nook-hasclose", "Error", "No release for this machine", kRelease)));
    EXPECT_NE(buttonWithText("JumpLink"), nullptr);
    EXPECT_NE(buttonWithText("Close"), nullptr);
    EXPECT_EQ(buttonWithText("OK"), nullptr);
    EXPECT_EQ(title(), nullptr);
    EXPECT_TRUE(callsStartingWith("mainSetCommon(").empty()) << "no download starts";
}

TEST_F(UpdateDialogFixture, UpdateDialogDownloadsUnderTheDerivedAddressOverOtherDialogs)
{
    (void)dialogs().show<bool>([](DialogContext<bool>&) { return new QLabel("other"); }, "other");
    settle();
    // Left over as if from an earlier update; handleUpdate has to clear it, or the dialog would
    // come up without Cancel.
    isExtracting(*instance).set(true);
    open();
    EXPECT_FALSE(dialogs().existing("other")) << "other dialogs go first";
    EXPECT_FALSE(isExtracting(*instance).get());
    const std::string address = "https://" + kHost + "/tarnwick/tarnwick/releases/download/1.6.0/" + kFileName;
    // The full list is compared, so the download must start exactly once and under the derived
    // address with the file name appended.
    EXPECT_EQ(callsStartingWith("mainSetCommon("),
              std::vector<std::string>{"mainSetCommon(download-new-version, " + address + ")"});
    ASSERT_NE(title(), nullptr);
    EXPECT_NE(window()->findChild<UpdateProgress*>(), nullptr);
}

TEST_F(UpdateDialogFixture, UpdateDialogTitleFollowsExtractingWhileCancelStaysAsBuilt)
{
    open();
    ASSERT_NE(title(), nullptr);
    EXPECT_EQ(title()->text().toStdString(), translate(*instance, "Downloading {Varno}"));
    ASSERT_NE(cancelButton(), nullptr);
    // Set after the dialog was built: the title follows the flag through its signal, while the
    // button list was decided once.
    isExtracting(*instance).set(true);
    settle();
    EXPECT_EQ(title()->text().toStdString(), translate(*instance, "Preparing for installation ..."));
    EXPECT_NE(cancelButton(), nullptr) << "the actions were fixed when the content was built";
    isExtracting(*instance).set(false);
    settle();
    EXPECT_EQ(title()->text().toStdString(), translate(*instance, "Downloading {Varno}"));
}

TEST_F(UpdateDialogFixture, UpdateDialogEscapeAndEnterDoNotClose)
{
    open();
    ASSERT_NE(cancelButton(), nullptr);
    // With the focus on it, the button itself could take Enter as a press, and the test would see
    // a cancel that the dialog did not cause.
    cancelButton()->clearFocus();
    QTest::keyClick(title(), Qt::Key_Escape);
    QTest::keyClick(title(), Qt::Key_Return);
    settle();
    EXPECT_NE(title(), nullptr);
    EXPECT_TRUE(callsStartingWith("mainSetCommon(cancel-downloader").empty());
}

TEST_F(UpdateCancel, TheHookFirstThenTheCoreWithTheIdUntilItConfirms)
{
    std::vector<std::string> order;
    // Records how many mainSetCommon calls existed when the hook ran; 0 proves that it ran before
    // the cancel request.
    auto hook = std::make_shared<std::function<void()>>(
        [&] { order.push_back("hook, " + std::to_string(app.core.callCount("mainSetCommon")) + " calls"); });
    auto id = std::make_shared<std::string>("7");
    bool closed = false;
    // One answer for each of three polls: two still report progress, the third confirms that the
    // downloader is gone.
    app.core.answerOnce("mainGetCommon", R"({"downloaded_size":5})");
    app.core.answerOnce("mainGetCommon", R"({"downloaded_size":5})");
    app.core.answerOnce("mainGetCommon", UpdateDialog::kDownloaderGone);
    instance->spawn(cancelUpdateDownload(*instance, id, hook, [&] { closed = true; }));
    settle();
    EXPECT_EQ(order, std::vector<std::string>{"hook, 0 calls"});
    EXPECT_EQ(callsStartingWith("mainSetCommon("), std::vector<std::string>{"mainSetCommon(cancel-downloader, 7)"});
    // The first poll is due at 300 ms, so 299 ms show none and one more shows it. The next 600 ms
    // bring the polls at 600 and 900 ms.
    advance(299);
    EXPECT_EQ(cancelPolls("7"), 0u);
    advance(1);
    EXPECT_EQ(cancelPolls("7"), 1u);
    advance(600);
    EXPECT_EQ(cancelPolls("7"), 3u);
    EXPECT_TRUE(closed) << "closed at the confirmation";
    // Long enough for all ten polls; the count staying at 3 shows that the confirmation ended the
    // loop.
    advance(3000);
    EXPECT_EQ(cancelPolls("7"), 3u);
}

TEST_F(UpdateCancel, BeforeTheDownloaderIsNamedTheEmptyIdAndTenPollsThenClosed)
{
    // Never reports the downloader as gone, so only the poll limit can end the wait.
    app.core.answer("mainGetCommon", R"({"downloaded_size":5})");
    open();
    ASSERT_NE(cancelButton(), nullptr);
    cancelButton()->click();
    // The second click must not start another cancel: one request is expected below, and a second
    // coroutine would also double the polls.
    cancelButton()->click();
    settle();
    EXPECT_EQ(callsStartingWith("mainSetCommon(cancel"),
              std::vector<std::string>{"mainSetCommon(cancel-downloader, )"});
    // Polls at 300, 600 and so on up to 2700 ms make nine; the tenth falls at 3000 ms and closes
    // the dialog.
    advance(2999);
    EXPECT_EQ(cancelPolls(""), 9u);
    EXPECT_NE(title(), nullptr) << "still waiting for the core";
    advance(1);
    EXPECT_EQ(cancelPolls(""), 10u);
    EXPECT_EQ(title(), nullptr) << "closed after ten polls whatever the core said";
    advance(3000);
    EXPECT_EQ(cancelPolls(""), 10u);
}

TEST_F(UpdateCancel, TheNamedDownloaderIsCancelledAndItsPollingStops)
{
    open();
    // The core's message that names the downloader; from here on the shared id is "7" and the bar
    // polls under it.
    app.core.postText("main", R"({"name":"download-new-version","id":"7"})");
    settle();
    advance(600);
    const auto progressPolls = callsStartingWith("mainGetCommonSync(download-data-7)").size();
    EXPECT_EQ(progressPolls, 2u);
    // Set only for mainGetCommon, which the cancel coroutine polls; the bar's own polls use the
    // other call.
    app.core.answer("mainGetCommon", UpdateDialog::kDownloaderGone);
    cancelButton()->click();
    settle();
    EXPECT_EQ(callsStartingWith("mainSetCommon(cancel"),
              std::vector<std::string>{"mainSetCommon(cancel-downloader, 7)"});
    // The first poll already finds the downloader gone, so the dialog closes after 300 ms instead
    // of 3000.
    advance(300);
    EXPECT_EQ(title(), nullptr);
    // The bar polled twice within 600 ms before, so an unstopped one would have added calls in
    // this time.
    advance(1200);
    EXPECT_EQ(callsStartingWith("mainGetCommonSync(download-data-7)").size(), progressPolls)
        << "the hook stopped the bar's polling";
}

} // namespace
} // namespace ui
