// What a suggestion row shows: the title, the id suffix, the user line, the tag dots with their
// colours and the tooltip; and a tap anywhere chooses it.

#include "autocomplete_peer_tile.h"

#include <testing/peer_card_fixture.h>

#include <gtest/gtest.h>

#include <QTest>

namespace ui {
namespace {

using AutocompleteTile = testing::PeerCardFixture;

// The arguments after the id default to empty, so a case names just the parts it tests; the tags
// start empty and are filled in by the tests that need them.
Peer peerOf(std::string id, std::string user = "", std::string host = "", std::string alias = "")
{
    Peer p;
    p.id = std::move(id);
    p.username = std::move(user);
    p.hostname = std::move(host);
    p.alias = std::move(alias);
    return p;
}

TEST_F(AutocompleteTile, TitleAndUserLine)
{
    // The built-in option that hides user names on cards does not reach the rows.
    f.core.setOption("buildin", "hide-username-on-card", "Y");
    struct Case
    {
        Peer peer;
        QString title, suffix, user;
    };
    // A nine-digit id is grouped by threes as a title, but the suffix after an alias keeps it
    // ungrouped, and "abc" passes unchanged. With one of user and host missing, the other stands
    // without "@".
    const std::vector<Case> cases{
        {peerOf("123456789", "anna", "ANNA-PC"), "123 456 789", "", "anna@ANNA-PC"},
        {peerOf("123456789", "", "ANNA-PC", "Office"), "Office", "(123456789)", "ANNA-PC"},
        {peerOf("abc", "anna"), "abc", "", "anna"},
        {peerOf("12", "", "", "<b>x</b>"), "<b>x</b>", "(12)", ""},
    };
    for (const auto& c : cases) {
        const auto content = autocompleteTileContent(instance(), c.peer);
        EXPECT_EQ(content.title, c.title) << c.peer.id;
        EXPECT_EQ(content.idSuffix, c.suffix) << c.peer.id;
        EXPECT_EQ(content.userLine, c.user) << c.peer.id;
    }
}

TEST_F(AutocompleteTile, TagDotsInTheBooksColoursAndTheTooltip)
{
    auto book = useBook(testing::Book::personal, {"work", "home"});
    // "home" is left out of this map, so its dot is compared below with whatever colour the model
    // returns for it.
    book->tagColors.set({{"work", 0xFF112233}});
    Peer peer = peerOf("1");
    EXPECT_TRUE(autocompleteTileContent(instance(), peer).tagColors.empty());
    EXPECT_TRUE(autocompleteTileContent(instance(), peer).tooltip.isEmpty());
    peer.tags = {"work", "home"};
    const auto content = autocompleteTileContent(instance(), peer);
    ASSERT_EQ(content.tagColors.size(), 2u);
    EXPECT_EQ(content.tagColors[0], QColor::fromRgba(0xFF112233));
    EXPECT_EQ(content.tagColors[1].rgba(), root->abModel.getCurrentAbTagColor("home"));
    EXPECT_EQ(content.tooltip, "Tags: work, home");
    // Two tags and these thirty make 32, more than the dots a row may have, while t29, the last
    // one added, must still reach the tooltip.
    for (int i = 0; i < 30; ++i) {
        peer.tags.push_back("t" + std::to_string(i));
    }
    const auto many = autocompleteTileContent(instance(), peer);
    EXPECT_EQ(many.tagColors.size(), kMaxTagDots);
    EXPECT_TRUE(many.tooltip.endsWith(", t29")) << "the tooltip names every tag";
}

TEST_F(AutocompleteTile, ATapAnywhereChooses)
{
    int chosen = 0;
    auto* tile = new AutocompletePeerTile(
        instance(), [&chosen] { ++chosen; }, peerOf("1"), window());
    tile->setGeometry(0, 0, 300, AutocompletePeerTile::kHeight);
    tile->show();
    settle();
    // (2, 2) lies in the 5 px side margin and (290, 40) inside the painted row, near its end.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(290, 40));
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(tile->height(), 47) << "42 and 5 below";
    // The callback holds `chosen` by reference, so the tile goes before that local does instead of
    // living on with its parent window.
    delete tile;
}

} // namespace
} // namespace ui
