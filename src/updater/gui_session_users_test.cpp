/*
 * Runs gui_session_users against a fake tool runner that answers who, id and launchctl from an
 * Accounts table, with the console's owner set through a file below the test's root. The two
 * sources of users can so be varied apart from each other. A last test feeds the two parsers
 * directly and needs neither the fixture nor root.
 */
#include "fake_tool_runner.h"
#include "gui_session_users.h"
#include "isolated_test.h"
#include "system_error.h"
#include "system_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

namespace libtarnwick::updater {
namespace {

using testing::exited;
using testing::FakeToolRunner;
using testing::ToolCall;

// who's lines, the uids id knows, the uids with a "gui/" launchd domain.
struct Accounts
{
    std::string who_output;
    std::map<std::string, std::string> id_output;
    std::set<std::string> gui_domains;
};

class GuiSessionUsers : public qel_common::testing::IsolatedTest
{
protected:
    void install(Accounts accounts)
    {
        // The lambda copies the table, since it runs after install has returned.
        runner_ = std::make_shared<FakeToolRunner>([accounts](const ToolCall& call) -> qel_common::Result<ToolOutput> {
            const auto paths = ToolPaths{};
            if (call.program == paths.who) {
                return exited(0, accounts.who_output);
            }
            if (call.program == paths.id && call.args.size() == 2) {
                auto it = accounts.id_output.find(call.args[1]);
                return it == accounts.id_output.end() ? exited(1, "", "id: no such user\n") : exited(0, it->second);
            }
            if (call.program == paths.launchctl && call.args.size() == 2) {
                // The whole argument is looked up, so gui_domains holds "gui/501" rather than
                // "501".
                return exited(accounts.gui_domains.count(call.args[1]) ? 0 : 113);
            }
            // A call the table does not cover looks like a tool that cannot start.
            return qel_common::errno_error(ENOENT);
        });
        set_tool_runner(runner_);
    }

    // The console device below the test's root, owned by `uid`.
    void console_owned_by(uid_t uid)
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root";
        }
        const auto console = qel_common::system_paths::get(qel_common::system_paths::Entry::Console);
        std::filesystem::create_directories(console.parent_path());
        std::ofstream(console).put('\n');
        ASSERT_EQ(::chown(console.c_str(), uid, 0), 0);
    }

    std::shared_ptr<FakeToolRunner> runner_;
};

TEST_F(GuiSessionUsers, NobodyLoggedInGivesRoot)
{
    console_owned_by(0);
    // who prints nothing, and a console owned by root adds 0 without asking launchctl.
    install({});
    EXPECT_EQ(gui_session_users(), std::vector<std::uint32_t>{0});
}

TEST_F(GuiSessionUsers, GuiUsersAndTheConsoleOwnerAscendingWithoutTerminalOnlyUsers)
{
    console_owned_by(501);
    // Only bob (502) and alice (501) remain: carol has no gui domain, id does not know ghost, and
    // odd's "5o4" is no number although gui/504 exists. The console's owner and alice's two lines
    // are the same 501, listed once.
    install({.who_output = "bob      console  Dec 21 09:00\r\n"
                           "alice    ttys000  Dec 21 09:01\n"
                           "\n"
                           "   \n"
                           "carol    ttys001  Dec 21 09:02 (10.0.0.9)\n"
                           "alice    ttys002  Dec 21 09:03\n"
                           "ghost    ttys003  Dec 21 09:04\n"
                           "odd      ttys004  Dec 21 09:05",
             .id_output = {{"alice", "501\n"}, {"bob", " +502 \n"}, {"carol", "503\n"}, {"odd", "5o4\n"}},
             .gui_domains = {"gui/501", "gui/502", "gui/504"}});
    EXPECT_EQ(gui_session_users(), (std::vector<std::uint32_t>{501, 502}));
}

TEST_F(GuiSessionUsers, AConsoleOwnerWithoutAGuiDomainIsLeftOut)
{
    console_owned_by(505);
    install({.who_output = "alice ttys000\n", .id_output = {{"alice", "501\n"}}, .gui_domains = {"gui/501"}});
    EXPECT_EQ(gui_session_users(), std::vector<std::uint32_t>{501});
}

TEST_F(GuiSessionUsers, ToolsThatCannotStartLeaveRoot)
{
    console_owned_by(501);
    set_tool_runner(std::make_shared<FakeToolRunner>(
        [](const ToolCall&) -> qel_common::Result<ToolOutput> { return qel_common::errno_error(ENOENT); }));
    // The owner 501 is known without a tool, but launchctl cannot confirm the domain, so the set
    // stays empty and becomes root.
    EXPECT_EQ(gui_session_users(), std::vector<std::uint32_t>{0});
}

TEST(GuiSessionUsersParsing, WhoLinesAndUids)
{
    // A carriage return counts as white space within a line too, so "c\rd" gives "c"; the blank
    // lines give nothing.
    EXPECT_EQ(who_user_names("a b\r\n\n \t\nc\rd\n  e\tf"), (std::vector<std::string>{"a", "c", "e"}));
    struct Case
    {
        const char* text;
        std::optional<std::uint32_t> uid;
    };
    // 4294967295 is the largest 32-bit value, so one more must be refused, not wrapped to 0.
    const Case cases[] = {
        {"501\n", 501},
        {"+0", 0},
        {" 4294967295 ", 4294967295u},
        {"4294967296", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"5 0", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_uid(c.text), c.uid) << c.text;
    }
}

} // namespace
} // namespace libtarnwick::updater
