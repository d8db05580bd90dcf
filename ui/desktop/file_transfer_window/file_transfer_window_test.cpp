/*
 * Drives the file-transfer window from outside, through launch parameters, window calls, tab
 * callbacks, clicks and drag events, and checks the recorded core calls, the host's log and the
 * widgets. FtWindowFixture opens the screen and settles pending work after its steps, since pages
 * and their coroutines finish on later turns. FtJobList opens one peer's tab and adds jobs to its
 * table, FtPageDrop adds real files and a remote folder to drop them into, and FtWindowScreenshots
 * fills panes and job list for the pictures. The screen has to be open before page() or keys() is
 * used.
 */
#include "file_manager_page.h"
#include "file_transfer_screen.h"
#include "job_list_view.h"

#include <app_lifecycle.h>
#include <control.h>
#include <note_script.h>
#include <screenshot.h>
#include <session_file_drop.h>
#include <session_window_instance.h>
#include <theme.h>
#include <window_names.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace ui::ft {
namespace {

namespace fs = std::filesystem;
constexpr int kWindowId = 7;

// A file-transfer window of its own id against the stand-in core and the recording host, in
// virtual time.
class FtWindowFixture : public ::testing::Test, public ui::testing::SessionWindowInstance
{
protected:
    FtWindowFixture()
        : SessionWindowInstance("file transfer", kWindowId, QSize(1200, 640))
    {}
    ~FtWindowFixture() override
    {
        // Deleted here, while the base's window and instance still exist, then settled so that the
        // pages' closing coroutines can run against them. A test that deleted the screen itself
        // leaves null, which delete ignores.
        delete screen;
        settle();
    }

    void open(const std::string& launch)
    {
        screen = new DesktopFileTransferScreen(
            instance(), nlohmann::ordered_json::parse(launch), [this] { ++reloads; }, window());
        screen->resize(window()->size());
        screen->show();
        settle();
    }
    // A call of another window to this one; the answer's error, or "" for a success.
    std::string call(const std::string& method, const host::Json& argument)
    {
        // Remains when the handler never answers, so a test that expects "" fails instead of
        // taking silence for success.
        std::string error = "no answer";
        // The answer is written into a local of this call, so it has to arrive before settle()
        // returns.
        fixture.host.multi.windows[kWindowId].handler(
            method, argument, 0, [&error](host::Answer answer) { error = answer ? "" : answer.error().text; });
        settle();
        return error;
    }
    std::vector<std::string> keys()
    {
        std::vector<std::string> out;
        for (const auto& tab : screen->tabController().state().tabs) {
            out.push_back(tab.key);
        }
        return out;
    }
    FileManagerPage* page(int index)
    {
        // The cast relies on addTab, which gives each tab of this window a FileManagerPage; at()
        // throws for an index past the last tab.
        return static_cast<FileManagerPage*>(screen->tabController().state().tabs.at(std::size_t(index)).page.data());
    }
    const std::string& title() { return fixture.host.multi.windows[kWindowId].title; }
    // The window's close button, answered.
    bool closeButton()
    {
        // A question still open reads as false here; the test of the note keeps an optional
        // instead, to tell "not answered" from "no".
        bool answer = false;
        // The screen and the result go in as parameters because the coroutine may resume after the
        // lambda object is gone, when captures would be lost.
        instance().spawn([](DesktopFileTransferScreen* s, bool& out) -> Task<void> {
            out = co_await s->handleWindowCloseButton();
        }(screen, answer));
        settle();
        return answer;
    }
    std::size_t closes() const
    {
        // Compares whole log entries, here "mw 7: close", so other entries about the same window
        // do not count.
        return std::size_t(std::count(fixture.host.log.begin(), fixture.host.log.end(),
                                      "mw " + std::to_string(kWindowId) + ": close"));
    }

