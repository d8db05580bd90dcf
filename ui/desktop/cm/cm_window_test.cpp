/*
 * Tests the connection-manager window as a whole: which face and card a client list leads to, what
 * the host is asked for and when, how closing proceeds and what a tab selection changes. The tests
 * add clients to a WindowFixture, move its clock with advance() and read the result from the
 * widgets, the core's recorded calls or the host's log. As time passes only on request, limits can
 * be checked to the millisecond.
 */
#include "approval_card.h"
#include "client_card.h"
#include "cm_card.h"
#include "connection_card.h"
#include "controlled_panel.h"
#include "disconnected_card.h"
#include "host_mic.h"

#include "testing/window_fixture.h"

#include <cm_window_state.h>
#include <desktop_tab.h>
#include <option_rules.h>
#include <tab_strip.h>
#include <unread_badge.h>
#include <window_names.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>

namespace ui::cm {
namespace {

using testing::WindowFixture;
using Json = nlohmann::ordered_json;

// Laid over the fixture's own client, which is an authorised remote one when nothing is changed.
const Json kWaiting = {{"authorized", false}};
const Json kFile = {{"is_file_transfer", true}};

void hover(QWidget* widget)
{
    // Sent straight to the widget, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(widget, &enter);
}

TEST(CmWindowFaces, TheCardFollowsTheClientsState)
{
    struct Case
    {
        const char* what;
        Json changes;
        const char* mode;
        ConnectionCardKind kind;
    };
    // The two waiting rows differ only in the approve mode: "click" brings the approval card,
    // "password" the client card.
    for (const auto& c : {Case{"authorised: the dock panel", Json::object(), "", ConnectionCardKind::dockPanel},
                          Case{"waiting: the approval card", kWaiting, "click", ConnectionCardKind::approval},
                          Case{"password mode: the client card", kWaiting, "password", ConnectionCardKind::client},
                          Case{"ended: the ended card", {{"disconnected", true}}, "", ConnectionCardKind::ended}}) {
        SCOPED_TRACE(c.what);
        WindowFixture f;
        f.server().approveMode = c.mode;
        f.add(1, "111", c.changes);
        f.refresh();
        ASSERT_EQ(f.manager().face(), CmFace::card);
        ASSERT_TRUE(f.manager().card());
        EXPECT_EQ(f.manager().card()->kind(), c.kind);
        // The kind and the class of the widget are checked apart, since kind() alone would not
        // show that the matching card was really built.
        const bool right = c.kind == ConnectionCardKind::dockPanel  ? bool(f.shownCard<ControlledPanel>())
                           : c.kind == ConnectionCardKind::approval ? bool(f.shownCard<ApprovalCard>())
                           : c.kind == ConnectionCardKind::client   ? bool(f.shownCard<ClientCard>())
                                                                    : bool(f.shownCard<DisconnectedCard>());
        EXPECT_TRUE(right);
    }
}

TEST(CmWindowFaces, AnAcceptedClickTurnsTheApprovalCardIntoTheDockPanel)
{
    WindowFixture f;
    f.allowRemoteModification();
    f.add(1, "111", kWaiting);
    f.refresh();
    ASSERT_TRUE(f.shownCard<ApprovalCard>());
    ASSERT_TRUE(f.press("Allow control"));
    f.refresh();
    EXPECT_TRUE(f.shownCard<ControlledPanel>());
    // Exactly one answer goes to the core for one press.
    EXPECT_EQ(f.core.callCount("cmLoginRes"), 1u);
}

TEST(CmWindowFaces, AFileClientBesideARemoteOneGivesOneTabEachWithTooltipAndBadge)
{
    WindowFixture f;
    f.add(1, "111");
    f.add(2, "222", kFile);
    f.refresh();
    ASSERT_EQ(f.manager().face(), CmFace::tabs);
    EXPECT_FALSE(f.manager().card());
    auto* tabs = f.manager().tabs();
    ASSERT_TRUE(tabs);
    const auto pills = tabs->strip()->pills();
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[0]->key(), "1");
    EXPECT_EQ(pills[1]->key(), "2");
    EXPECT_LE(pills[1]->labelView()->maximumWidth(), ConnectionManager::kTabLabelWidth);

