/*
 * Runs the local and remote panes against a scripted core and checks the calls they make, the
 * dialogs they raise and the state they end in. The base fixture answers folder requests from a
 * map, and the derived one adds recursive listings and job results for removals. Tests start a
 * pane's coroutine, then settle pending work or advance the clock, and only then look at the
 * recorded calls. Calls are compared as text, so the order and form of their arguments are part of
 * the expectations.
 */
#include "file_controller.h"

#include "ft_test_root.h"

#include <control.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace ui::ft {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;
using standin_core::RecordedCall;
using testing::fileDirEvent;
using testing::listingJson;
using testing::TestEntry;

// The peer as the remote pane sees it: listings by path answered inside the send, a path it does
// not have answered with a job error; paths in `held` are answered by the test.
class FtPane : public ::testing::Test
{
protected:
    // The answer function captures the fixture, so a test may change peerDirs, held or peerHome
    // after construction and the next request sees it.
    explicit FtPane(std::string platform = "Linux", std::string version = "1.4.0")
        : root(std::move(platform), std::move(version))
    {
        auto& model = *root.model;
        standin_core::setAnswerFunction("wire_session_read_remote_dir", [this, &model](const RecordedCall& call) {
            const auto path = call.arguments.at(1).bytes;
            // A held path gets no listing and no error, so the open stays suspended until the test
            // delivers the listing itself.
            if (held.contains(path)) {
                return Answer::value(CoreValue::null());
            }
            const auto served = peerDirs.find(path);
            if (served == peerDirs.end()) {
                model.handleJobError({{"id", "0"}, {"err", "No such directory: " + path}});
            } else {
                // A request without a path is answered with peerHome as the listing's path, the
                // way a peer reports its home.
                model.receiveFileDir(
                    fileDirEvent(listingJson(served->first == "" ? peerHome : path, served->second), false));
            }
            return Answer::value(CoreValue::null());
        });
    }

    FileController& remote() { return root.model->remoteController; }
    FileController& local() { return root.model->localController; }
    // Reduces recorded calls to what follows the session id. The closing parenthesis stays, so a
    // read of "/a" appears as "/a, false)" and one without a path as ", false)".
    std::vector<std::string> remoteReads() const
    {
        std::vector<std::string> out;
        for (const auto& call : root.callsOf("sessionReadRemoteDir")) {
            out.push_back(call.substr(call.find(", ") + 2));
        }
        return out;
    }
    void open(FileController& pane, std::string path)
    {
        // The pane and path are coroutine parameters, not captures, because the lambda object is
        // gone once the call has been made.
        root.spawn([](FileController& pane, std::string path) -> Task<void> {
            co_await pane.openDirectory(std::move(path));
        }(pane, std::move(path)));
        root.settle();
    }
    // Switches just the pane's path rules. The peer's platform in the session stays as
    // constructed, so a test that runs onReady would overwrite this flag.
    void makeWindows()
    {
        auto options = remote().options.get();
        options.isWindows = true;
        remote().options.set(options);
    }

    testing::FtTestRoot root;
    ui::testing::LogCapture logs;
    // In these lists the second value is the entry kind: the tests treat 1 as a folder, 3 as a
    // drive and 4 as a file. A third value, where given, is the size.
    std::map<std::string, std::vector<TestEntry>> peerDirs = {
        {"/", {{"a", 1}}}, {"/a", {{"b", 1}}}, {"/a/b", {{"c", 1}}}, {"/a/b/c", {}}};
    std::string peerHome = "/home/peer";
    std::set<std::string> held;
};

using FtPaneNavigation = FtPane;