    DesktopFileTransferScreen* screen = nullptr;
    int reloads = 0;
};

using FtWindow = FtWindowFixture;

// A new id adds a tab and moves the selection from 0 to 1, a known id only moves it back to 0, and
// arguments without a text id change nothing.
TEST_F(FtWindow, NewFileTransferAddsOrSelectsATabAndTheTitleFollowsTheSelection)
{
    open(R"({"windowId":7,"type":2,"id":"111111111"})");
    EXPECT_EQ(keys(), std::vector<std::string>{"111111111"});
    EXPECT_EQ(title(), getWindowNameWithId(instance(), "111111111"));
    ASSERT_NE(instance().registry().find<FFI>("ft_111111111"), nullptr);

    // The argument is JSON text inside a string, while the call for the known peer below passes an
    // object; the window takes both forms.
    EXPECT_EQ(call("new_file_transfer", R"({"id":"222222222","password":"pw","connToken":"tok"})"), "");
    EXPECT_EQ(keys(), (std::vector<std::string>{"111111111", "222222222"}));
    EXPECT_EQ(screen->tabController().state().selected, 1);
    EXPECT_EQ(title(), getWindowNameWithId(instance(), "222222222"));

    EXPECT_EQ(call("new_file_transfer", host::Json{{"id", "111111111"}}), "");
    EXPECT_EQ(keys().size(), 2u) << "the peer's tab is selected, none added";
    EXPECT_EQ(screen->tabController().state().selected, 0);
    EXPECT_EQ(title(), getWindowNameWithId(instance(), "111111111"));

    // Four ways to name no peer: text holding an array, text with a number as id, text that is not
    // JSON, and an object without an id. Each has to give an error and one log entry, hence the
    // count of 4 below.
    for (const host::Json& bad :
         {host::Json("[1]"), host::Json(R"({"id":5})"), host::Json("not json"), host::Json{{"password", "pw"}}}) {
        EXPECT_NE(call("new_file_transfer", bad), "") << bad.dump();
    }
    EXPECT_EQ(keys().size(), 2u) << "bad arguments add no tab";
    EXPECT_EQ(logs.count("new_file_transfer: the arguments name no peer"), 4u);

    // The call ends in the reload callback given in open(), which here only counts.
    EXPECT_EQ(call("rebuild", nullptr), "");
    EXPECT_EQ(reloads, 1);
}

TEST_F(FtWindow, AScreenThatGoesTakesItsCallHandlerAlong)
{
    open(R"({"id":"111111111"})");
    ASSERT_TRUE(fixture.host.multi.windows[kWindowId].handler);
    delete screen;
    // Cleared so that the fixture's destructor does not delete the screen a second time.
    screen = nullptr;
    settle();
    EXPECT_FALSE(fixture.host.multi.windows[kWindowId].handler) << "a later call would reach the deleted screen";
}

TEST_F(FtWindow, CloseRules)
{
    open(R"({"id":"111111111"})");
    // The last tab's close button closes the window.
    screen->tabController().state().tabs[0].onClose();
    settle();
    // The window closes by itself once its last tab is gone, so the log holds one close although
    // nothing asked the window directly.
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(closes(), 1u) << "the window closed";
}

TEST_F(FtWindow, TheCloseButtonWithOneOrManyTabsAndOnDestroy)
{
    open(R"({"id":"111111111"})");
    bool answer = closeButton();
    EXPECT_TRUE(answer) << "one tab";
    EXPECT_TRUE(keys().empty());
    // The handler only clears the tabs and answers true. Closing is left to the caller of the
    // handler, which this test does not run, so the log shows no close.
    EXPECT_EQ(closes(), 0u) << "the frame closes the window once answered";

    // The emptied screen still takes calls, so the same window is filled again for the next case.
    for (const char* id : {"1", "2", "3"}) {
        call("new_file_transfer", host::Json{{"id", id}});
    }
    // With "N" the option reads as off, so the branch for two or more tabs skips its question and
    // the answer stays true.
    standin_core::setAnswer("wire_main_get_local_option",
                            standin_core::Answer::value(standin_core::CoreValue::text("N")));
    answer = closeButton();
    EXPECT_TRUE(answer) << "three tabs with \"N\": no question";
    EXPECT_TRUE(keys().empty());

    for (const char* id : {"4", "5"}) {
        call("new_file_transfer", host::Json{{"id", id}});
    }
    EXPECT_EQ(call("onDestroy", nullptr), "");
    EXPECT_TRUE(keys().empty());
    EXPECT_EQ(closes(), 0u) << "onDestroy leaves the window to the facility";
}

// With one tab the note decides, for the window's close button as well as for the tab's own; with
// two tabs the note is skipped and the confirmation decides.
TEST_F(FtWindow, TheNoteComesFirstAndSeveralTabsAreConfirmed)
{
    open(R"({"id":"111111111"})");
    ui::testing::oweEndOfConnectionNote(fixture.core);
    // Empty means that the handler still waits for a dialog, which a plain bool could not tell
    // from a refusal.
    std::optional<bool> answer;
    const auto askCloseButton = [this, &answer] {
        // Emptied before each question, so that an earlier answer cannot pass for the new one.
        answer.reset();
        instance().spawn([](DesktopFileTransferScreen* s, std::optional<bool>& out) -> Task<void> {
            out = co_await s->handleWindowCloseButton();
        }(screen, answer));
        settle();
    };
    askCloseButton();
    EXPECT_FALSE(answer.has_value()) << "the note asks first";
    EXPECT_TRUE(ui::testing::cancelEndOfConnectionNote(*window()));
    settle();
    EXPECT_EQ(answer, false) << "one tab and the note cancelled";
    screen->tabController().state().tabs[0].onClose();
    settle();
    EXPECT_TRUE(ui::testing::cancelEndOfConnectionNote(*window())) << "the tab's close button asks too";
    settle();
    // Cancelling the note kept the tab both times, and with it the window, as the missing close in
    // the log shows.
    EXPECT_EQ(keys(), std::vector<std::string>{"111111111"});
    EXPECT_EQ(closes(), 0u);

    // Two tabs with the option on: the question, confirmed, removes both.
    call("new_file_transfer", host::Json{{"id", "222222222"}});
    instance().registry().put<FFI>("", FFI::create(instance()), true);
    askCloseButton();
    ASSERT_FALSE(answer.has_value()) << "asked";
    EXPECT_EQ(ui::testing::endOfConnectionNoteField(*window()), nullptr) << "several tabs skip the note";
    QPushButton* ok = nullptr;
    // Found by its text among the visible buttons, because the window's tree may hold other push
    // buttons, hidden ones included.
    for (auto* button : window()->findChildren<QPushButton*>()) {
        if (button->text() == "OK" && button->isVisible()) {
            ok = button;
        }
    }
    ASSERT_NE(ok, nullptr);
    ok->click();
    settle();
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(keys().empty());
}

using FtManagerPage = FtWindowFixture;

TEST_F(FtManagerPage, StartUpAndDisposeInTheirOrder)
{
    open(R"({"id":"111111111","password":"secret"})");
    // Holding the root here keeps it alive past its removal from the registry, so that its dialogs
    // can still be looked at after the tab has closed.
    auto root = instance().registry().find<FFI>("ft_111111111");
    ASSERT_NE(root, nullptr);
    const auto session = root->sessionId.toString();
    EXPECT_EQ(logs.count("File manager page init success with id 111111111"), 1u);
    EXPECT_EQ(root->dialogManager().tags().size(), 1u) << "\"Connecting...\" after the first frame";
    const auto calls = fixture.core.calls();
    // Matched by prefix up to the flag after the peer id; the arguments behind it do not matter to
    // this test.
    EXPECT_NE(
        std::find_if(calls.begin(), calls.end(),
                     [&](const auto& c) { return c.starts_with("sessionAddSync(" + session + ", 111111111, true"); }),
        calls.end())
        << "started for file transfer";

    // A second tab keeps the window open, so that closing the first one shows the end of a single
    // session and not that of the window.
    call("new_file_transfer", host::Json{{"id", "222222222"}});
    screen->tabController().closeBy("111111111");
    settle();
    const auto after = fixture.core.calls();
    const auto first = [&](const std::string& prefix) {
        return std::find_if(after.begin(), after.end(), [&](const auto& c) { return c.starts_with(prefix); });
    };
    // The two positions in the call record give the order. Both are checked against the end first,
    // since a missing call would otherwise compare as the latest one.
    const auto stored = first("sessionPeerOption(" + session + ", local_dir");
    const auto closed = first("sessionClose(" + session);
    ASSERT_NE(stored, after.end());
    ASSERT_NE(closed, after.end());
    EXPECT_LT(stored, closed) << "the panes' folders are stored before the session ends";
    EXPECT_TRUE(root->dialogManager().tags().empty()) << "its dialogs dismissed";
    // Only the closed peer's entry goes; the other session stays registered under its own tag.
    EXPECT_EQ(instance().registry().find<FFI>("ft_111111111"), nullptr);
    EXPECT_NE(instance().registry().find<FFI>("ft_222222222"), nullptr);
}

TEST_F(FtManagerPage, CancelOnConnectingClosesThePagesOwnTab)
{
    open(R"({"id":"111111111"})");
    call("new_file_transfer", host::Json{{"id", "222222222"}});
    // The second tab is selected on purpose: a Cancel that closed the selected tab would remove
    // the wrong peer, and the last check would show it.
    screen->tabController().jumpTo(1);
    settle();
    auto root = instance().registry().find<FFI>("ft_111111111");
    ASSERT_NE(root, nullptr);
    auto* overlay = root->dialogManager().overlayKeyState().state();
    ASSERT_NE(overlay, nullptr);
    QPushButton* cancel = nullptr;
    // Searched in the first session's overlay only, because the second tab has a loading box with
    // a Cancel button of its own.
    for (auto* button : overlay->findChildren<QPushButton*>()) {
        if (button->text() == "Cancel") {
            cancel = button;
        }
    }
    ASSERT_NE(cancel, nullptr) << "the loading box of the first tab";
    cancel->click();
    settle();
    EXPECT_EQ(keys(), std::vector<std::string>{"222222222"}) << "the first tab closed, not the selected one";
}

TEST_F(FtManagerPage, TheLocalListTakesTheFirstFocusAndAResumeRefreshesTheJobList)
{
    // Shown, before the first frame brings the loading box (which takes the focus in its turn).
    screen = new DesktopFileTransferScreen(
        instance(), nlohmann::ordered_json::parse(R"({"id":"111111111"})"), [] {}, window());
    screen->resize(window()->size());
    screen->show();
    // The first list view in the local pane is its file list; it should hold the focus before any
    // pending work has run.
    auto* local = page(0)->localPane()->findChild<QListView*>();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(window()->focusWidget(), local) << "the remote list, shown after it, takes nothing";
    settle();

    auto& jobs = page(0)->model().jobController;
    Entry entry;
    entry.name = "a.txt";
    entry.path = "/tmp/a.txt";
    jobs.addTransferJob(entry, false);
    settle();
    auto* card = page(0)->jobList()->cards().at(0);
    // Changed without an announcement, as a table left behind while the application slept.
    jobs.jobTable.rows()[0]->state = JobState::paused;
    EXPECT_FALSE(card->resumeButton()->isVisibleTo(card));
    // The state has to leave active and come back, since the page refreshes its job table on the
    // resumed signal. No settle follows, so the refresh has to happen within the signal itself.
    appLifecycle(instance()).setState(Qt::ApplicationInactive);
    appLifecycle(instance()).setState(Qt::ApplicationActive);
    EXPECT_TRUE(card->resumeButton()->isVisibleTo(card));
}

// The job list of a page, over its session's job table.
class FtJobList : public FtWindowFixture
{
protected:
    FtJobList() { open(R"({"id":"987654321"})"); }
    JobController& jobs() { return page(0)->model().jobController; }
    // Adds a job the normal way, then overwrites its type, state and sizes and announces the row,
    // so that a test can show any combination without a running transfer. The job returned is the
    // table's own: later changes to it show after another refresh.
    JobProgressPtr add(JobType type, JobState state, bool isRemote, std::int64_t finished = 0, std::int64_t total = 0)
    {
        Entry e;
        e.name = "file.bin";
        e.path = "/Users/a/projects/very/long/folder/name/file.bin";
        const auto id = jobs().addTransferJob(e, isRemote);
        // The row is looked up by the new id, so the helper does not depend on where the table
        // puts a new job.
        auto job = jobs().jobTable.rows()[std::size_t(jobs().jobTable.rowOf(id))];
        job->type = type;
        job->state = state;
        job->finishedSize = finished;
        job->totalSize = total;
        jobs().jobTable.refreshRow(jobs().jobTable.rowOf(id));
        settle();
        return job;
    }
    // Assumes that the cards stand in the order of the table's rows; at() throws when the row has
    // no card.
    JobCard* card(int row) { return page(0)->jobList()->cards().at(std::size_t(row)); }
};

TEST_F(FtJobList, TypeAndStateDecideTheBarResumeAndTheArrow)
{
    EXPECT_NE(page(0)->jobList()->findChild<QWidget*>("jobListEmpty"), nullptr);
    struct Case
    {
        JobType type;
        JobState state;
        bool isRemote;
        bool bar;
        bool resume;
        bool pointsLeft;
    };
    // The bar shows for a running transfer only, resume for a paused job of either type, and the
    // arrow points left for a transfer from the remote side but not for a deletion there.
    const Case cases[] = {
        {JobType::transfer, JobState::inProgress, false, true, false, false},
        {JobType::transfer, JobState::inProgress, true, true, false, true},
        {JobType::transfer, JobState::paused, true, false, true, true},
        {JobType::transfer, JobState::done, false, false, false, false},
        {JobType::transfer, JobState::error, false, false, false, false},
        {JobType::transfer, JobState::none, false, false, false, false},
        {JobType::deleteFile, JobState::inProgress, true, false, false, false},
        {JobType::deleteDir, JobState::paused, false, false, true, false},
    };
    for (const auto& c : cases) {
        add(c.type, c.state, c.isRemote, 5, 10);
        // The cases pile up in one list, so the job just added has the last card.
        auto* job = card(int(page(0)->jobList()->cards().size()) - 1);
        const auto what = std::to_string(int(c.type)) + "/" + std::to_string(int(c.state));
        // isHidden() reads the widget's own flag, so the check holds even for a card that is
        // scrolled out of view.
        EXPECT_EQ(!job->bar()->isHidden(), c.bar) << what;
        EXPECT_EQ(!job->resumeButton()->isHidden(), c.resume) << what;
        EXPECT_FALSE(job->deleteButton()->isHidden()) << what;
        EXPECT_EQ(job->pointsLeft(), c.pointsLeft) << what;
    }
    EXPECT_EQ(page(0)->jobList()->findChild<QWidget*>("jobListEmpty"), nullptr);
}

TEST_F(FtJobList, TheBarOfANoughtTotalAndOfAFinishedSizePastTheTotal)
{
    // A total of 0 must not be divided by: the bar stays at 0 and the label says "0%".
    add(JobType::transfer, JobState::inProgress, false, 0, 0);
    EXPECT_DOUBLE_EQ(card(0)->bar()->fraction(), 0);
    EXPECT_EQ(card(0)->bar()->label(), "0%");
    // 150 of 100 bytes is a fraction of 1.5: the bar stops at 1, while the label keeps the true
    // 150%.
    const auto job = add(JobType::transfer, JobState::inProgress, false, 150, 100);
    EXPECT_DOUBLE_EQ(card(1)->bar()->fraction(), 1) << "held at the end";
    EXPECT_EQ(card(1)->bar()->label(), "150%");
    job->hasProgress = true;
    // 2048 bytes a second over 1024 gives the "2.00 KB/s" in the label.
    job->speed = 2048;
    jobs().jobTable.refreshRow(1);
    EXPECT_EQ(card(1)->bar()->label(), "150% 2.00 KB/s");
}

TEST_F(FtJobList, AnEventRepaintsItsCardDeleteRemovesAtOnceThenCancelsAndResumeResumes)
{
    const auto running = add(JobType::transfer, JobState::inProgress, false, 1, 10);
    const auto paused = add(JobType::transfer, JobState::paused, true, 1, 10);
    // Taken after both jobs were added, because adding may rebuild the list; from here on the
    // count must not move.
    const int rebuilds = page(0)->jobList()->rebuilds();
    running->finishedSize = 4;
    jobs().jobTable.refreshRow(0);
    // 4 of 10 bytes, read without a settle: the card follows the row's refresh at once.
    EXPECT_DOUBLE_EQ(card(0)->bar()->fraction(), 0.4);
    EXPECT_EQ(page(0)->jobList()->rebuilds(), rebuilds) << "one card repaints; the list stands";

    card(1)->resumeButton()->click();
    settle();
    EXPECT_EQ(fixture.core.calls().back().rfind("sessionResumeJob(", 0), 0u) << fixture.core.calls().back();

    card(0)->deleteButton()->click();
    // Checked before the settle: the row goes with the click, and the cancel call to the core is
    // looked for only afterwards.
    EXPECT_EQ(jobs().jobTable.rowOf(running->id), -1) << "removed at once";
    settle();
    const auto calls = fixture.core.calls();
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [&](const auto& c) {
                               // The id is matched together with the closing bracket, as in ",
                               // 12)", so that it has to be the call's last argument and 1 does
                               // not match 12.
                               return c.starts_with("sessionCancelJob(") &&
                                      c.find(", " + std::to_string(running->id) + ")") != std::string::npos;
                           }),
              calls.end());
    ASSERT_EQ(page(0)->jobList()->cards().size(), 1u);
}

