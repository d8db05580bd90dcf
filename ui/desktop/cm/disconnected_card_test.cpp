/*
 * Drives the card with a clock advanced by hand and reads the outcome from the host's log, the
 * recorded core calls and the server model. Clients are put into the model first, since the card
 * looks its peer up when built.
 */
#include "disconnected_card.h"

#include "testing/card_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace ui::cm {
namespace {

using testing::CardFixture;

std::vector<std::string> tabKeys(const ServerModel& server)
{
    std::vector<std::string> keys;
    for (const auto& tab : server.tabController.state().tabs) {
        keys.push_back(tab.key);
    }
    return keys;
}

TEST(CmDisconnectedCard, AloneTheWindowClosesAfter5s)
{
    CardFixture f;
    f.holdClient(5, "512384907", {{"disconnected", true}});
    auto* card = f.mount(new DisconnectedCard(*f.instance, f.server(), 5));
    EXPECT_EQ(card->text().text(), "The session with user512384907 has ended");
    EXPECT_EQ(card->text().textFormat(), Qt::PlainText);
    // Stops 1 ms short of kCloseMs, so the next step pins the limit exactly.
    f.advance(4999);
    EXPECT_TRUE(f.host.logOf("main: close").empty());
    f.advance(1);
    EXPECT_EQ(f.host.logOf("main: close").size(), 1u);
    // Closing the window returns from close() before the core call that removes a single
    // connection.
    EXPECT_EQ(f.core.callCount("cmRemoveDisconnectedConnection"), 0u);
}

TEST(CmDisconnectedCard, CloseClosesAtOnce)
{
    CardFixture f;
    f.holdClient(5, "512384907", {{"disconnected", true}});
    auto* card = f.mount(new DisconnectedCard(*f.instance, f.server(), 5));
    f.click(&card->closeButton());
    EXPECT_EQ(f.host.logOf("main: close").size(), 1u);
    // Twice the delay, enough for a timer left running to log a second close.
    f.advance(10000);
    EXPECT_EQ(f.host.logOf("main: close").size(), 1u) << "the timer went with it";
}

TEST(CmDisconnectedCard, BesideALiveFileTransferOnlyThisConnectionGoes)
{
    CardFixture f;
    f.holdClient(5, "512384907", {{"disconnected", true}});
    f.holdClient(6, "741852963", {{"is_file_transfer", true}});
    f.mount(new DisconnectedCard(*f.instance, f.server(), 5));
    f.advance(5000);
    EXPECT_TRUE(f.host.logOf("main: close").empty());
    const auto calls = f.core.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "cmRemoveDisconnectedConnection(5)"), calls.end());
    ASSERT_EQ(f.server().clients.size(), 1u);
    EXPECT_EQ(f.server().clients[0].id, 6);
    // Tab keys are the connection ids as text, so only client 6 keeps its tab.
    EXPECT_EQ(tabKeys(f.server()), std::vector<std::string>{"6"});
}

TEST(CmDisconnectedCard, ANewConnectionOfTheSamePeerWithin5sReplacesTheCard)
{
    CardFixture f;
    f.holdClient(5, "512384907", {{"disconnected", true}});
    auto* card = f.mount(new DisconnectedCard(*f.instance, f.server(), 5));
    f.advance(3000);
    f.hold(8, "512384907", {{"authorized", false}});
    EXPECT_EQ(f.server().findClient(5), nullptr) << "the ended session made room";
    EXPECT_FALSE(card->closing());
    // The timer had 2000 ms left, so these 10000 would run it out if it were still active.
    f.advance(10000);
    EXPECT_TRUE(f.host.logOf("main: close").empty());
    EXPECT_EQ(f.core.callCount("cmRemoveDisconnectedConnection"), 0u);
}

} // namespace
} // namespace ui::cm