TEST_F(FtPaneNavigation, WindowsPathsDrivesAndThePosixRoot)
{
    makeWindows();
    peerDirs = {{"C:\\", {{"Users", 1}}}, {"C:\\Users", {}}, {"/", {{"C:", 3}, {"D:", 3}}}};
    // The leading slash is dropped and a backslash added, so the peer is asked for "C:\" and not
    // for "/C:".
    open(remote(), "/C:");
    EXPECT_EQ(remote().directory.get()->path, "C:\\");
    EXPECT_EQ(remote().directory.get()->entries[0]->path, "C:\\Users");
    open(remote(), "C:\\Users");
    // The first step leads from "C:\Users" to "C:\". That root is its own parent, so the second
    // step opens "/", where the peer lists its two drives.
    open(remote(), "..");
    open(remote(), "..");
    EXPECT_EQ(remoteReads(),
              (std::vector<std::string>{"C:\\, false)", "C:\\Users, false)", "C:\\, false)", "/, false)"}));
    EXPECT_EQ(remote().directory.get()->path, "/");
    EXPECT_EQ(remote().directory.get()->entries.size(), 2u);

    // The parent of the POSIX root is the root, so going up lists "/" again and stays there.
    open(local(), "/");
    open(local(), "..");
    EXPECT_EQ(root.callsOf("sessionReadLocalDirSync").back(),
              "sessionReadLocalDirSync(" + root.sessionText() + ", /, false)");
    EXPECT_EQ(local().directory.get()->path, "/");
}

// Checks what gets recorded and how back steps use it up.
TEST_F(FtPaneNavigation, HistoryAndBack)
{
    open(remote(), "/a");
    open(remote(), "/a/b");
    open(remote(), "/a/b/c");
    // A refresh adds nothing to the history, whereas the next line opens the folder already shown
    // and does record it, which leaves "/a/b/c" as the newest entry.
    open(remote(), ".");
    open(remote(), "/a/b/c");
    EXPECT_EQ(remote().history.get(), (std::vector<std::string>{"", "/a", "/a/b", "/a/b/c"}));
    // The newest entry equals the folder shown and is skipped, so a single step back lands on
    // "/a/b" and uses up two entries.
    remote().goBack();
    root.settle();
    EXPECT_EQ(remote().directory.get()->path, "/a/b");
    remote().goBack();
    root.settle();
    EXPECT_EQ(remote().directory.get()->path, "/a");
    // The last entry is the empty path from before the first open. It is consumed without opening
    // anything, so the pane stays at "/a" with no history left.
    remote().goBack();
    root.settle();
    EXPECT_EQ(remote().directory.get()->path, "/a");
    EXPECT_TRUE(remote().history.empty());
}

TEST_F(FtPaneNavigation, TheNewestOpenWins)
{
    held = {"/slow"};
    // This open takes generation 1 and stays pending; the open of "/a" takes generation 2 and
    // finishes first.
    open(remote(), "/slow");
    open(remote(), "/a");
    EXPECT_EQ(remote().directory.get()->path, "/a");
    // The late listing reaches an open whose generation is outdated, so it is dropped.
    root.model->receiveFileDir(fileDirEvent(listingJson("/slow", {{"late", 4}}), false));
    root.settle();
    EXPECT_EQ(remote().directory.get()->path, "/a");
    // Being overtaken is not a failure and must not be logged as one.
    EXPECT_EQ(logs.countPrefix("Failed to openDirectory"), 0u);
}

TEST_F(FtPaneNavigation, OnReadyTriesTheStoredFolderThenTheHomeThenOnceMore)
{
    root.fixture.core.setOption("session," + root.sessionText(), "remote_dir", "/gone");
    root.fixture.core.setOption("session," + root.sessionText(), "remote_show_hidden", "Y");
    // Gives the peer a home folder, so the request without a path succeeds after the stored folder
    // has failed.
    peerDirs[""] = {{"docs", 1}};
    root.spawn(remote().onReady());
    // Advances exactly kReadyWaitMs, after which the first pass runs.
    root.advance(100);
    // The pane shows no folder yet, so the first candidate is the stored one, followed by the
    // home. Both reads carry true because the stored "Y" is applied before the first open.
    EXPECT_EQ(remoteReads(), (std::vector<std::string>{"/gone, true)", ", true)"}));
    EXPECT_EQ(remote().directory.get()->path, "/home/peer");
    // The home was not configured: initDirAndHome took it from the path of the reply.
    EXPECT_EQ(remote().homePath(), "/home/peer");
    EXPECT_TRUE(remote().options.get().showHidden);
    EXPECT_EQ(logs.countPrefix("Failed to openDirectory /gone: No such directory"), 1u);
    // Passes the retry wait. The first pass succeeded, so no further reads may follow.
    root.advance(1000);
    EXPECT_EQ(remoteReads().size(), 2u);
}

