/*
 * Checks how find_user_main_uid chooses a user, with a fake process table, a fake own path and a
 * console file under the test's system root. The executables are real files in the scratch
 * directory, because the lookup resolves their canonical paths. The test changes the table entries
 * and the console's owner between calls.
 */
#include "ipc_client.h"

#include "isolated_test.h"
#include "process_info.h"
#include "process_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace libtarnwick::ipc {
namespace {

namespace stdfs = std::filesystem;
using platform::darwin::ProcessEntry;

struct FakeTable final : platform::darwin::ProcessTable
{
    std::vector<ProcessEntry> entries;
    std::vector<ProcessEntry> snapshot() override { return entries; }
};

// Gives the same path for every pid; the lookup asks only for its own.
struct OwnExecutable final : platform::darwin::ProcessInfo
{
    std::string own;
    qel_common::Result<std::string> process_path(std::int32_t) override { return own; }
    qel_common::Result<std::string> current_executable_path() override { return own; }
};

class IpcClientLookup : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        stdfs::create_directories(scratch() / "bin");
        stdfs::create_directories(system_root() / "dev");
        std::ofstream(scratch() / "bin/Varno").put('x');
        std::ofstream(scratch() / "bin/Other").put('x');
        info->own = (scratch() / "bin/Varno").string();
        platform::darwin::set_process_table(table);
        platform::darwin::set_process_info(info);
    }
    // An entry that passes the lookup's filter by default; an empty uid stands for one that could
    // not be read.
    ProcessEntry server(std::int32_t pid, std::optional<std::uint32_t> uid, const char* exe = "bin/Varno")
    {
        ProcessEntry entry;
        entry.pid = pid;
        entry.uid = uid;
        entry.exe = (scratch() / exe).string();
        entry.args = std::vector<std::string>{*entry.exe, "--server"};
        return entry;
    }
    // Changing the owner to another user needs root, so the test fails without it.
    void console_owned_by(uid_t uid)
    {
        const auto console = system_root() / "dev/console";
        std::ofstream(console).put('x');
        ASSERT_EQ(::chown(console.c_str(), uid, uid), 0) << "needs root";
    }

    // Shared with the installed platform hooks, so a test can alter the entries after SetUp.
    std::shared_ptr<FakeTable> table = std::make_shared<FakeTable>();
    std::shared_ptr<OwnExecutable> info = std::make_shared<OwnExecutable>();
};

TEST_F(IpcClientLookup, ServerProcessesAndTheConsoleOwner)
{
    // Three processes but two distinct uids, and no console file yet to decide between them.
    table->entries = {server(100, 4242), server(101, 4343), server(102, 4242)};
    auto none = find_user_main_uid();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "Multiple --server processes found for user main IPC");

    console_owned_by(4343);
    EXPECT_EQ(find_user_main_uid().value(), 4343u);

    // Another executable with "--server", or another first argument, is no candidate.
    auto other = server(103, 5000, "bin/Other");
    auto no_flag = server(104, 5001);
    no_flag.args->at(1) = "--cm";
    // The console still belongs to 4343, yet the sole candidate, 4242, is returned.
    table->entries = {other, no_flag, server(105, 4242)};
    EXPECT_EQ(find_user_main_uid().value(), 4242u);

    // With no candidates the console owner is the answer, and without a console the lookup fails.
    table->entries = {};
    console_owned_by(4242);
    EXPECT_EQ(find_user_main_uid().value(), 4242u);
    stdfs::remove(system_root() / "dev/console");
    EXPECT_EQ(find_user_main_uid().error().text, "No --server process found for user main IPC");

    table->entries = {server(106, std::nullopt)};
    EXPECT_EQ(find_user_main_uid().error().text, "Failed to read --server process uid");
}

} // namespace
} // namespace libtarnwick::ipc