// Files dragged from the desktop onto a pane.
class FtPageDrop : public FtWindowFixture
{
protected:
    FtPageDrop()
    {
        open(R"({"id":"987654321"})");
        fs::create_directories(root() / "folder" / "inner");
        std::ofstream(root() / "a.txt") << "twelve bytes";
        // A link whose target does not exist: the path is there, but following it finds nothing,
        // which makes it the unreadable item of a drop.
        fs::create_symlink(root() / "nowhere", root() / "dangling");
        auto& remote = page(0)->model().remoteController;
        auto options = remote.options.get();
        remote.options.set(options);
        // Set by hand, since no peer answers with a listing here; its path is the folder that
        // dropped files are sent into.
        auto dir = std::make_shared<FileDirectory>();
        dir->path = "/home/peer";
        remote.directory.set(dir);
        settle();
    }
    fs::path root() const { return fs::path(m_dir.path().toStdString()); }
    void drop(QWidget* pane, const std::vector<fs::path>& paths)
    {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const auto& path : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
        }
        // A web address goes along with each drop, so the tests also show that only local files
        // are taken and that such a URL does not stop the others.
        urls.push_back(QUrl("https://example.com/not-a-file"));
        data->setUrls(urls);
        // The enter event comes first, as in a real drag, and it has to be accepted before a drop
        // would follow.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(pane, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(pane, &event);
        settle();
        // The events do not own the mime data. It goes after the settle, when the page has long
        // copied the paths it needs.
        delete data;
    }
    std::vector<std::string> sends() const
    {
        std::vector<std::string> out;
        for (const auto& call : fixture.core.calls()) {
            if (call.starts_with("sessionSendFiles(")) {
                out.push_back(call);
            }
        }
        return out;
    }