// Neither the stored folder nor a home is served here, so both candidates fail in the first pass.
TEST_F(FtPaneNavigation, OnReadyRetriesOnceAfterASecondWhenNothingOpens)
{
    root.fixture.core.setOption("session," + root.sessionText(), "remote_dir", "/gone");
    root.spawn(remote().onReady());
    root.advance(100);
    EXPECT_EQ(remoteReads().size(), 2u);
    // One millisecond short of kRetryWaitMs, the count must not have moved; the next step
    // completes the second and starts the retry.
    root.advance(999);
    EXPECT_EQ(remoteReads().size(), 2u);
    root.advance(1);
    // The second pass repeats the same two candidates in the same order.
    EXPECT_EQ(remoteReads(), (std::vector<std::string>{"/gone, false)", ", false)", "/gone, false)", ", false)"}));
    // There is one retry and no loop, so the count stays at 4 however long the test waits.
    root.advance(5000);
    EXPECT_EQ(remoteReads().size(), 4u);
}

// Follows a whole session: the local home comes from the core, and closing writes both panes'
// folders and flags.
TEST_F(FtPaneNavigation, TheLocalPaneStartsAtTheHomeAndClosingStoresThePeerOptions)
{
    root.spawn(local().onReady());
    root.advance(100);
    EXPECT_EQ(local().homePath(), "/Users/demo");
    EXPECT_EQ(local().directory.get()->path, "/Users/demo");
    EXPECT_EQ(local().directory.get()->entries.front()->name, "Desktop");

    open(remote(), "/a");
    // Changes the remote flag alone, so the stored values of the two panes differ.
    remote().toggleShowHidden();
    root.settle();
    root.spawn(root.model->close());
    root.settle();
    const auto sid = root.sessionText();
    // The local pane is stored before the remote one, and in each the folder comes before the
    // hidden flag. The flag is written as an empty value when off and as "Y" when on.
    EXPECT_EQ(root.callsOf("sessionPeerOption"),
              (std::vector<std::string>{"sessionPeerOption(" + sid + ", local_dir, /Users/demo)",
                                        "sessionPeerOption(" + sid + ", local_show_hidden, )",
                                        "sessionPeerOption(" + sid + ", remote_dir, /a)",
                                        "sessionPeerOption(" + sid + ", remote_show_hidden, Y)"}));
    // The reset comes after the store: the recorded call above still holds "/a" although the pane
    // is now empty.
    EXPECT_TRUE(remote().directory.get()->path.empty());
    EXPECT_FALSE(remote().options.get().showHidden);
    EXPECT_EQ(root.dialogs.dismissals, 1);
}

TEST_F(FtPaneNavigation, SortingAndTheRefreshAfterIt)
{
    // The files have sizes 1 and 9, so the two sort directions give visibly different orders; the
    // folder stays in front in both.
    peerDirs["/s"] = {{"small", 4, 1}, {"big", 4, 9}, {"dir", 1}};
    open(remote(), "/s");
    // Sorts the shown listing in place with no new read. In this direction the size of 1 comes
    // before the size of 9.
    remote().changeSortStyle(SortBy::size, false);
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : remote().directory.get()->entries) {
            out.push_back(e->name);
        }
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"dir", "small", "big"}));
    // A refresh formats the new listing with the sort key but without the direction, so the files
    // return to the key's default order while sortAscending keeps its value.
    open(remote(), ".");
    EXPECT_EQ(names(), (std::vector<std::string>{"dir", "big", "small"}));
    EXPECT_FALSE(remote().sortAscending);
}

