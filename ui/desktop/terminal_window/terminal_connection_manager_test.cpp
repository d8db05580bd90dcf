/*
 * Checks the counting of shared terminal roots against a scripted core: sharing and last release,
 * a root replaced after it closed by itself, and a release with nothing to release. Tests look at
 * the manager's answers, the registry entry and the number of core calls together, since all of
 * them have to agree after a release.
 */
#include "terminal_connection_manager.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

class TerminalConnections : public ::testing::Test
{
protected:
    TerminalConnections() { fx.init("terminal"); }
    TerminalConnectionManager& manager() { return TerminalConnectionManager::of(*fx.instance); }
    // The session arguments are the same on each call, so only the peer decides which root comes
    // back.
    std::shared_ptr<FFI> get(const std::string& peer = "7")
    {
        return manager().getConnection(peer, std::string("pw"), false, false, std::nullopt);
    }
    // Spells the tag out instead of calling the manager's helper, so a change of the tag's form
    // shows up here.
    std::shared_ptr<FFI> registered(const std::string& peer = "7")
    {
        return fx.instance->registry().find<FFI>("terminal_" + peer);
    }
    // The last release closes the root in a spawned task, so its effects can be checked only after
    // the core's replies and the scheduler have run.
    void settle()
    {
        standin_core::drain();
        fx.scheduler->runUntilIdle();
    }
    std::size_t sessionCloses() const { return fx.core.callCount("sessionClose"); }

    testing::InstanceFixture fx;
};

TEST_F(TerminalConnections, TabsOfAPeerShareOneRootUntilTheLastRelease)
{
    testing::LogCapture logs;
    auto first = get();
    auto second = get();
    EXPECT_EQ(first, second);
    EXPECT_EQ(manager().getTerminalCount("7"), 2);
    EXPECT_EQ(registered(), first);
    EXPECT_EQ(fx.core.callCount("sessionStart"), 1u) << "one session for both tabs";
    EXPECT_EQ(logs.count("[TerminalConnectionManager] Reusing existing connection for peer 7. Reference count: 2"), 1u);

    // Both pointers name the same root; this release only lowers the count from 2 to 1.
    manager().releaseConnection("7", first);
    settle();
    EXPECT_EQ(manager().getTerminalCount("7"), 1);
    EXPECT_FALSE(first->closed);
    EXPECT_TRUE(manager().hasConnection("7"));

    manager().releaseConnection("7", second);
    settle();
    EXPECT_TRUE(first->closed);
    EXPECT_EQ(sessionCloses(), 1u);
    EXPECT_EQ(manager().getExistingConnection("7"), nullptr);
    EXPECT_EQ(registered(), nullptr);
    EXPECT_EQ(manager().getTerminalCount("7"), 0);
    EXPECT_EQ(logs.count("[TerminalConnectionManager] Closing connection for peer 7 (last reference)"), 1u);
}

TEST_F(TerminalConnections, AReplacedRootIsReleasedByItsOwnPagesOnly)
{
    auto old = get();
    // Set by hand without telling the manager, which therefore still stores the root and has to
    // notice the flag on the next request.
    old->closed = true; // the session ended by itself
    EXPECT_FALSE(manager().hasConnection("7"));
    EXPECT_EQ(manager().getExistingConnection("7"), old) << "a closed root is still found";

    auto fresh = get();
    EXPECT_NE(fresh, old);
    EXPECT_EQ(manager().getTerminalCount("7"), 1);
    EXPECT_EQ(registered(), fresh) << "the new root replaces the closed one's registration";

    // The old root's own count is 1, so this is its last release and runs the whole closing path.
    // The peer entry and the registration now hold the new root and must survive it.
    manager().releaseConnection("7", old);
    settle();
    EXPECT_FALSE(fresh->closed) << "the old page's release leaves the new root open";
    EXPECT_EQ(manager().getExistingConnection("7"), fresh);
    EXPECT_EQ(registered(), fresh);
    EXPECT_EQ(manager().getTerminalCount("7"), 1);

    manager().releaseConnection("7", fresh);
    settle();
    EXPECT_TRUE(fresh->closed);
    EXPECT_EQ(registered(), nullptr);
}

TEST_F(TerminalConnections, AReleaseForAPeerNeverConnectedOnlyLogs)
{
    testing::LogCapture logs;
    // The null root has no count, so the release logs 0 and returns before any close.
    manager().releaseConnection("8", nullptr);
    settle();
    EXPECT_EQ(logs.count("[TerminalConnectionManager] Releasing connection for peer 8. Current ref count: 0"), 1u);
    EXPECT_EQ(sessionCloses(), 0u);
    EXPECT_FALSE(manager().hasConnection("8"));
}

} // namespace
} // namespace ui
