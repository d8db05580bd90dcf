#include "file_model.h"

#include "ft_test_root.h"

#include <control.h>
#include <fs_peer.h>
#include <shared_states.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace ui::ft {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text)
{
    // An output stream creates the file but not its folders, so these have to exist first.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path)
{
    // A file that is missing reads as an empty text, so a comparison with the expected content
    // fails instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// FsPeer's events reach a model either through a started session root's stream, as in a real run
// (the root's own file model), or handed to a model's entry points directly.
class FtFsPeerEndToEnd : public ::testing::Test
{
protected:
    FtFsPeerEndToEnd()
    {
        root.fixture.core.answer("mainGetHomeDir", local.string());
        peer.install();
    }
    ~FtFsPeerEndToEnd() override { root.tasks.close(); }

    // From here on the events go through the root's stream to the root's own file model.
    void routeThroughTheRoot()
    {
        auto& registry = root.fixture.instance->registry();
        initSharedStates(registry, "987654321");
        ConnectionTypeState::init(registry, "987654321");
        SessionStart start;
        start.isFileTransfer = true;
        // A failed ASSERT leaves only this helper. The events switch over once streamPort is set
        // below, so a start that fails leaves them on the direct way.
        ASSERT_TRUE(root.ffi->start("987654321", start));
        settle();
        const auto ports = standin_core::streamPorts("wire_session_start");
        ASSERT_FALSE(ports.empty());
        streamPort = ports.back();
        FileSessionLinks links;
        links.dialogs = [this](FFI&) -> FileTransferDialogs* { return &root.dialogs; };
        links.peerInfo = [this](FFI&) { return root.peer; };
        // The root's own model gets the same recording dialogs and peer info as the lone model, so
        // the shared scenario can check root.dialogs in both tests.
        root.ffi->fileModel.setLinks(std::move(links));
        eventModel = &root.ffi->fileModel;
    }
    FileModel& model() { return *eventModel; }

    void settle()
    {
        // One pass is not enough: a drained event can wake a task that calls the core again, which
        // gives the peer new work for the next round.
        for (int round = 0; round < 10; ++round) {
            peer.drain();
            root.settle();
        }
    }
    void tick()
    {
        root.fixture.scheduler->advance(100);
        settle();
    }
    EntryPtr shown(FileController& pane, const std::string& name)
    {
        for (const auto& entry : pane.directory.get()->entries) {
            if (entry->name == name) {
                return entry;
            }
        }
        // Records the failure but returns an empty entry, so the caller has no null pointer to
        // follow.
        ADD_FAILURE() << name << " is not shown in " << pane.directory.get()->path;
        return std::make_shared<Entry>();
    }
    void send(FileController& from, FileController& to, const std::string& name)
    {
        from.selectedItems().selectAll({shown(from, name)});
        root.spawn(from.sendFiles(from.selectedItems(), to.directoryData()));
        settle();
    }
    void copiesATreeWithAConflictBothWays();

    // The member order matters: the two paths are built from this folder, and the peer, declared
    // last, takes the paths and refers to the root. Destruction runs the other way, so the folder
    // is deleted last.
    QTemporaryDir folders;
    // The root's stream, once the events go through it.
    std::optional<std::int64_t> streamPort;
    fs::path remote = fs::path(folders.path().toStdString()) / "remote";
    fs::path local = fs::path(folders.path().toStdString()) / "local";
    testing::FtTestRoot root;
    // The model the events reach.
    FileModel* eventModel = root.model.get();
    standin_core::demo::FsPeer peer{[this](std::string json) {
                                        if (streamPort) {
                                            standin_core::postEvent(*streamPort, std::move(json));
                                        } else {
                                            // Posted, not dispatched on the spot, so the event is
                                            // handled apart from the peer call that raised it. The
                                            // port is looked at for each event, which lets
                                            // routeThroughTheRoot switch the way later.
                                            root.fixture.scheduler->post([this, json] { root.dispatch(json); });
                                        }
                                    },
                                    remote, local};
};

void FtFsPeerEndToEnd::copiesATreeWithAConflictBothWays()
{
    write(remote / "tree" / "a.txt", "remote a");
    write(remote / "tree" / "sub" / "b.txt", "remote b");
    fs::create_directories(remote / "tree" / "sub" / "empty");
    write(local / "tree" / "a.txt", "local a");
    write(local / "up" / "c.txt", "local c");
    write(local / "up" / "a.txt", "local up a");
    write(remote / "up" / "a.txt", "remote up a");

    auto& model = this->model();
    root.spawn(model.onReady());
    settle();
    // Each pane waits 100 ms before its first directory and 1 s after it, the local pane first.
    for (int step : {100, 1000, 100, 1000}) {
        root.fixture.scheduler->advance(step);
        settle();
    }
    ASSERT_EQ(model.localController.directory.get()->path, local.string());
    ASSERT_EQ(model.remoteController.directory.get()->path, remote.string());
    EXPECT_EQ(model.remoteController.homePath(), remote.string());

    // Peer to this computer: the conflict is asked and overwritten.
    send(model.remoteController, model.localController, "tree");
    tick();
    ASSERT_EQ(root.dialogs.open().size(), 1u);
    EXPECT_EQ(root.dialogs.open()[0]->request.content, (local / "tree" / "a.txt").string());
    // The two kinds of directory read are added up, so the check below fixes how many follow the
    // answer, not which pane makes them.
    const auto readsBefore =
        root.callsOf("sessionReadLocalDirSync").size() + root.callsOf("sessionReadRemoteDir").size();
    root.dialogs.answer(true);
    settle();
    tick();
    EXPECT_EQ(read(local / "tree" / "a.txt"), "remote a");
    EXPECT_EQ(read(local / "tree" / "sub" / "b.txt"), "remote b");
    EXPECT_TRUE(fs::is_directory(local / "tree" / "sub" / "empty"));
    const auto& first = *model.jobController.jobTable.rows().at(0);
    EXPECT_EQ(first.state, JobState::done);
    // Only a.txt and b.txt count as entries; the empty folder is created without being counted.
    EXPECT_EQ(first.entryCount, 2);
    EXPECT_EQ(root.callsOf("sessionReadLocalDirSync").size() + root.callsOf("sessionReadRemoteDir").size(),
              readsBefore + 2);

    // This computer to the peer, "Do this for all conflicts" ticked with Skip.
    send(model.localController, model.remoteController, "up");
    tick();
    ASSERT_EQ(root.dialogs.open().size(), 1u);
    // No value is Skip and true is the ticked box: a.txt keeps the peer's text while c.txt, which
    // has no conflict, is still copied.
    root.dialogs.answer(std::nullopt, true);
    settle();
    tick();
    EXPECT_EQ(read(remote / "up" / "a.txt"), "remote up a");
    EXPECT_EQ(read(remote / "up" / "c.txt"), "local c");
    const auto& second = *model.jobController.jobTable.rows().at(1);
    EXPECT_EQ(second.state, JobState::done);
    EXPECT_TRUE(root.dialogs.open().empty());
    const auto remoteNames = model.remoteController.directory.get()->entries;
    // The two are "tree" and "up", both there before the copy, so sending "up" merged into the
    // existing folder.
    EXPECT_EQ(remoteNames.size(), 2u);
}

TEST_F(FtFsPeerEndToEnd, ATreeWithAConflictCopiedBothWays)
{
    copiesATreeWithAConflictBothWays();
}

TEST_F(FtFsPeerEndToEnd, ThroughTheSessionRootsStream)
{
    routeThroughTheRoot();
    copiesATreeWithAConflictBothWays();
}

} // namespace
} // namespace ui::ft