// Adds what removals need: a recursive listing answered inside the request, ready-made entries,
// and a way to report finished files.
class FtPaneActions : public FtPane
{
protected:
    explicit FtPaneActions(std::string version = "1.4.0")
        : FtPane("Linux", std::move(version))
    {
        auto& model = *root.model;
        // Trees for removals: a file_dir with the job's id, listing `tree`.
        standin_core::setAnswerFunction("wire_session_read_dir_to_remove_recursive",
                                        [this, &model](const RecordedCall& call) {
                                            // The reply must carry the id of the request, which
                                            // tells the tree apart from an ordinary folder
                                            // listing.
                                            const auto id = call.arguments.at(1).integer;
                                            // The listing is sent without its own path, so the
                                            // pane has to fill in the folder's path before it can
                                            // build the paths of the files.
                                            model.receiveFileDir(fileDirEvent(listingJson("", tree, id), true));
                                            return Answer::value(CoreValue::null());
                                        });
    }
    // Builds an entry without reading a folder; "d" in the default folder gets the path "/w/d".
    EntryPtr entry(std::string name, int kind, std::string dir = "/w")
    {
        auto e = std::make_shared<Entry>();
        e->name = name;
        e->entryKind = kind;
        e->path = dir + "/" + name;
        return e;
    }
    // Selects the entries and runs the removal up to its first question or its end. The pane takes
    // a copy of the selection, so it may change afterwards.
    void remove(FileController& pane, std::vector<EntryPtr> entries)
    {
        pane.selectedItems().selectAll(entries);
        root.spawn(pane.removeAction(pane.selectedItems()));
        root.settle();
    }
    // The core finished removing one file of the job.
    void removed(std::int32_t jobId, int fileNum)
    {
        // Event values are text. The number must be the file's index within the job, because the
        // pane compares it with the last index to decide when to remove the empty folders.
        root.model->jobController.jobDone({{"id", std::to_string(jobId)}, {"file_num", std::to_string(fileNum)}});
        root.settle();
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> out;
        for (const auto& q : root.dialogs.asked) {
            out.push_back(q->request.title);
        }
        return out;
    }
    // The newest row belongs to the entry being asked about, since a job is added before its first
    // question.
    std::int32_t lastJobId() { return root.model->jobController.jobTable.rows().back()->id; }

    // Three files make n equal to 3, so the questions count from 1 to 3 while the file numbers run
    // from 0 to 2.
    std::vector<TestEntry> tree = {{"one", 4, 1}, {"two", 4, 2}, {"three", 4, 3}};
};

class FtPaneActionsOldPeer : public FtPaneActions
{
protected:
    // One step below 1.3.3, the version from which the remote pane creates empty folders itself.
    FtPaneActionsOldPeer()
        : FtPaneActions("1.3.2")
    {}
};

