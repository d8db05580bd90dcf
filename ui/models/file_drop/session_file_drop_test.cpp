// Files dropped onto a session and files its peer offers, through the real session root's stream
// against the stand-in core, and the controlled side's choice of a drop folder. HOME is a
// temporary folder whose Downloads folder is named as xdg-user-dirs names it.

#include "session_file_drop.h"

#include <app_harness.h>
#include <ffi.h>
#include <file_revealer.h>
#include <scripted_file_picker.h>
#include <testing/session_events_fixture.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <unistd.h>

namespace ui {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// HOME (and no XDG_CONFIG_HOME) for one test, restored after it.
class TemporaryHome
{
public:
    TemporaryHome()
        : m_oldHome(env("HOME"))
        , m_oldConfig(env("XDG_CONFIG_HOME"))
    {
        // The process id keeps parallel test runs apart, and the object's address keeps apart two
        // homes alive in one process.
        path = fs::temp_directory_path() / ("varno_file_drop_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::remove_all(path);
        fs::create_directories(path);
        ::setenv("HOME", path.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ~TemporaryHome()
    {
        // The variables are put back before the folder goes, so HOME does not name a removed
        // folder. The removal takes an error code because a destructor must not throw.
        restore("HOME", m_oldHome);
        restore("XDG_CONFIG_HOME", m_oldConfig);
        std::error_code ec;
        fs::remove_all(path, ec);
    }

    fs::path path;

private:
    // An unset variable is kept distinct from an empty one, so that restore() can unset it again
    // instead of leaving it empty.
    static std::optional<std::string> env(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    std::optional<std::string> m_oldHome;
    std::optional<std::string> m_oldConfig;
};

void writeFile(const fs::path& path, std::string_view content = "12345")
{
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the full length is on disk
    // when a test goes on to drop the file.
    std::ofstream(path) << content;
}

// The Downloads folder named by xdg-user-dirs-update, as a user's desktop session writes it.
fs::path nameDownloads(const fs::path& home, const std::string& folder)
{
    const fs::path downloads = home / folder;
    fs::create_directories(downloads);
    // HOME is given to the tool explicitly, and the quotes keep a path with spaces in one piece.
    // With XDG_CONFIG_HOME unset by TemporaryHome, the setting lands under the temporary home and
    // not in the real user's configuration.
    const std::string command =
        "HOME='" + home.string() + "' xdg-user-dirs-update --set DOWNLOAD '" + downloads.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xdg-user-dirs-update (xdg-user-dirs) is missing";
    return downloads;
}

// The order of the bases matters: TemporaryHome is built first and destroyed last, so the session
// fixture lives entirely under the temporary HOME.
class DropFixture : public TemporaryHome, public testing::SessionEventsFixture
{
public:
    DropFixture()
    {
        // Replaces the real file revealer by one that records its commands, so pressing the
        // toast's action opens nothing on the machine running the tests.
        setFileRevealer(*instance, revealer);
        drop = std::make_unique<SessionFileDrop>(root);
    }
    ~DropFixture() { drop.reset(); }

    ft::JobController& jobs() { return root->fileModel.jobController; }
    std::vector<std::int32_t> jobIds()
    {
        std::vector<std::int32_t> ids;
        // Ids come in row order. Tests rely on new jobs being at the end when they use back() or a
        // fixed index.
        for (const auto& job : jobs().jobTable.rows()) {
            ids.push_back(job->id);
        }
        return ids;
    }
    // Ends a job the way the core does, by an event on the session's stream, so that the job
    // table's own signals drive the watch. The id travels as text.
    void endJob(std::int32_t id, bool failed = false)
    {
        if (failed) {
            post({{"name", "job_error"}, {"id", std::to_string(id)}, {"err", "disk full"}, {"file_num", "0"}});
        } else {
            post({{"name", "job_done"}, {"id", std::to_string(id)}, {"file_num", "0"}});
        }
    }
    // The texts of the toasts on screen, the action toasts' messages too.
    std::vector<std::string> toasts() const
    {
        std::vector<std::string> texts;
        for (const char* name : {"toast", "actionToastMessage"}) {
            for (auto* label : instance->window()->findChildren<QLabel*>(name)) {
                texts.push_back(label->text().toStdString());
            }
        }
        return texts;
    }
    QWidget* offerDialog() const { return instance->window()->findChild<QWidget*>(SessionFileDrop::kOfferDialogName); }
    std::vector<std::string> offerTexts() const
    {
        std::vector<std::string> texts;
        // Needs an open dialog, as the result of offerDialog() is used without a null check.
        // Labels without text are left out, so the expected lists hold only what a user can read.
        for (auto* label : offerDialog()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                texts.push_back(label->text().toStdString());
            }
        }
        return texts;
    }
    void press(QWidget* in, const QString& text)
    {
        for (auto* button : in->findChildren<QPushButton*>()) {
            if (button->text() == text) {
                button->click();
                // Lets the queued work finish before returning: the dialog closes and the waiting
                // offer() continues, so a test can look at jobs and calls right after a press.
                run();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // The list travels as JSON text inside the event, not as a nested array, which is why it is
    // dumped first.
    void offer(const Json& files) { post({{"name", "file_offer"}, {"files", files.dump()}}); }
    void target(const std::string& dir) { post({{"name", "file_drop_target"}, {"dir", dir}}); }

    std::shared_ptr<RecordingFileRevealer> revealer = std::make_shared<RecordingFileRevealer>();
    std::unique_ptr<SessionFileDrop> drop;
};

// The size is a JSON value rather than a number, so a caller can also offer a size of another
// type.
Json offered(const std::string& name, const Json& size = 5)
{
    return {{"name", name}, {"path", "/home/peer/" + name}, {"is_dir", false}, {"size", size}};
}

TEST(SessionFileDrop, NoFolderOrNoDropCopiesNothing)
{
    DropFixture f;
    // With nothing pending, sendToTarget returns before it looks at the folder, so not even a
    // failure toast appears.
    f.target("/Users/demo");
    EXPECT_TRUE(f.toasts().empty()) << "a target without a drop";
    EXPECT_TRUE(f.callsOf("sessionSendFiles").empty());

    const auto a = f.path / "a.txt", b = f.path / "b.txt", c = f.path / "c.txt";
    for (const auto& p : {a, b, c}) {
        writeFile(p);
    }
    f.drop->drop({a, b, c});
    f.run();
    EXPECT_EQ(f.callsOf("sessionRequestFileDropTarget"),
              std::vector<std::string>{"sessionRequestFileDropTarget(" + f.session() + ", [a.txt, b.txt, c.txt])"});
    EXPECT_EQ(f.toasts(), std::vector<std::string>{"Choose a folder on the remote PC"});
    // The paths must survive until the peer answers; the request carried only their names.
    EXPECT_EQ(f.drop->pending().size(), 3u);

    // Moves the clock on until the earlier toast is gone, so that the next list of toasts holds
    // only the new one. The later tests advance for the same reason.
    f.advance(3000);
    f.target("");
    EXPECT_EQ(f.toasts(), std::vector<std::string>{"The files were not copied"});
    EXPECT_TRUE(f.jobIds().empty());
    // A refusal uses up the drop as well, so a late second answer could not send these files.
    EXPECT_TRUE(f.drop->pending().empty());
}

TEST(SessionFileDrop, ADropIsSentIntoTheTargetAndReportedWhenItsJobsEnd)
{
    DropFixture f;
    // Set before the target arrives, because sendToTarget reads the platform at that moment to
    // choose the separator for the joined paths.
    f.root->ffiModel.pi().platform = "Windows";
    const auto file = f.path / "notes.txt";
    // Seven bytes, which the job's total size must show below.
    writeFile(file, "1234567");
    fs::create_directories(f.path / "photos" / "empty");
    // Covers two cases at once: the link must be followed to be seen as a folder, and the trailing
    // slash it is dropped with must not make its name empty.
    fs::create_directory_symlink(f.path / "photos", f.path / "photos-link");

    // A second drop before the target replaces the first: its files are never sent.
    f.drop->drop({(f.path / "never-sent.txt").string()});
    f.drop->drop({file.string(), (f.path / "photos-link/").string()});
    f.target("C:\\Users\\bob\\Desktop");
    const auto ids = f.jobIds();
    ASSERT_EQ(ids.size(), 2u);
    const auto rows = f.jobs().jobTable.rows();
    EXPECT_EQ(rows[0]->jobName, file.string());
    EXPECT_EQ(rows[0]->totalSize, 7);
    EXPECT_EQ(rows[1]->totalSize, 0) << "a folder (the link followed)";
    EXPECT_FALSE(rows[0]->isRemote);
    // Both jobs of one drop have to share a conflict batch, so equal batch ids are compared rather
    // than a fixed number.
    EXPECT_TRUE(f.jobs().hasTransferConflictJob(ids[0]) &&
                f.jobs().transferConflictBatchId(ids[0]) == f.jobs().transferConflictBatchId(ids[1]));
    const std::string session = f.session();
    // The source path keeps its trailing slash, while the target uses the stripped name
    // "photos-link". The last argument is the folder flag: false for the file, true for the link.
    EXPECT_EQ(f.callsOf("sessionSendFiles"),
              (std::vector<std::string>{
                  "sessionSendFiles(" + session + ", " + std::to_string(ids[0]) + ", " + file.string() +
                      ", C:\\Users\\bob\\Desktop\\notes.txt, 0, false, false, false)",
                  "sessionSendFiles(" + session + ", " + std::to_string(ids[1]) + ", " + f.path.string() +
                      "/photos-link/, C:\\Users\\bob\\Desktop\\photos-link, 0, false, false, true)"}));

    f.advance(3000);
    f.endJob(ids[0]);
    EXPECT_TRUE(f.toasts().empty()) << "one job still runs";
    // The last job to end triggers the report. It counts one error among two jobs, whatever order
    // they ended in.
    f.endJob(ids[1], true);
    EXPECT_EQ(f.toasts(), std::vector<std::string>{"1 of 2 files were not copied"});
    EXPECT_FALSE(f.drop->watching());

    f.advance(3000);
    // A finished watch must not block the next drop. The earlier jobs are still in the table, so
    // the new one is taken with back().
    f.drop->drop({file.string()});
    f.target("C:\\Users\\bob");
    f.advance(3000);
    f.endJob(f.jobIds().back());
    EXPECT_EQ(f.toasts(), std::vector<std::string>{"Copied to C:\\Users\\bob"});
}

TEST(SessionFileDrop, ADropReadsEveryPathBeforeAnythingIsSent)
{
    DropFixture f;
    const auto file = f.path / "a.txt";
    writeFile(file);
    fs::create_symlink(f.path / "gone", f.path / "dangling");
    // The readable file comes first on purpose: sending while still reading would already have
    // made a job for it when the dangling link fails.
    f.drop->drop({file.string(), (f.path / "dangling").string()});
    f.advance(3000);
    f.target("/Users/bob");
    EXPECT_EQ(f.toasts(), std::vector<std::string>{"The files were not copied"});
    EXPECT_TRUE(f.jobIds().empty());
    EXPECT_TRUE(f.callsOf("sessionSendFiles").empty());
}

TEST(SessionFileDrop, OffersKeepOnlyNamesThatStayInDownloads)
{
    DropFixture f;
    // Each element fails for a reason of its own, the last one because 5 is not an object. With
    // nothing kept, no dialog may open and no sound may play.
    f.offer(Json::array({offered(".."), offered("a/b"), offered(""), offered("."), offered("c\\d"), 5}));
    f.offer(Json::object());
    f.post({{"name", "file_offer"}, {"files", "not json"}});
    EXPECT_EQ(f.offerDialog(), nullptr);
    EXPECT_TRUE(f.callsOf("mainPlaySound").empty());

    // A NUL inside a name: JSON carries it, the name is refused.
    f.post({{"name", "file_offer"}, {"files", R"([{"name": "a\u0000b"}])"}});
    EXPECT_EQ(f.offerDialog(), nullptr);

    // Decoded directly, without a dialog. A size of 12.9 is cut to 12, -4 becomes 0 and the text
    // "12" is no number, so it gives 0. Both 1.5e300 and 18446744073709551615 exceed the signed
    // range and stop at INT64_MAX. The name 7 is kept as text, and an object in place of a list
    // keeps nothing.
    const struct
    {
        std::string text;
        std::vector<OfferedFile> kept;
    } cases[] = {
        {R"([{"name": "a.txt"}])", {{"a.txt", "", false, 0}}},
        {R"([{"name": "a", "path": "/p/a", "is_dir": true, "size": 12.9}])", {{"a", "/p/a", true, 12}}},
        {R"([{"name": "a", "size": -4}, {"name": 7, "size": 1.5e300}, {"name": "b", "size": "12"}])",
         {{"a", "", false, 0}, {"7", "", false, INT64_MAX}, {"b", "", false, 0}}},
        {R"([{"name": "big", "size": 18446744073709551615}])", {{"big", "", false, INT64_MAX}}},
        {R"({"name": "a"})", {}},
    };
    for (const auto& c : cases) {
        const auto kept = decodeFileOffer(c.text);
        ASSERT_EQ(kept.size(), c.kept.size()) << c.text;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].name, c.kept[i].name) << c.text;
            EXPECT_EQ(kept[i].path, c.kept[i].path) << c.text;
            EXPECT_EQ(kept[i].isDir, c.kept[i].isDir) << c.text;
            EXPECT_EQ(kept[i].size, c.kept[i].size) << c.text;
        }
    }
}

TEST(SessionFileDrop, AnOfferAsksOnceWithTheFirstThreeNames)
{
    DropFixture f;
    // Five files are one more than needed for the shortened form: three names are shown and 5 - 3
    // = 2 are counted.
    f.offer(Json::array({offered("a.txt"), offered("b.txt"), offered("c.txt"), offered("d.txt"), offered("e.txt")}));
    ASSERT_NE(f.offerDialog(), nullptr);
    EXPECT_EQ(f.callsOf("mainPlaySound"), std::vector<std::string>{"mainPlaySound(message)"});
    EXPECT_EQ(f.offerTexts(), (std::vector<std::string>{
                                  "Accept {5} files",
                                  "Save a.txt, b.txt, c.txt and {2} more in your Downloads folder?",
                              }));
    EXPECT_LE(f.offerDialog()->sizeHint().width(), SessionFileDrop::kOfferDialogMaxWidth + 100);
    f.press(f.offerDialog(), "Dismiss");
    EXPECT_EQ(f.offerDialog(), nullptr);
    // Dismissing must leave no trace, since jobs are added only after the answer.
    EXPECT_TRUE(f.jobIds().empty()) << "dismissed";

    f.offer(Json::array({offered("<b>one<i>.txt")}));
    EXPECT_EQ(f.offerTexts(),
              (std::vector<std::string>{"Accept the file", "Save <b>one<i>.txt in your Downloads folder?"}));
    // Comparing the texts is not enough, because a label returns its source text even when it
    // displays it as markup. The format has to be checked on every label.
    for (auto* label : f.offerDialog()->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST(SessionFileDrop, AcceptedFilesGoToDownloadsUnderFreeNamesAndCanBeRevealed)
{
    DropFixture f;
    const auto downloads = nameDownloads(f.path, "Incoming");
    EXPECT_EQ(downloadsFolder(), downloads.string());
    // With "report.pdf" and "report (2).pdf" on disk, the offered report must become "report
    // (3).pdf". The second "photo.jpg" is renamed only because of the first one in the same offer.
    writeFile(downloads / "report.pdf");
    writeFile(downloads / "report (2).pdf");

    f.offer(Json::array({offered("report.pdf"), offered("photo.jpg"), offered("photo.jpg")}));
    f.press(f.offerDialog(), "Accept");
    const auto ids = f.jobIds();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_TRUE(f.jobs().jobTable.rows()[0]->isRemote);
    // Offers get free names in advance, so they are not registered for conflicts as drops are.
    EXPECT_FALSE(f.jobs().hasTransferConflictJob(ids[0])) << "an offer has no conflict batch";
    const std::string session = f.session();
    const std::string d = downloads.string();
    EXPECT_EQ(
        f.callsOf("sessionSendFiles"),
        (std::vector<std::string>{"sessionSendFiles(" + session + ", " + std::to_string(ids[0]) +
                                      ", /home/peer/report.pdf, " + d + "/report (3).pdf, 0, false, true, false)",
                                  "sessionSendFiles(" + session + ", " + std::to_string(ids[1]) +
                                      ", /home/peer/photo.jpg, " + d + "/photo.jpg, 0, false, true, false)",
                                  "sessionSendFiles(" + session + ", " + std::to_string(ids[2]) +
                                      ", /home/peer/photo.jpg, " + d + "/photo (2).jpg, 0, false, true, false)"}));
    // No report may come before the third job has ended; until then each run of the check finds
    // one still unfinished.
    for (const auto id : ids) {
        f.endJob(id);
    }
    EXPECT_EQ(f.toasts(), std::vector<std::string>{"Received 3"});
    f.press(f.instance->window()->findChild<QWidget*>("actionToast"), "Show in Finder");
    // Several files open the folder as a whole; a single one, further down, is selected in it with
    // "-R".
    EXPECT_EQ(f.revealer->commands, (std::vector<std::vector<std::string>>{{"open", d}}));

    // One file is selected in its folder; a failed job reports the counts instead.
    f.offer(Json::array({offered("single.txt")}));
    f.press(f.offerDialog(), "Accept");
    f.endJob(f.jobIds().back());
    f.press(f.instance->window()->findChild<QWidget*>("actionToast"), "Show in Finder");
    EXPECT_EQ(f.revealer->commands.back(), (std::vector<std::string>{"open", "-R", d + "/single.txt"}));
    f.offer(Json::array({offered("x.txt"), offered("y.txt")}));
    f.press(f.offerDialog(), "Accept");
    f.advance(3000);
    // Three jobs of the first offer and one of the second take the indexes 0 to 3, so "x.txt" is
    // at 4 and "y.txt" at 5.
    f.endJob(f.jobIds()[4], true);
    f.endJob(f.jobIds()[5]);
    EXPECT_EQ(f.toasts(), std::vector<std::string>{"1 of 2 files were not received"});
}

TEST(SessionFileDrop, DownloadsFallsBackToTheHomeFolder)
{
    TemporaryHome home;
    // No user directory has been configured in this home, and the Downloads folder does not exist
    // yet; the path is still expected.
    EXPECT_EQ(downloadsFolder(), (home.path / "Downloads").string());
    std::set<std::string> taken;
    fs::create_directories(home.path / "Downloads" / "archive.tar.gz");
    // The link's goal is missing. A check that followed links would call the name free, and the
    // received file would then be written through the link.
    fs::create_symlink(home.path / "gone", home.path / "Downloads" / ".bashrc");
    const auto dir = (home.path / "Downloads").string();
    EXPECT_EQ(uniqueTarget(dir, "archive.tar.gz", taken), dir + "/archive.tar (2).gz") << "a folder is taken";
    EXPECT_EQ(uniqueTarget(dir, ".bashrc", taken), dir + "/.bashrc (2)") << "a dangling link is taken";
    // Only the two returned paths are recorded. The names found occupied on disk are not added to
    // the set.
    EXPECT_EQ(taken.size(), 2u);
}

TEST(SessionFileDrop, DisposeEndsTheWatchAndOtherSessionsAndWindowsAreIgnored)
{
    DropFixture f;
    const auto file = f.path / "a.txt";
    writeFile(file);
    f.drop->drop({file.string()});
    f.target("/Users/bob");
    ASSERT_TRUE(f.drop->watching());
    f.advance(3000);
    // Disposed while the job still runs, so that the job's end below would bring a toast if any
    // connection were left.
    f.drop->dispose();
    EXPECT_FALSE(f.drop->watching());
    f.endJob(f.jobIds().front());
    EXPECT_TRUE(f.toasts().empty()) << "the report of a disposed drop is never shown";
    f.offer(Json::array({offered("a.txt")}));
    EXPECT_EQ(f.offerDialog(), nullptr) << "a disposed drop left the registry";

    // The same session's events in another window reach nothing of this one.
    f.drop = std::make_unique<SessionFileDrop>(f.root);
    // This window shares the host and the scheduler but has a registry of its own. The same
    // session id finds nothing there, although an instance is registered for it in the first
    // window.
    UiInstance other(f.host, f.scheduler);
    SessionFileDrop::onOffer(other, f.root->sessionId, Json::array({offered("a.txt")}).dump());
    f.run();
    EXPECT_EQ(f.offerDialog(), nullptr);
    EXPECT_TRUE(f.callsOf("mainPlaySound").empty());
}

class DropFolderOnHost : public ::testing::Test
{
protected:
    DropFolderOnHost()
    {
        fixture.init("cm");
        // Puts the scripted picker where filePicker() looks it up, so no native dialog opens.
        fixture.instance->registry().put<FilePicker>("", picker, true);
    }
    void choose(const Json& evt)
    {
        tasks.spawn(chooseDropFolderOnHost(*fixture.instance, evt));
        // The choice is a coroutine that waits for the picker, so the scheduler has to run before
        // its answer can be checked.
        fixture.scheduler->runUntilIdle();
    }

    // Declared before the fixture, so HOME is already temporary when the fixture is built and is
    // restored only after it is gone.
    TemporaryHome home;
    testing::InstanceFixture fixture;
    std::shared_ptr<testing::ScriptedFilePicker> picker = std::make_shared<testing::ScriptedFilePicker>();
    TaskSet tasks;
};

TEST_F(DropFolderOnHost, TheTitleNamesTheFilesAndTheChoiceGoesBack)
{
    picker->script(QStringList{"/Users/me/Inbox"});
    choose({{"id", 7}, {"names", {"report.pdf"}}});
    picker->script(std::nullopt);
    // The id is text here and a number in the first event; both forms must be read. The script of
    // none stands for a cancelled picker.
    choose({{"id", "8"}, {"names", {"a", "b", "c"}}});
    // Malformed: id 0 and no names.
    choose({{"id", "x"}, {"names", "a"}});
    ASSERT_EQ(picker->calls.size(), 3u);
    EXPECT_EQ(picker->calls[0].title, "Where to save report.pdf?");
    // The picker starts in the Desktop folder under HOME, even though the test never creates that
    // folder.
    EXPECT_EQ(picker->calls[0].argument.toStdString(), (home.path / "Desktop").string());
    EXPECT_EQ(picker->calls[1].title, "Where to save {3} files?");
    EXPECT_EQ(picker->calls[2].title, "Where to save {0} files?");
    std::vector<std::string> answers;
    // The core records other calls too, so only the answers are picked out before comparing.
    for (const auto& call : fixture.core.calls()) {
        if (call.starts_with("cmDropFolderChosen(")) {
            answers.push_back(call);
        }
    }
    // Three requests give three answers, in order. The cancelled and the malformed one return an
    // empty folder instead of staying silent.
    EXPECT_EQ(answers, (std::vector<std::string>{"cmDropFolderChosen(7, /Users/me/Inbox)", "cmDropFolderChosen(8, )",
                                                 "cmDropFolderChosen(0, )"}));
}

} // namespace
} // namespace ui
