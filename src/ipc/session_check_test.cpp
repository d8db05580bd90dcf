/*
 * Runs the session check against real server processes, each started under a chosen uid and with a
 * chosen executable, so that peer verification works on genuine socket credentials. Each test
 * starts its servers, waits until they are ready, runs the check to its end on a private
 * io_context, and then reads the servers' request logs. The logs show what the boolean result
 * cannot: whether a user was asked at all, and how often.
 */
#include "session_check.h"

#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace libtarnwick::ipc {
namespace {

namespace fs = std::filesystem;
using qel_common::testing::PeerProcess;

bool run_check(std::vector<std::uint32_t> users, SessionCheckTimeouts timeouts)
{
    boost::asio::io_context io(1);
    std::optional<bool> answer;
    boost::asio::co_spawn(io, active_session_check(std::move(users), timeouts),
                          [&](std::exception_ptr, bool value) { answer = value; });
    // Returns once the coroutine has finished and no work is left, so the handler's reference to
    // the local answer stays valid throughout.
    io.run();
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(true);
}

std::size_t lines_in(const fs::path& file)
{
    // A file that cannot be opened yields no lines, so a user without a server counts as never
    // asked.
    std::ifstream in(file);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
    }
    return lines;
}

// Users' main channels served by Python under the users' uids, through a copy of the
// interpreter installed as the application's executable.
class SessionCheck : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root: the user servers run under other uids";
        }
        ASSERT_EQ(qel_common::testing::missing_program("/usr/bin/setpriv", "util-linux"), "");
        ASSERT_EQ(qel_common::testing::missing_program(std::string(qel_common::testing::kDebianPython), "python3"), "");
        application_ = qel_common::testing::open_root_and_install_interpreter(system_root());
        script_ = qel_common::testing::source_dir() / "src/ipc/testing/ipc_peer.py";
    }

    fs::path channel(std::uint32_t uid) const { return system_root() / ("tmp/Varno-" + std::to_string(uid)) / "ipc"; }
    fs::path requests(std::uint32_t uid) const
    {
        return system_root() / ("tmp/Varno-" + std::to_string(uid)) / "requests.log";
    }

    // Serves `owner`'s channel as `runs_as`, with the application copy or another interpreter.
    void serve(std::uint32_t owner, std::string answer, std::uint32_t runs_as, bool as_application = true)
    {
        const std::string program =
            as_application ? application_.string() : std::string(qel_common::testing::kDebianPython);
        // setpriv and env each replace themselves with the next program, so the process that owns
        // the socket ends up running the interpreter under the wanted uid. PYTHONHOME is needed
        // because the copied interpreter lies outside its usual prefix and might not find its
        // standard library.
        servers_.push_back(std::make_unique<PeerProcess>(std::vector<std::string>{
            "/usr/bin/setpriv", "--reuid=" + std::to_string(runs_as), "--regid=" + std::to_string(runs_as),
            "--clear-groups", "/usr/bin/env", "PYTHONHOME=/usr", program, script_.string(), "serve",
            channel(owner).string(), answer, requests(owner).string()}));
        // Blocks until the server reports that it is ready; connecting earlier could fail merely
        // because the socket does not exist yet.
        ASSERT_EQ(servers_.back()->read_line(), "ready");
    }

    fs::path application_;
    fs::path script_;
    std::vector<std::unique_ptr<PeerProcess>> servers_;
};

TEST_F(SessionCheck, NoUserMeansNoSessionWithoutConnecting)
{
    // This server would answer false and log the request, so contacting it by mistake would break
    // both expectations.
    serve(501, "false", 501);
    EXPECT_TRUE(run_check({}, {}));
    EXPECT_EQ(lines_in(requests(501)), 0u);
}

TEST_F(SessionCheck, EveryUserMustAnswerIdle)
{
    serve(501, "true", 501);
    serve(502, "false", 502);
    EXPECT_TRUE(run_check({501}, {}));
    EXPECT_EQ(lines_in(requests(501)), 1u);
    // User 501 answers true and is logged a second time, then 502 answers false. In the next run
    // 502 comes first and ends the check, so the log of 501 stays at 2.
    EXPECT_FALSE(run_check({501, 502}, {}));
    EXPECT_EQ(lines_in(requests(502)), 1u);
    EXPECT_FALSE(run_check({502, 501}, {}));
    EXPECT_EQ(lines_in(requests(501)), 2u) << "after the first failure nobody is asked";
}

TEST_F(SessionCheck, AnyOtherAnswerMeansASession)
{
    struct Case
    {
        const char* name;
        std::string answer;
    };
    // A fresh uid for each case gives it its own socket and log, so the count of 1 below belongs
    // to that case alone.
    std::uint32_t uid = 510;
    for (const Case& c :
         {Case{"no value", "none"}, Case{"undecodable frame", "garbage"}, Case{"no answer within 100 ms", "silent"}}) {
        SCOPED_TRACE(c.name);
        serve(uid, c.answer, uid);
        EXPECT_FALSE(run_check({uid}, {.connect_ms = 1000, .answer_ms = 100}));
        // One logged request shows that the peer passed verification and was asked, so the false
        // result comes from its answer and not from a rejection.
        EXPECT_EQ(lines_in(requests(uid)), 1u);
        ++uid;
    }
}

TEST_F(SessionCheck, RejectedPeersAreNeverAsked)
{
    // Each server breaks one condition only: the first has the right executable but the wrong uid,
    // the second the right uid but the wrong executable. Both would answer true, so leaving out
    // either comparison would make the check succeed.
    serve(501, "true", 502);
    serve(503, "true", 503, false);
    struct Case
    {
        const char* name;
        std::uint32_t uid;
    };
    for (const Case c :
         {Case{"served by another uid", 501}, Case{"served by another executable", 503}, Case{"no socket", 504}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(run_check({c.uid}, {}));
        EXPECT_EQ(lines_in(requests(c.uid)), 0u);
    }
}

} // namespace
} // namespace libtarnwick::ipc