TEST_F(FtPaneActions, SendingFromEitherPaneCreatesTheEmptyFolders)
{
    open(local(), "/w");
    open(remote(), "/a");
    // The canned reply names one empty folder below "/w/d", which has to be recreated below "/a".
    root.fixture.core.answer("sessionReadLocalEmptyDirsRecursiveSync", "[" + listingJson("/w/d/empty", {}) + "]");
    // A folder and a file together: both are sent, but empty folders are looked up for the folder
    // alone.
    local().selectedItems().selectAll({entry("d", 1), entry("f.txt", 4)});
    root.spawn(local().sendFiles(local().selectedItems(), remote().directoryData()));
    root.settle();
    const auto sid = root.sessionText();
    const auto sends = root.callsOf("sessionSendFiles");
    ASSERT_EQ(sends.size(), 2u);
    // The tail reads source, target, 0, the hidden flag, whether the source is the peer, and
    // whether the entry is a folder.
    EXPECT_TRUE(sends[0].ends_with(", /w/d, /a/d, 0, false, false, true)")) << sends[0];
    EXPECT_TRUE(sends[1].ends_with(", /w/f.txt, /a/f.txt, 0, false, false, false)")) << sends[1];
    const auto creates = root.callsOf("sessionCreateDir");
    ASSERT_EQ(creates.size(), 1u);
    // "/w/d/empty" is mapped to "/a/d/empty", and true says that it is made on the peer.
    EXPECT_TRUE(creates[0].ends_with(", /a/d/empty, true)")) << creates[0];
    auto& jobs = root.model->jobController;
    ASSERT_EQ(jobs.jobTable.size(), 2u);
    // Both jobs come from one send, so they share a conflict batch.
    EXPECT_EQ(jobs.transferConflictBatchId(jobs.jobTable.rows()[0]->id), 1);
    EXPECT_EQ(jobs.transferConflictBatchId(jobs.jobTable.rows()[1]->id), 1);

    // From the remote pane the peer lists its empty folders, answered as empty_dirs.
    auto& model = *root.model;
    standin_core::setAnswerFunction("wire_session_read_remote_empty_dirs_recursive_sync",
                                    [&model](const RecordedCall& call) {
                                        const nlohmann::ordered_json value = {
                                            {"path", call.arguments.at(1).bytes},
                                            {"empty_dirs", {nlohmann::ordered_json::parse(listingJson("/a/b/e", {}))}}};
                                        // The list arrives as a separate event and not as the
                                        // return value of the call, as a real peer would answer.
                                        model.receiveEmptyDirs({{"value", value.dump()}, {"is_local", "false"}});
                                        return Answer::value(CoreValue::null());
                                    });
    remote().selectedItems().selectAll({entry("b", 1, "/a")});
    root.spawn(remote().sendFiles(remote().selectedItems(), local().directoryData()));
    root.settle();
    // The opposite direction: "/a/b/e" becomes "/w/b/e", and false places it on this computer.
    EXPECT_TRUE(root.callsOf("sessionCreateDir").back().ends_with(", /w/b/e, false)"));
    // A second send opens a new batch.
    EXPECT_EQ(jobs.transferConflictBatchId(jobs.jobTable.rows()[2]->id), 2);

    // A selection of the other pane is not sent.
    root.spawn(remote().sendFiles(local().selectedItems(), local().directoryData()));
    root.settle();
    // Two sends from the first selection and one from the second; the mismatched selection added
    // none.
    EXPECT_EQ(root.callsOf("sessionSendFiles").size(), 3u);
}

TEST_F(FtPaneActionsOldPeer, AnOldPeerGetsNoEmptyFoldersFromTheRemotePane)
{
    open(local(), "/w");
    open(remote(), "/a");
    remote().selectedItems().selectAll({entry("b", 1, "/a")});
    root.spawn(remote().sendFiles(remote().selectedItems(), local().directoryData()));
    root.settle();
    // The folder itself is still sent; the version check comes after the sends.
    EXPECT_EQ(root.callsOf("sessionSendFiles").size(), 1u);
    // The pane stops before it asks for the empty folders, so not even the read is made.
    EXPECT_TRUE(root.callsOf("sessionReadRemoteEmptyDirsRecursiveSync").empty());

    root.fixture.core.answer("sessionReadLocalEmptyDirsRecursiveSync", "[" + listingJson("/w/d/empty", {}) + "]");
    local().selectedItems().selectAll({entry("d", 1)});
    root.spawn(local().sendFiles(local().selectedItems(), remote().directoryData()));
    root.settle();
    // The check applies to the remote pane alone. Sending from the local pane to the same old peer
    // still creates the folder.
    EXPECT_EQ(root.callsOf("sessionCreateDir").size(), 1u);
}