private:
    // Made before the constructor's body fills it through root(), and removed with its content
    // when the fixture goes.
    QTemporaryDir m_dir;
};

TEST_F(FtPageDrop, TheLocalPaneStartsNothingAndTheRemotePaneSendsFilesAndFolders)
{
    drop(page(0)->localPane(), {root() / "a.txt"});
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(page(0)->model().jobController.jobTable.size(), 0u);

    drop(page(0)->remotePane(), {root() / "a.txt", root() / "folder"});
    const auto sent = sends();
    // One call for each dropped item, in the order of the drop: the folder counts as one, and the
    // web address adds none.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].find((root() / "a.txt").string()), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("/home/peer/a.txt"), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find("/home/peer/folder"), std::string::npos) << sent[1];
    EXPECT_NE(sent[1].find(", true)"), std::string::npos) << "a folder is sent as one: " << sent[1];
    const auto& rows = page(0)->model().jobController.jobTable.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0]->isRemote) << "uploads";
}

TEST_F(FtPageDrop, AnUnreadablePathSendsNothing)
{
    // The readable file comes first, to show that not even the items before the bad one are sent:
    // the list is read whole, and one failure drops it.
    drop(page(0)->remotePane(), {root() / "a.txt", root() / "dangling"});
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(page(0)->model().jobController.jobTable.size(), 0u);
    EXPECT_EQ(logs.count("Cannot retrieve length of file " + (root() / "dangling").string()), 1u);
}

