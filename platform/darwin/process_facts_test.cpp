/*
 * Checks the process queries against the one process whose facts are known, the test itself, and
 * feeds the two /proc parsers fixed texts. The live tests compare results with getpid, getuid and
 * geteuid, so they need no fixture data. The console test builds its file below the test's system
 * root.
 */
#include "console.h"
#include "isolated_test.h"
#include "peer_credentials.h"
#include "process_info.h"
#include "process_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::darwin {
namespace {

class ProcessFacts : public qel_common::testing::IsolatedTest
{};

TEST_F(ProcessFacts, PeerCredentialsOfASocketPair)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    EXPECT_EQ(peer_credentials().socket_peer_uid(fds[0]), getuid());
    EXPECT_EQ(peer_credentials().socket_peer_pid(fds[0]), getpid());
    close(fds[0]);
    close(fds[1]);
    // A closed descriptor has no peer.
    EXPECT_EQ(peer_credentials().socket_peer_uid(fds[0]), std::nullopt);
    EXPECT_EQ(peer_credentials().socket_peer_pid(fds[0]), std::nullopt);
}

TEST_F(ProcessFacts, ExecutablePathsAndTheProcessList)
{
    const auto own = process_info().current_executable_path();
    ASSERT_TRUE(own);
    EXPECT_NE(own->find("process_facts_test"), std::string::npos);
    EXPECT_EQ(process_info().process_path(getpid()).value(), *own);
    // This pid is positive but far above the largest Linux hands out, so its /proc link cannot
    // exist.
    EXPECT_FALSE(process_info().process_path(0x7ffffff0));

    const auto entries = process_table().snapshot();
    const auto self =
        std::find_if(entries.begin(), entries.end(), [](const ProcessEntry& e) { return e.pid == getpid(); });
    ASSERT_NE(self, entries.end());
    // The name has 18 characters, so it must come from the executable path: the kernel's short
    // name would stop after 15, at "process_facts_t".
    EXPECT_EQ(self->name, "process_facts_test");
    EXPECT_EQ(self->exe, *own);
    EXPECT_EQ(self->uid, geteuid());
    ASSERT_TRUE(self->args);
    EXPECT_FALSE(self->args->empty());
}

TEST_F(ProcessFacts, ConsoleOwnerFromTheConsolePath)
{
    EXPECT_EQ(console_owner_uid(), std::nullopt);
    std::filesystem::create_directories(system_root() / "dev");
    const auto console = system_root() / "dev/console";
    std::ofstream(console).put('\n');
    EXPECT_EQ(console_owner_uid(), geteuid());
    // Giving a file away takes root. The odd owner 4242 then shows that the answer follows the
    // file and not the running process.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(console.c_str(), 4242, 4242), 0);
        EXPECT_EQ(console_owner_uid(), 4242u);
    }
}

TEST(ProcEntryParsers, Cmdline)
{
    using Args = std::vector<std::string>;
    // The explicit length keeps the embedded NULs, where a plain C string would end at the first:
    // 1 + 1 + 8 + 1 = 11 bytes.
    EXPECT_EQ(parse_cmdline(std::string_view("a\0--server\0", 11)), (Args{"a", "--server"}));
    EXPECT_EQ(parse_cmdline(std::string_view("a\0b", 3)), (Args{"a", "b"}));
    EXPECT_EQ(parse_cmdline(""), Args{});
    // A lone NUL terminates one empty argument, while empty input holds none.
    EXPECT_EQ(parse_cmdline(std::string_view("\0", 1)), Args{""});
    EXPECT_EQ(parse_cmdline("\xff"), Args{"\xEF\xBF\xBD"});
}

TEST(ProcEntryParsers, StatusEffectiveUid)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::optional<std::uint32_t> want;
    };
    // The wanted value is the second field, hence 4242 beside three 1000s. The overflow case
    // exceeds 4294967295, the largest 32-bit uid.
    const Case cases[] = {
        {"tabs", "Name:\tx\nUid:\t1000\t4242\t1000\t1000\n", 4242},
        {"spaces", "Uid: 0 0 0 0", 0},
        {"only one field", "Uid:\t5\n", std::nullopt},
        {"not a number", "Uid:\t5\tx\t5\t5\n", std::nullopt},
        {"overflow", "Uid:\t1\t99999999999\t1\t1\n", std::nullopt},
        {"trailing garbage", "Uid:\t1\t2x\t1\t1\n", std::nullopt},
        {"no uid line", "Gid:\t0\t0\t0\t0\n", std::nullopt},
        {"prefix is not enough", "Uidx:\t1\t2\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_status_effective_uid(c.text), c.want);
    }
}

} // namespace
} // namespace platform::darwin