TEST_F(FtPaneActions, RenameChecksNamesByThePanesRules)
{
    // The Windows rules must be on for ":" and "|" to be refused below.
    makeWindows();
    peerDirs["C:\\w"] = {{"taken", 4}, {"folder", 1}, {"file", 4}};
    open(remote(), "C:\\w");
    const auto entries = remote().directory.get()->entries;
    const auto file =
        *std::find_if(entries.begin(), entries.end(), [](const EntryPtr& e) { return e->name == "file"; });
    const auto folder =
        *std::find_if(entries.begin(), entries.end(), [](const EntryPtr& e) { return e->name == "folder"; });

    root.spawn(remote().renameAction(file, false));
    root.settle();
    ASSERT_EQ(root.dialogs.renames.size(), 1u);
    EXPECT_EQ(root.dialogs.renames[0]->request.label, "Rename file");
    // Refused because the shown listing already has that name; the dialog stays open for the next
    // try.
    root.submitRename("taken");
    root.submitRename("a:b");
    EXPECT_EQ(root.dialogs.renames[0]->errors, (std::vector<std::string>{"Already exists", "Invalid file name"}));
    // Refused names must not reach the core.
    EXPECT_TRUE(root.callsOf("sessionRenameFile").empty());
    // A valid name closes the dialog and makes one call. It carries the old full path and the bare
    // new name, with true for the peer's side.
    root.submitRename("renamed.txt");
    EXPECT_TRUE(root.dialogs.renames[0]->closed.settled());
    ASSERT_EQ(root.callsOf("sessionRenameFile").size(), 1u);
    EXPECT_TRUE(root.callsOf("sessionRenameFile")[0].ends_with(", C:\\w\\file, renamed.txt, true)"));

    root.spawn(remote().renameAction(folder, false));
    root.settle();
    // The same kind of mistake gives a different message, because this entry is a folder.
    root.submitRename("bad|name");
    EXPECT_EQ(root.dialogs.renames[1]->errors, (std::vector<std::string>{"Invalid folder name"}));
    // Submitting the unchanged name closes the dialog as if cancelled, so the number of calls
    // stays at 1.
    root.submitRename("folder");
    EXPECT_TRUE(root.dialogs.renames[1]->closed.settled());
    EXPECT_EQ(root.callsOf("sessionRenameFile").size(), 1u);
}

// Answers the questions one by one and reports each file as removed in between.
TEST_F(FtPaneActions, AFolderOfThreeFilesAsksForEachFile)
{
    remove(local(), {entry("d", 1)});
    EXPECT_EQ(root.dialogs.loading, (std::vector<std::string>{"Waiting"}));
    const auto job = lastJobId();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(root.dialogs.open().size(), 1u) << i;
        EXPECT_TRUE(root.dialogs.open()[0]->request.showCheckbox);
        root.dialogs.answer(true);
        root.settle();
        // The next question waits for this result. Without it the pane would sit until its wait
        // times out.
        removed(job, i);
    }
    EXPECT_EQ(titles(), (std::vector<std::string>{"Not an empty directory (1/3)", "Not an empty directory (2/3)",
                                                  "Not an empty directory (3/3)"}));
    // The prefix ends with one line break and the content adds two, which gives the three seen
    // here.
    EXPECT_EQ(root.dialogs.asked[0]->request.content,
              "Are you sure you want to delete the file of this directory?\n\n\n/w/d/one");
    const auto files = root.callsOf("sessionRemoveFile");
    ASSERT_EQ(files.size(), 3u);
    // The third file has number 2, and false marks the local side.
    EXPECT_TRUE(files[2].ends_with(", /w/d/three, 2, false)"));
    // The folder is cleaned up once, on the result of the last file and not after each one.
    EXPECT_EQ(root.callsOf("sessionRemoveAllEmptyDirs").size(), 1u);
    EXPECT_EQ(root.model->jobController.job(job)->state, JobState::done);
}

TEST_F(FtPaneActions, ForAllWithOkRemovesTheRestWithoutAsking)
{
    remove(local(), {entry("d", 1)});
    const auto job = lastJobId();
    // The second argument ticks the box for all files, so the question is not repeated.
    root.dialogs.answer(true, true);
    root.settle();
    // Each reported result lets the pane send the next removal; the calls are not sent in one
    // burst.
    removed(job, 0);
    removed(job, 1);
    EXPECT_TRUE(root.dialogs.open().empty());
    removed(job, 2);
    EXPECT_EQ(root.dialogs.asked.size(), 1u);
    EXPECT_EQ(root.callsOf("sessionRemoveFile").size(), 3u);
    // The silent path must also clean up the folder after its last result.
    const auto empties = root.callsOf("sessionRemoveAllEmptyDirs");
    ASSERT_EQ(empties.size(), 1u);
    EXPECT_TRUE(empties[0].ends_with(", /w/d, false)"));
}

