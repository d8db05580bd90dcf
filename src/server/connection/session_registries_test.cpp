/*
 * Exercises the session registries, the role rules and the UUID text form through their public
 * functions. A fake clock replaces the real one, so grant ages are set exactly and no test sleeps.
 * The registries are process-wide, so cases that must not see each other's records reset the
 * process state in between.
 */
#include "session_registries.h"

#include "config/app_names.h"
#include "config/rendezvous_server.h"
#include "fake_clock.h"
#include "isolated_test.h"

#include <gtest/gtest.h>

namespace libtarnwick::server::connection {
namespace {

// The clock is installed after the base set-up and removed before the base tear-down, so it is in
// place just for the test body.
class SessionRegistries : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        qel_common::set_clock(clock_);
    }
    void TearDown() override
    {
        qel_common::set_clock(nullptr);
        IsolatedTest::TearDown();
    }
    std::shared_ptr<qel_common::testing::FakeClock> clock_ = std::make_shared<qel_common::testing::FakeClock>();
};

TEST_F(SessionRegistries, EmptyRegistriesAnswerTheirEmptyValues)
{
    EXPECT_EQ(video_conn_count(), 0u);
    EXPECT_TRUE(controlling_peer_ids().empty());
    EXPECT_EQ(remote_modify_state(), std::nullopt);
    EXPECT_TRUE(has_no_active_conns());
    EXPECT_EQ(online_state(), 0);
}

TEST_F(SessionRegistries, RemoteModifyStateInEitherOrder)
{
    const std::vector<std::pair<std::vector<std::uint8_t>, std::optional<bool>>> cases = {
        {{2, 1}, false}, {{1, 2}, false}, {{0, 2}, true}, {{0, 0}, std::nullopt}, {{1}, false}};
    for (const auto& [states, want] : cases) {
        // Records accumulate, and a single 1 decides the answer: without this reset the first case
        // would make {0, 2} answer false.
        restart_process_state();
        for (auto state : states) {
            add_control_permission({state});
        }
        EXPECT_EQ(remote_modify_state(), want) << testing::PrintToString(states);
    }
}

TEST_F(SessionRegistries, ActiveConnectionsAndSessionCount)
{
    set_controlling_session_count(1);
    EXPECT_FALSE(has_no_active_conns());
    // With the session count back at 0, the next false can come only from the connection list.
    set_controlling_session_count(0);
    add_active_connection(7);
    EXPECT_FALSE(has_no_active_conns());
}

TEST_F(SessionRegistries, GrantsAgeOutAtTenSecondsAndAreConsumedOnce)
{
    const Uuid uuid = random_uuid_v4();
    record_switch_sides_grant("k", uuid);
    // At 9.9 s the grant is just inside its lifetime, so the refusals that follow come from the
    // uuid and the key, not from age.
    clock_->advance(std::chrono::milliseconds{9900});
    EXPECT_FALSE(check_switch_sides_grant(random_uuid_v4(), "k", false)) << "another uuid";
    EXPECT_FALSE(check_switch_sides_grant(uuid, "other key", false));
    EXPECT_TRUE(check_switch_sides_grant(uuid, "k", false));
    // The earlier check without consume left the grant unused, so this one succeeds and marks it;
    // both later checks fail on that mark.
    EXPECT_TRUE(check_switch_sides_grant(uuid, "k", true));
    EXPECT_FALSE(check_switch_sides_grant(uuid, "k", true));
    EXPECT_FALSE(check_switch_sides_grant(uuid, "k", false));

    // Recording the key again clears the used mark, so the refusal after exactly 10 s is due to
    // age alone.
    record_switch_sides_grant("k", uuid);
    clock_->advance(std::chrono::seconds{10});
    EXPECT_FALSE(check_switch_sides_grant(uuid, "k", false));
}

TEST_F(SessionRegistries, RequestsReplaceTheirEntry)
{
    const Uuid first = random_uuid_v4();
    const Uuid second = random_uuid_v4();
    record_switch_sides_request("p", first);
    record_switch_sides_request("p", second);
    EXPECT_EQ(switch_sides_request("p"), second);
}

TEST_F(SessionRegistries, RoleFlags)
{
    struct Case
    {
        std::vector<std::string> args;
        bool server;
        bool main;
    };
    // "--server2" shows that the server role needs an exact match, while its leading "--" still
    // rules out the main role.
    const Case cases[] = {
        {{}, false, true},        {{"--server"}, true, false}, {{"--cm"}, false, false},      {{"-"}, false, true},
        {{"serve"}, false, true}, {{"--"}, false, false},      {{"--server2"}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_server_role(c.args), c.server) << testing::PrintToString(c.args);
        EXPECT_EQ(is_main_role(c.args), c.main) << testing::PrintToString(c.args);
    }
}

TEST_F(SessionRegistries, OnlineStateIsTheLargestLatency)
{
    qel_common::config::record_server_latency("a:21116", 40);
    qel_common::config::record_server_latency("b:21116", 90);
    EXPECT_EQ(online_state(), 90);
}

TEST_F(SessionRegistries, UuidText)
{
    const Uuid uuid = random_uuid_v4();
    const std::string text = uuid_text(uuid);
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    // Character 19 is the high digit of byte 8, whose top bits are 10, which leaves 8, 9, a or b.
    // Character 14 is the high digit of byte 6, the version.
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
    EXPECT_EQ(parse_uuid_text(text), uuid);
    // Among the refused texts only the one ending in "g" has 36 characters and gets as far as the
    // digit check; the others have 35, 35, 37 and 0 and stop at the length.
    const std::pair<std::string, bool> cases[] = {
        {"0123ABCD-ef01-4000-8000-00000000beef", true},   {"0123abcd-ef01-4000-8000-00000000bee", false},
        {"0123abcdef0140008000-00000000beef00", false},   {"0123abcd-ef01-4000-8000-00000000beeg", false},
        {"{0123abcd-ef01-4000-8000-00000000bee}", false}, {"", false},
    };
    for (const auto& [candidate, ok] : cases) {
        EXPECT_EQ(parse_uuid_text(candidate).has_value(), ok) << candidate;
    }
}

} // namespace
} // namespace libtarnwick::server::connection
