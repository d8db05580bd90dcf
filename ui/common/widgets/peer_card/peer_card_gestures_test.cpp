// The cards' pointer as a user works it in a list view: the hover border, the more-button's menu
// at the pressed point, a double click that connects outside multi-selection, a tap and a long
// press that select inside it, and the check box with the anchor's outline while Shift is held.

#include "peer_card_delegate.h"
#include "testing/peer_card_fixture.h"

#include <popup_menu.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QHoverEvent>
#include <QTest>

namespace ui {
namespace {

// The first grid card lies at the view's origin; its more-button and check box are centred here.
constexpr QPoint kTrailing{200, 120};
constexpr QPoint kBody{60, 50};

class PeerCardGestures : public testing::PeerCardFixture
{
protected:
    QListView& grid()
    {
        peers = {makePeer("555000201", "Office"), makePeer("555000202"), makePeer("555000203")};
        return cards(PeerTabIndex::recent, PeerUiType::grid, peers, 480, 460);
    }
    QImage shot() { return view->viewport()->grab().toImage(); }
    void hover(QPoint at, QPoint from)
    {
        QHoverEvent move(QEvent::HoverMove, at, view->viewport()->mapToGlobal(at), from);
        QApplication::sendEvent(view->viewport(), &move);
        settle();
    }
    QWidget* openMenu() const
    {
        for (auto* top : QApplication::topLevelWidgets()) {
            if (auto* menu = dynamic_cast<PopupMenuWindow*>(top); menu && menu->isVisible()) {
                return menu;
            }
        }
        return nullptr;
    }
    PeerTabModel& tabs() { return root->peerTabModel; }
    // As a window system delivers one: a click, then the second press as a double click.
    void doubleClick(QPoint at)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    void enterSelection()
    {
        tabs().setCurrentTabCachedPeers(peers);
        tabs().setMultiSelectionMode(true);
        settle();
    }

    PeerList peers;
};

TEST_F(PeerCardGestures, AHoverSetsAndClearsTheBorder)
{
    grid();
    const QColor primary = MyTheme::current(instance()).scheme.primary;
    const QPoint edge(1, 70);
    EXPECT_NE(shot().pixelColor(edge), primary);
    hover(kBody, QPoint(-1, -1));
    EXPECT_EQ(shot().pixelColor(edge), primary);
    QEvent leave(QEvent::HoverLeave);
    QHoverEvent out(QEvent::HoverLeave, QPoint(-1, -1), QPoint(-1, -1), kBody);
    QApplication::sendEvent(view->viewport(), &out);
    settle();
    EXPECT_NE(shot().pixelColor(edge), primary);
}

TEST_F(PeerCardGestures, TheMoreButtonOpensTheMenuAtThePressedPoint)
{
    grid();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, kTrailing);
    settle();
    EXPECT_EQ(openMenu(), nullptr) << "the press only stores the point";
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, kTrailing);
    settle();
    auto* menu = dynamic_cast<PopupMenuWindow*>(openMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->menu().mapToGlobal(QPoint(0, 0)), view->viewport()->mapToGlobal(kTrailing));
    menu->dismiss();
    settle();
}

TEST_F(PeerCardGestures, ADoubleClickConnectsOnlyOutsideMultiSelection)
{
    grid();
    f.core.clearCalls();
    doubleClick(kBody);
    EXPECT_EQ(f.core.callCount("mainHandleRelayId"), 1u);

    enterSelection();
    f.core.clearCalls();
    doubleClick(kBody);
    EXPECT_EQ(f.core.callCount("mainHandleRelayId"), 0u);
}

TEST_F(PeerCardGestures, ATapAndALongPressSelectInTheMode)
{
    grid();
    // Outside the mode a tap selects nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, kBody);
    settle();
    EXPECT_TRUE(tabs().selectedPeers().empty());

    enterSelection();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, kBody);
    settle();
    EXPECT_TRUE(tabs().isPeerSelected("555000201"));

    const QPoint second(60, 190);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, second);
    advance(PeerCardDelegate::kLongPressMs - 1);
    EXPECT_FALSE(tabs().isPeerSelected("555000202"));
    advance(1);
    EXPECT_TRUE(tabs().isPeerSelected("555000202")) << "selected while still held";
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, second);
    settle();
    EXPECT_TRUE(tabs().isPeerSelected("555000202")) << "the release does not toggle it back";
}

TEST_F(PeerCardGestures, TheCheckBoxAndTheAnchorOutlineWhileShiftIsHeld)
{
    grid();
    enterSelection();
    const QColor blue = QColor::fromRgba(0xFF2F628C);
    // The box spans 192..207 in both directions of the trailing control.
    const QPoint inBox(196, 116);
    const QPoint aboveBox(200, 110);
    EXPECT_NE(shot().pixelColor(inBox), blue);
    tabs().select(peers[0]);
    settle();
    EXPECT_EQ(shot().pixelColor(inBox), blue) << "checked";
    EXPECT_NE(shot().pixelColor(aboveBox), blue);
    tabs().setShiftDown(true);
    settle();
    EXPECT_EQ(shot().pixelColor(aboveBox), blue) << "the anchor outlined";
    tabs().setShiftDown(false);
    settle();
    EXPECT_NE(shot().pixelColor(aboveBox), blue);
}

} // namespace
} // namespace ui