    hover(pills[1]);
    // The tooltip is due after a full second: absent at 999 ms, present at 1000. The text is
    // compared as well, because QToolTip is shared by the application and might be showing another
    // widget's tip.
    f.advance(999);
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == "2");
    f.advance(1);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "2");
    // Left open, the shared tooltip could carry over into a later test.
    QToolTip::hideText();

    f.server().findClient(2)->unreadChatMessageCount->set(3);
    f.settle();
    auto* badge = tabs->strip()->pills()[1]->findChild<UnreadBadge*>("cmTabBadge");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->countText(), "3");
    EXPECT_TRUE(badge->isVisibleTo(pills[1]));
}

TEST(CmWindowFaces, WaitingHasATitleBarWhoseCloseButtonClosesTheWindow)
{
    WindowFixture f;
    ASSERT_EQ(f.manager().face(), CmFace::waiting);
    auto* text = f.window()->findChild<QLabel*>("cmWaitingText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Waiting");
    auto* close = f.window()->findChild<QToolButton*>("cmCloseButton");
    ASSERT_TRUE(close);
    // The click has to travel the whole way: the page goes into closing and the host is terminated
    // once.
    close->click();
    f.refresh();
    EXPECT_TRUE(f.page->closing());
    EXPECT_EQ(f.count("host: terminate"), 1u);
    // The drag area moves the window.
    QTest::mousePress(f.window()->findChild<QWidget*>("cmDragArea"), Qt::LeftButton);
    EXPECT_EQ(f.count("main: startDragging"), 1u);
}

TEST(CmWindowFit, TheFirstCardsHostSequence)
{
    WindowFixture f;
    f.add(1, "111");
    f.refresh();
    f.advance(100);
    const QRect area = f.window()->screen()->availableGeometry();
    // Dividing by 2.0 keeps the half of an odd remainder: a width of 1365 gives 412.5, where
    // integer division would give 412.
    const double x = area.x() + (area.width() - 540) / 2.0;
    const std::string bounds = "main: setBounds " + QString::number(x).toStdString() + "," +
                               QString::number(area.y() + 8).toStdString() + " 540x500";
    std::vector<std::string> steps;
    for (const auto& line : f.host.log) {
        if (line.starts_with("host: setWindowFrameless") || line.starts_with("host: forceRepaint") ||
            line.starts_with("main: setBounds") || line.starts_with("host: setWindowClip")) {
            // The search starts at 6, just past "host: " or "main: ", so the cut falls before the
            // arguments: "main: setBounds 690,8 540x500" becomes "main: setBounds". A line without
            // arguments finds no space and stays whole.
            steps.push_back(line.substr(0, line.find(' ', 6)));
        }
    }
    EXPECT_EQ(f.count("host: setWindowFrameless"), 1u);
    EXPECT_EQ(f.host.logOf("main: setBounds"), std::vector<std::string>{bounds});
    const auto& state = cmWindowState(*f.instance);
    EXPECT_TRUE(state.cmPlaced);
    EXPECT_TRUE(state.cmCardClientShown);
    ASSERT_TRUE(state.cmWindowSavedPosition);
    EXPECT_EQ(state.cmWindowSavedPosition->second, area.y() + 8);
    // Frameless first; then the placement: bounds, repaint, 32 ms, repaint, the clip re-applied.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), "host: setWindowFrameless");
    const auto placed = std::find(steps.begin(), steps.end(), "main: setBounds");
    ASSERT_NE(placed, steps.end());
    // The card's own first repaint may fall between; the placement's steps come in this order.
    const std::vector<std::string> placement = {"host: forceRepaint", "host: forceRepaint", "host: setWindowClip"};
    auto step = placement.begin();
    // The expected list advances only on a match, so other entries may lie between but the order
    // must hold. Reaching its end means that all three steps were found after the bounds.
    for (auto it = placed; it != steps.end() && step != placement.end(); ++it) {
        if (*it == *step) {
            ++step;
        }
    }
    EXPECT_EQ(step, placement.end());
    EXPECT_EQ(steps.back(), "host: setWindowClip") << "the re-apply closes the placement";

    // A second build neither places nor turns frameless again.
    f.add(2, "222");
    // The second client leaves the list in card mode, so run() goes through its card branch again
    // and only its stored flags hold the requests back.
    f.refresh();
    EXPECT_EQ(f.count("host: setWindowFrameless"), 1u);
    EXPECT_EQ(f.count("main: setBounds"), 1u);
}

TEST(CmWindowFit, TheRepaintsAre32MsApart)
{
    WindowFixture f;
    f.add(1, "111");
    f.settle();
    // The placement's first repaint is already counted here and its second waits out
    // kRepaintGapMs: nothing new at 31 ms, one more at 32.
    const auto repaints = f.count("host: forceRepaint");
    f.advance(31);
    EXPECT_EQ(f.count("host: forceRepaint"), repaints);
    f.advance(1);
    EXPECT_EQ(f.count("host: forceRepaint"), repaints + 1);
}

