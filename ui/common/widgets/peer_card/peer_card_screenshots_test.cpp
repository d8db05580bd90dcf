// The three card layouts with believable peers, as a user sees them: with and without an alias,
// with 3 and 30 tags, online and offline, one card hovered; and the grid in multi-selection mode
// with the Shift anchor outlined. Written to <build>/screenshots/peer_cards_*.png.

#include "peer_card_delegate.h"
#include "testing/peer_card_fixture.h"

#include <screenshot.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>

namespace ui {
namespace {

// Renders six fixed peers through the fixture's card view and saves what it paints. Each shot runs
// in one order: layout() fills the view and sets its geometry, hoverCard() or the tab model
// changes the state, and shoot() grabs the result. The helpers share the fixture's view and
// listModel, so layout() has to come first. settle() follows each change, so that pending events
// are handled before the picture is taken.
PeerList demoPeers()
{
    const auto peer = [](std::string id, std::string alias, std::string user, std::string host, std::string platform,
                         bool online, std::vector<std::string> tags) {
        auto p = std::make_shared<Peer>();
        p->id = std::move(id);
        p->alias = std::move(alias);
        p->username = std::move(user);
        p->hostname = std::move(host);
        p->platform = std::move(platform);
        p->online = online;
        p->tags = std::move(tags);
        return p;
    };
    std::vector<std::string> many;
    for (int i = 1; i <= 30; ++i) {
        many.push_back("Site " + std::to_string(i));
    }
    return {
        peer("512384907", "", "anna", "Annas-MacBook-Air.local", "Mac OS", true, {"Work", "Design", "Berlin"}),
        peer("741852963", "Tomas' office PC", "tomas", "TOMAS-PC", "Windows", false, {}),
        peer("987654321", "Demo peer", "demo", "demo-host", "Linux", true, many),
        peer("306118425", "", "", "pixel-8", "Android", false, {"Mobile"}),
        peer("220450981", "Build server", "build", "ci-runner-03", "Linux", true, {}),
        peer("664201337", "", "front desk", "RECEPTION", "Windows", false, {"Office", "Lobby"}),
    };
}

class PeerCardScreenshots : public testing::PeerCardFixture
{
protected:
    QListView& layout(PeerUiType type, int width, int height)
    {
        auto& v = cards(PeerTabIndex::recent, type, demoPeers(), width, height);
        // The list type stays in QListView's default mode. In icon mode items can be dragged by
        // default, so Static pins the cards, and Adjust lays them out again when the view is
        // resized.
        if (type != PeerUiType::list) {
            v.setViewMode(QListView::IconMode);
            v.setMovement(QListView::Static);
            v.setResizeMode(QListView::Adjust);
        }
        v.setSpacing(6);
        settle();
        return v;
    }
    void hoverCard(int row)
    {
        // visualRect() is only useful once the items are laid out, which the settle() in layout()
        // sees to. The old position (-1, -1) lies outside the viewport, so the move reads as the
        // pointer entering it.
        const QPoint at = view->visualRect(listModel->index(row)).center();
        QHoverEvent move(QEvent::HoverMove, at, view->viewport()->mapToGlobal(at), QPoint(-1, -1));
        QApplication::sendEvent(view->viewport(), &move);
        settle();
    }
    void shoot(const std::string& name)
    {
        const auto path = testing::screenshot(*view, name);
        // Only the writing of the picture is checked; its content is not compared with anything.
        EXPECT_FALSE(path.empty()) << name;
    }
};

TEST_F(PeerCardScreenshots, TheThreeLayouts)
{
    layout(PeerUiType::grid, 720, 320);
    hoverCard(1);
    shoot("peer_cards_grid");

    layout(PeerUiType::tile, 720, 120);
    hoverCard(1);
    shoot("peer_cards_tile");

    layout(PeerUiType::list, 600, 330);
    hoverCard(1);
    shoot("peer_cards_list");
}

TEST_F(PeerCardScreenshots, MultiSelectionWithTheAnchor)
{
    auto& v = layout(PeerUiType::grid, 720, 320);
    auto& tabs = root->peerTabModel;
    tabs.setCurrentTabCachedPeers(listModel->peers());
    tabs.setMultiSelectionMode(true);
    settle();
    tabs.select(listModel->peers()[0]);
    // With Shift down, the second select() takes the range from the anchor: rows 0 and 2 are
    // named, row 1 comes along, which gives the 3 peers expected below.
    tabs.setShiftDown(true);
    tabs.select(listModel->peers()[2]);
    settle();
    EXPECT_EQ(tabs.selectedPeers().size(), 3u);
    v.viewport()->update();
    settle();
    shoot("peer_cards_grid_selection");
}

} // namespace
} // namespace ui