// Two tabs, the second shown with a running transfer at 40 %, a paused and a finished job; the
// empty job list.
class FtWindowScreenshots : public FtJobList
{
protected:
    // Both panes of the first tab with the folders a user would meet.
    void showFolders()
    {
        const auto listing = [](FileController& pane, std::string path,
                                std::vector<std::pair<std::string, int>> names) {
            auto dir = std::make_shared<FileDirectory>();
            dir->path = path;
            // The size triples with each entry, folders included, although a folder shows 0. The
            // fourth entry is the first file and gets 48,213 * 27 = 1,301,751 bytes, and the
            // larger a size, the older the date made from it.
            std::int64_t size = 48'213;
            for (const auto& [name, kind] : names) {
                auto e = std::make_shared<Entry>();
                e->name = name;
                e->path = path + "/" + name;
                e->entryKind = kind;
                e->size = kind == 1 ? 0 : size;
                e->modifiedAt = 1'766'000'000 - size / 10;
                size *= 3;
                dir->entries.push_back(e);
            }
            pane.directory.set(dir);
        };
        auto& model = page(0)->model();
        listing(model.localController, "/Users/a",
                {{"Desktop", 1}, {"Documents", 1}, {"Downloads", 1}, {"notes.txt", 4}, {"photo.jpg", 4}});
        listing(model.remoteController, "/home/peer",
                {{"music", 1}, {"projects", 1}, {"backup.tar.gz", 4}, {"holiday.zip", 4}, {"todo.md", 4}});
    }
};