TEST(CmWindowFit, ExclusionAndYieldAreSentOnlyOnChange)
{
    WindowFixture f;
    // The first evaluation (no card) sent false at start.
    f.add(1, "111");
    f.refresh();
    EXPECT_EQ(f.host.logOf("host: setWindowExcludeFromCapture"),
              std::vector<std::string>{"host: setWindowExcludeFromCapture true"});
    EXPECT_EQ(f.host.logOf("host: setYieldToRemoteInput"),
              std::vector<std::string>{"host: setYieldToRemoteInput true"});
    f.add(2, "222");
    f.refresh();
    // A second live client leaves the value at true, so nothing is sent.
    EXPECT_EQ(f.count("host: setWindowExcludeFromCapture"), 1u);
    // Ending the first of two changes nothing, as the other is still live; the value drops to
    // false with the second.
    f.end(1);
    f.end(2);
    EXPECT_EQ(f.host.logOf("host: setWindowExcludeFromCapture").back(), "host: setWindowExcludeFromCapture false")
        << "all ended: nothing live is shown";
    // One request for the change to true and one for the change back.
    EXPECT_EQ(f.count("host: setYieldToRemoteInput"), 2u);
}

TEST(CmWindowFit, NoFramelessRequestInTabMode)
{
    WindowFixture f;
    // A file client makes cmCardIndex() negative, so run() sees no card and asks for neither the
    // frame change nor a placement, even with a remote client beside it.
    f.add(1, "111", kFile);
    f.add(2, "222");
    f.refresh();
    EXPECT_EQ(f.manager().face(), CmFace::tabs);
    EXPECT_EQ(f.count("host: setWindowFrameless"), 0u);
    EXPECT_EQ(f.count("main: setBounds"), 0u);
    // The remote client's dock panel inside its tab leaves the tabbed window unclipped.
    f.server().tabController.jumpTo(1);
    f.settle();
    ASSERT_TRUE(f.window()->findChild<QWidget*>("cmControlledPanel"));
    EXPECT_EQ(f.count("host: setWindowClip"), 0u);
}

TEST(CmWindowFit, FocusAttemptsAt0And250And600MsDroppedOnceAccepted)
{
    {
        WindowFixture f;
        // The client is left waiting, so the whole burst runs: 249 + 1 reaches the attempt at 250
        // ms and 350 more the one at 600. The further 5000 ms show that no attempt follows.
        f.add(1, "111", kWaiting);
        f.settle();
        EXPECT_EQ(f.count("host: focusWindow"), 1u);
        f.advance(249);
        EXPECT_EQ(f.count("host: focusWindow"), 1u);
        f.advance(1);
        EXPECT_EQ(f.count("host: focusWindow"), 2u);
        f.advance(350);
        EXPECT_EQ(f.count("host: focusWindow"), 3u);
        f.advance(5000);
        EXPECT_EQ(f.count("host: focusWindow"), 3u);
    }
    WindowFixture f;
    f.add(1, "111", kWaiting);
    f.settle();
    EXPECT_EQ(f.count("host: focusWindow"), 1u);
    // Accepted while the attempts at 250 and 600 ms are still pending. The next run() finds the
    // card no longer waiting and clears focusBurst, which those timers test before they ask for
    // focus.
    f.server().sendLoginResponse(*f.server().findClient(1), true);
    f.refresh();
    f.advance(1000);
    EXPECT_EQ(f.count("host: focusWindow"), 1u) << "accepted: the later attempts do nothing";
}

TEST(CmWindowFit, TheFitSwitchesTheMicrophoneOffWithoutAController)
{
    WindowFixture f;
    f.add(1, "111");
    f.refresh();
    // Switched on while an authorised client is connected; ending that client leaves no
    // controller, and the next fit takes the flag back.
    hostMicOn(*f.instance).set(true);
    f.end(1);
    EXPECT_FALSE(hostMicOn(*f.instance).get());
    EXPECT_EQ(f.core.callCount("cmSetHostMic"), 0u) << "the flag alone";
}