TEST_F(FtPaneActions, ForAllWithCancelEndsTheFolder)
{
    remove(local(), {entry("d", 1)});
    const auto job = lastJobId();
    // Refuses the first file for all of them, so the folder ends without a single removal.
    root.dialogs.answer(false, true);
    root.settle();
    EXPECT_EQ(root.dialogs.asked.size(), 1u);
    EXPECT_TRUE(root.callsOf("sessionRemoveFile").empty());
    EXPECT_EQ(root.model->jobController.job(job)->state, JobState::done);
    // The job's number jumps to the file count, 3, and not to the index of the refused file.
    EXPECT_EQ(root.model->jobController.job(job)->fileNum, 3);
}

TEST_F(FtPaneActions, EmptyFoldersDrivesAndFiles)
{
    // With no files in the tree, a folder takes the short path with a single question.
    tree = {};
    // Mixes two folders, a drive and a file, so that one run covers the three branches in
    // selection order.
    remove(local(), {entry("e1", 1), entry("e2", 1), entry("C:", 3), entry("f", 4)});
    ASSERT_EQ(root.dialogs.open().size(), 1u);
    EXPECT_EQ(root.dialogs.open()[0]->request.title, "Are you sure you want to delete this empty directory?");
    // An empty folder is named without its path and has no checkbox; the file further down is
    // shown with its full path.
    EXPECT_EQ(root.dialogs.open()[0]->request.content, "e1");
    EXPECT_FALSE(root.dialogs.open()[0]->request.showCheckbox);
    root.dialogs.answer(true);
    root.settle();
    // Refuses the second folder, whose job must still end.
    root.dialogs.answer(false);
    root.settle();
    // The drive is skipped: no job, no question; then the file.
    ASSERT_EQ(root.dialogs.open().size(), 1u);
    EXPECT_EQ(root.dialogs.open()[0]->request.title, "Are you sure you want to delete this file?");
    EXPECT_EQ(root.dialogs.open()[0]->request.content, "/w/f");
    root.dialogs.answer(true);
    root.settle();
    removed(lastJobId(), 0);
    const auto& rows = root.model->jobController.jobTable.rows();
    // Rows exist for e1, e2 and f; the drive added none.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->type, JobType::deleteDir);
    EXPECT_EQ(rows[1]->state, JobState::done);
    EXPECT_EQ(rows[1]->err, "cancel");
    EXPECT_EQ(rows[2]->type, JobType::deleteFile);
    EXPECT_EQ(rows[2]->state, JobState::done);
    const auto empties = root.callsOf("sessionRemoveAllEmptyDirs");
    // One call for e1 alone: e2 was refused, and removing a single file does not clean up folders.
    ASSERT_EQ(empties.size(), 1u);
    EXPECT_TRUE(empties[0].ends_with(", /w/e1, false)"));
}

// No result is reported here, so the wait for the first file has to end by itself.
TEST_F(FtPaneActions, ATimedOutResultIsLoggedAndTheQuestionsGoOn)
{
    remove(local(), {entry("d", 1)});
    root.dialogs.answer(true);
    // Long enough for the wait to give up, which is treated as a failure of that file alone.
    root.advance(5000);
    EXPECT_EQ(logs.count("remove error: Time out"), 1u);
    ASSERT_EQ(root.dialogs.open().size(), 1u);
    // The next question proves that the loop went on after the failure.
    EXPECT_EQ(root.dialogs.open()[0]->request.title, "Not an empty directory (2/3)");
}

TEST_F(FtPaneActions, AFailedTreeReadShowsTheErrorAndGoesOn)
{
    // Takes the tree reply away, so the recursive read can end only by timing out.
    standin_core::clearAnswer("wire_session_read_dir_to_remove_recursive");
    remove(local(), {entry("d", 1), entry("f", 4)});
    root.advance(2000);
    ASSERT_EQ(root.dialogs.messageBoxes.size(), 1u);
    // The reader's message is shown as it is; the last field is empty.
    EXPECT_EQ(root.dialogs.messageBoxes[0], (std::vector<std::string>{"custom-error-nook-nocancel-hasclose", "Error",
                                                                      "Failed to read dir, timeout", ""}));
    // The failed folder gets no question, and the removal carries on with the file selected after
    // it.
    ASSERT_EQ(root.dialogs.open().size(), 1u);
    EXPECT_EQ(root.dialogs.open()[0]->request.content, "/w/f");
}

} // namespace
} // namespace ui::ft