TEST_F(FtWindowScreenshots, TwoTabsWithJobsAndAnEmptyList)
{
    call("new_file_transfer", host::Json{{"id", "123456789"}});
    // Back to the first tab, because the folders and jobs below go into page(0), and a picture
    // shows the selected tab only.
    screen->tabController().jumpTo(0);
    settle();
    // No peer ever answers here, so the loading box would stay and cover the panes in the picture.
    instance().registry().find<FFI>("ft_987654321")->dialogManager().dismissAll();
    showFolders();
    settle();
    // The lists lay their rows out in a zero timer of Qt's own.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui::testing::screenshot(*window(), "ft_window_empty_jobs").empty());

    const std::int64_t mb = 1024 * 1024;
    const auto running = add(JobType::transfer, JobState::inProgress, false, 8 * mb, 20 * mb);
    // These fields are set on the table's own jobs after add() has announced them, so the cards
    // learn of them only through the full refresh before the picture.
    running->jobName = "/Users/a/Documents/quarterly-report-2026.pdf";
    running->hasProgress = true;
    running->fileNum = 3;
    running->entryCount = 10;
    running->speed = 1.5 * 1024 * 1024;
    const auto paused = add(JobType::transfer, JobState::paused, true, 3 * mb, 12 * mb);
    paused->jobName = "C:\\Users\\peer\\Pictures\\holiday.zip";
    paused->fileNum = 1;
    paused->entryCount = 4;
    const auto done = add(JobType::transfer, JobState::done, false, 2048, 2048);
    done->jobName = "/Users/a/notes.txt";
    done->entryCount = 1;
    jobs().jobTable.refresh();
    settle();
    // The lists lay their rows out in a zero timer of Qt's own.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui::testing::screenshot(*window(), "ft_window_jobs").empty());
}

// The peer offers five files; the question appears over the tab.
TEST_F(FtWindowScreenshots, TheOfferDialogForFiveFiles)
{
    const auto root = page(0)->ffi();
    // Clears the loading box first, so that the offer is the only dialog over the tab.
    root->dialogManager().dismissAll();
    showFolders();
    SessionFileDrop drop(root);
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const char* name : {"quarterly-report-2026.pdf", "budget.ods", "holiday.zip", "todo.md", "photo.jpg"}) {
        files.push_back({{"name", name}, {"path", std::string("/home/peer/") + name}, {"size", 48'213}});
    }
    // The offer comes in as JSON text with the session's id, which has to lead to the dialog of
    // this very tab.
    SessionFileDrop::onOffer(instance(), root->sessionId, files.dump());
    settle();
    QCoreApplication::processEvents();
    ASSERT_NE(window()->findChild<QWidget*>(SessionFileDrop::kOfferDialogName), nullptr);
    EXPECT_FALSE(ui::testing::screenshot(*window(), "ft_offer_dialog").empty());
}

} // namespace
} // namespace ui::ft