TEST(CmWindowClose, TheTabCloseButton)
{
    {
        SCOPED_TRACE("one tab closes at once");
        WindowFixture f;
        // A file client, because a lone remote client would be shown as a card and not in tabs.
        f.add(1, "111", kFile);
        f.refresh();
        ASSERT_EQ(f.manager().face(), CmFace::tabs);
        f.closeEvent();
        f.refresh();
        EXPECT_EQ(f.count("host: terminate"), 1u);
    }
    {
        SCOPED_TRACE("two tabs with the option off");
        WindowFixture f;
        // Set before the close event, so that two tabs close without the question asked further
        // down.
        f.core.setOption("local", "enable-confirm-closing-tabs", "N");
        f.add(1, "111", kFile);
        f.add(2, "222");
        f.refresh();
        f.closeEvent();
        f.refresh();
        EXPECT_EQ(f.count("host: terminate"), 1u);
    }
    SCOPED_TRACE("two tabs with the option on: asked first");
    WindowFixture f;
    f.add(1, "111", kFile);
    f.add(2, "222");
    f.refresh();
    f.closeEvent();
    f.refresh();
    // The question must hold the close back until it is answered.
    EXPECT_EQ(f.count("host: terminate"), 0u);
    ASSERT_TRUE(f.window()->findChild<QCheckBox*>("confirmClosingTabs"));
    EXPECT_TRUE(f.press("Cancel"));
    f.refresh();
    EXPECT_EQ(f.count("host: terminate"), 0u);
    // Cancelling has to leave the page out of its closing state, so that the next close event asks
    // again and can still succeed.
    EXPECT_FALSE(f.page->closing());
    f.closeEvent();
    f.refresh();
    EXPECT_TRUE(f.press("OK"));
    f.refresh();
    EXPECT_EQ(f.count("host: terminate"), 1u);
}

TEST(CmWindowClose, TheLastTabRemovedClosesTheWindow)
{
    WindowFixture f;
    f.add(1, "111", kFile);
    f.refresh();
    // With close "true" the client's tab goes at once, not after the time an ended session stays
    // visible, and as it was the last one the window follows.
    f.server().onClientRemove({{"id", "1"}, {"close", "true"}});
    f.refresh();
    EXPECT_TRUE(f.page->closing());
    EXPECT_EQ(f.count("host: terminate"), 1u);
}

TEST(CmWindowClose, TheCloseEventEndsEveryConnectionAndTheRootThenTheHost)
{
    WindowFixture f;
    f.add(1, "111");
    f.add(2, "222", kWaiting);
    f.refresh();
    // The close calls are left unanswered, which holds the shutdown halfway: both connections have
    // been asked to close and the root is closed, but the host must still be running.
    f.core.never("cmCloseConnection");
    f.closeEvent();
    f.refresh();
    // The client still waiting for approval is closed like the authorised one.
    EXPECT_EQ(f.core.callsOf({"cmCloseConnection"}),
              (std::vector<std::string>{"cmCloseConnection(1)", "cmCloseConnection(2)"}));
    EXPECT_TRUE(f.root->closed) << "the root closes at once, beside the connections";
    EXPECT_EQ(f.count("host: terminate"), 0u) << "not before both ended";
    EXPECT_EQ(f.core.callCount("cmCloseConnectionWindow"), 0u) << "the operator's close";
}

TEST(CmTabSelection, SelectingATab)
{
    WindowFixture f;
    f.add(1, "111");
    f.add(2, "222", kFile);
    f.refresh();
    f.server().findClient(2)->unreadChatMessageCount->set(2);
    f.server().tabController.jumpTo(1);
    // Read before any refresh, since the chat key has to follow the selection at once while the
    // unread count waits for the frame.
    EXPECT_EQ(f.chat().currentKey().peerId, "222");
    EXPECT_EQ(f.chat().currentKey().connId, 2);
    EXPECT_EQ(f.server().findClient(2)->unreadChatMessageCount->get(), 2) << "reset after the frame";
    f.refresh();
    EXPECT_EQ(f.server().findClient(2)->unreadChatMessageCount->get(), 0);
    EXPECT_TRUE(f.chat().isShowCMSidePage()) << "the chat page opened";
    EXPECT_EQ(f.control()->title, getWindowNameWithId(*f.instance, "222"));
    ASSERT_TRUE(f.files().currentJobTable.get());
    // The current table must be the one kept under connection 2, so entries added there show up in
    // the log.
    EXPECT_EQ(f.files().currentJobTable.get(), f.files().jobTables.at(2));

    // Keys that are no number, or match no client, change nothing.
    const std::string title = f.control()->title;
    f.manager().onTabSelected("x");
    f.manager().onTabSelected("99");
    f.refresh();
    EXPECT_EQ(f.chat().currentKey().connId, 2);
    EXPECT_EQ(f.control()->title, title);
}

} // namespace
} // namespace ui::cm
