/*
 * Sends clicks, moves and wheel turns to a shown window and checks where they land: the page body,
 * the blocking middle layer or an entry above it. The page fixture builds instance, session, state
 * and overlay once per test; the tests then flip the shared blocked state or the chat model and
 * read the event log that the body keeps. Queued work, such as a dialog appearing, is checked only
 * after the scheduler and the posted events have run. The quality monitor needs no page: its test
 * sets the model's fields and emits the change signal itself.
 */
#include "blockable_overlay.h"
#include "draggable_chat_window.h"
#include "draggable_mobile_actions.h"
#include "quality_monitor.h"

#include <app_harness.h>
#include <dialog_manager.h>
#include <ffi.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

#include <memory>
#include <vector>

namespace ui {
namespace {

using testing::InstanceFixture;

// The page body: counts the pointer events that reach it.
class CountingBody : public QWidget
{
public:
    // In order of arrival and never trimmed here, so a test that wants to count one phase alone
    // clears it first.
    std::vector<QEvent::Type> events;
    std::size_t count(QEvent::Type type) const { return std::size_t(std::count(events.begin(), events.end(), type)); }

protected:
    // Returning true marks the event as handled, so it does not travel on to the parent widgets. A
    // double-click press has its own event type and is not recorded.
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            events.push_back(event->type());
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

struct Page
{
    Page()
    {
        fx.init("main");
        DraggablePositions::load(*fx.instance);
        ffi = FFI::create(*fx.instance);
        state = std::make_shared<BlockableOverlayState>(*fx.instance);
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        body = new CountingBody();
        // Without tracking, Qt delivers moves only while a button is down, and the plain moves of
        // the tests would not be counted.
        body->setMouseTracking(true);
        overlay = new BlockableOverlay(body, state, window.get());
        overlay->setGeometry(0, 0, 1000, 800);
        window->show();
        // The helpers below send to the native window handle, which exists only once the window
        // has been created; waiting for exposure also makes sure it is on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Alternates between the two queues because a scheduler job may post a Qt event and that event
    // may queue another job. Three rounds cover short chains; a longer chain would still be
    // unfinished on return.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            fx.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
        }
    }
    QWindow* handle() const { return window->windowHandle(); }
    void click(QPoint at) { QTest::mouseClick(handle(), Qt::LeftButton, {}, at); }
    void move(QPoint at) { QTest::mouseMove(handle(), at); }
    // Sent straight to the deepest child under the point, or to the window if there is none.
    // childAt() passes over widgets with WA_TransparentForMouseEvents, so the wheel meets the
    // middle layer only while that blocks, as a click does. The angle delta of 120 is one notch of
    // an ordinary wheel.
    void wheel(QPoint at)
    {
        QWheelEvent wheel(at, window->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window->childAt(at) ? window->childAt(at) : window.get(), &wheel);
    }

    // The order of these members matters: they are destroyed from the bottom up, so the window
    // goes first, while the state, the session and the fixture's instance still exist.
    InstanceFixture fx;
    std::shared_ptr<FFI> ffi;
    std::shared_ptr<BlockableOverlayState> state;
    CountingBody* body = nullptr;
    BlockableOverlay* overlay = nullptr;
    std::unique_ptr<QWidget> window;
};

// The same gestures run through three phases, unblocked, blocked and unblocked again, so the test
// also shows that blocking leaves nothing behind.
TEST(BlockableOverlay, BlockedCatchesEveryPointerEventUnblockedPassesThem)
{
    Page page;
    const QPoint at(300, 300);
    page.click(at);
    page.move(QPoint(310, 320));
    page.wheel(at);
    EXPECT_EQ(page.body->count(QEvent::MouseButtonPress), 1u);
    EXPECT_EQ(page.body->count(QEvent::MouseButtonRelease), 1u);
    // At least one rather than exactly one: Qt may add a move of its own when a press arrives at a
    // new place.
    EXPECT_GE(page.body->count(QEvent::MouseMove), 1u);
    EXPECT_EQ(page.body->count(QEvent::Wheel), 1u);
    EXPECT_TRUE(page.overlay->middleLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));

    int blockedClicks = 0;
    page.state->blockedClickHandler = [&] { ++blockedClicks; };
    page.state->setMiddleBlocked(true);
    EXPECT_FALSE(page.overlay->middleLayer()->testAttribute(Qt::WA_TransparentForMouseEvents));
    page.body->events.clear();
    page.click(at);
    page.move(QPoint(330, 340));
    page.wheel(at);
    EXPECT_TRUE(page.body->events.empty());
    EXPECT_EQ(blockedClicks, 1);
    // The handler left it blocked: the next press is caught as well.
    page.click(QPoint(10, 10));
    EXPECT_EQ(blockedClicks, 2);
    EXPECT_TRUE(page.body->events.empty());

    std::vector<bool> heard;
    page.state->addMiddleBlockedListener(page.window.get(), [&](bool blocked) { heard.push_back(blocked); });
    page.state->setMiddleBlocked(false);
    page.state->setMiddleBlocked(false);
    // A single false proves two things: registering does not replay the current value, which was
    // true, and the second setMiddleBlocked(false) changes nothing and so is not announced.
    EXPECT_EQ(heard, std::vector<bool>{false});
    page.click(at);
    EXPECT_EQ(page.body->count(QEvent::MouseButtonPress), 1u);
}

TEST(BlockableOverlay, DialogsAndTheChatWindowLieAboveTheMiddleLayer)
{
    Page page;
    // The empty chat builder is enough here, as this test never shows the chat window.
    page.state->applyFfi(*page.ffi, {});
    EXPECT_EQ(page.ffi->dialogManager().overlayKeyState().state(), page.overlay->overlay());
    page.state->setMiddleBlocked(true);

    // A floating entry above the blocked layer takes its own clicks.
    auto* entry = new CountingBody();
    entry->setGeometry(100, 100, 200, 100);
    ASSERT_TRUE(page.state->insertAboveMiddle(entry));
    page.click(QPoint(150, 150));
    EXPECT_EQ(entry->count(QEvent::MouseButtonPress), 1u);
    EXPECT_TRUE(page.body->events.empty());

    // A dialog of the session shows in this overlay, over the body.
    page.ffi->dialogManager().showLoading("Connecting...");
    page.settle();
    const auto layers = page.overlay->overlay()->layers();
    // The two layers are the entry and the dialog; the body and the middle layer are not counted
    // among them. The entry comes first because it was inserted before the dialog.
    EXPECT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers.front(), entry);

    // A state that is not bound to an overlay has nowhere to insert.
    BlockableOverlayState unbound(*page.fx.instance);
    auto* orphan = new QWidget();
    EXPECT_FALSE(unbound.insertAboveMiddle(orphan));
    // The refused insert took no ownership, so the widget is still the test's to delete.
    delete orphan;
}

// middleBlocked and isChatWindowFocused move as a pair: both are true once the window is shown,
// both false after a click on the page, and both true again after a click in the chat window.
TEST(BlockableOverlay, TheChatWindowIsTheMiddleLayersFocusSwitch)
{
    Page page;
    page.state->applyFfi(*page.ffi, [](ChatModel&) { return new QWidget(); });
    auto& chat = page.ffi->chatModel;
    chat.showChatWindowOverlay();
    page.settle();
    ASSERT_TRUE(chat.chatWindowShown());
    auto* window = page.overlay->overlay()->findChild<QWidget*>("draggableChatWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(page.state->middleBlocked.get());
    EXPECT_TRUE(chat.isChatWindowFocused.get());

    // A click on the page unblocks and dims the bar, and does not reach the view.
    page.click(QPoint(800, 600));
    EXPECT_FALSE(page.state->middleBlocked.get());
    EXPECT_FALSE(chat.isChatWindowFocused.get());
    EXPECT_TRUE(page.body->events.empty());
    // The next click reaches the view.
    page.click(QPoint(800, 600));
    EXPECT_EQ(page.body->count(QEvent::MouseButtonPress), 1u);
    // A click in the chat window blocks again.
    page.click(window->geometry().center());
    EXPECT_TRUE(page.state->middleBlocked.get());
    EXPECT_TRUE(chat.isChatWindowFocused.get());
    // Still the one press from before: the click in the chat window did not fall through to the
    // body.
    EXPECT_EQ(page.body->count(QEvent::MouseButtonPress), 1u);
    // Hiding it unblocks.
    chat.hideChatWindowOverlay();
    EXPECT_FALSE(page.state->middleBlocked.get());
}

TEST(QualityMonitorRows, TheRowTableAndNoSpaceWhileHidden)
{
    InstanceFixture fx;
    fx.init("main");
    auto ffi = FFI::create(*fx.instance);
    auto& model = ffi->qualityMonitorModel;
    QWidget parent;
    auto* monitor = new QualityMonitor(model, &parent);
    parent.show();
    EXPECT_TRUE(qualityMonitorRows(model).empty());
    EXPECT_TRUE(monitor->isHidden());

    using Row = QualityMonitorRow;
    const QColor green(0x4C, 0xAF, 0x50);
    model.show = true;
    model.data = {"1.2MB/s", "30", "25", "2000", "VP9", "4:2:0"};
    // The monitor rebuilds on this signal, so the fields have to be set before it. The cases
    // further down call qualityMonitorRows() directly and need no signal.
    Q_EMIT model.changed();
    EXPECT_FALSE(monitor->isHidden());
    EXPECT_EQ(monitor->rows(), (std::vector<Row>{{"Speed", "1.2MB/s", std::nullopt},
                                                 {"FPS", "30", std::nullopt},
                                                 {"Delay", "25ms", green},
                                                 {"Target Bitrate", "2000kb", std::nullopt},
                                                 {"Codec", "VP9", std::nullopt},
                                                 {"Chroma", "4:2:0", std::nullopt}}));
    // One line widget per row. The count is exact because this is the first filling: lines
    // replaced by a later rebuild stay children until the event loop deletes them.
    EXPECT_EQ(monitor->findChildren<QWidget*>(QRegularExpression("^qualityRow:")).size(), 6);
    EXPECT_LE(monitor->width(), QualityMonitor::kMaxWidth);

    struct Case
    {
        QualityMonitorData data;
        const char* delay;
        const char* bitrate;
    };
    // The fields are speed, frame rate, delay, bitrate, codec and chroma. "0 0", an empty text and
    // a missing frame rate all count as no frames, so the delay of 25 reads "0ms". "10 0" contains
    // a 1, so its delay of 7 stays "7ms". With 12 frames and no delay the dash still gets its
    // unit, "-ms".
    const Case cases[] = {
        {{std::nullopt, "0 0", "25", std::nullopt, std::nullopt, std::nullopt}, "0ms", "-kb"},
        {{std::nullopt, "", "25", "10", std::nullopt, std::nullopt}, "0ms", "10kb"},
        {{std::nullopt, std::nullopt, "25", std::nullopt, std::nullopt, std::nullopt}, "0ms", "-kb"},
        {{std::nullopt, "12", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, "-ms", "-kb"},
        {{std::nullopt, "10 0", "7", std::nullopt, std::nullopt, std::nullopt}, "7ms", "-kb"},
    };
    for (const auto& c : cases) {
        model.data = c.data;
        const auto rows = qualityMonitorRows(model);
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].value, "-");
        EXPECT_EQ(rows[2].value, c.delay);
        EXPECT_EQ(rows[3].value, c.bitrate);
    }

    ffi->ffiModel.cachedPeerData.streamType = "WebRTC";
    // The transport row depends on the session's cached peer data, not on model.data, so it joins
    // the six rows without a change to the figures. A connection that is not direct is marked
    // "(TURN)".
    ffi->ffiModel.cachedPeerData.direct = false;
    const auto rows = qualityMonitorRows(model);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.back(), (Row{"Transport", "WebRTC (TURN)", std::nullopt}));

    model.show = false;
    Q_EMIT model.changed();
    EXPECT_TRUE(monitor->isHidden());
}

// Sends the three events straight to the widget without hit testing, so the drag goes on even when
// the pointer ends far outside it. The release repeats the local point of the move although the
// widget may have moved by then; only the global position stays exact throughout.
void drag(QWidget* handle, QPoint from, QPoint by)
{
    const QPointF start = handle->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, from, start, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &press);
    // A move has no button of its own; the held left button is given in the set of pressed
    // buttons, which is how a handler can tell a drag from a hover.
    QMouseEvent move(QEvent::MouseMove, from + by, start + by, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, from + by, start + by, Qt::LeftButton, {}, {});
    QApplication::sendEvent(handle, &release);
}

TEST(ChatWindowOverlay, FirstPositionDragClampsAndCloseHides)
{
    Page page;
    page.state->applyFfi(*page.ffi, [](ChatModel&) { return new QWidget(); });
    auto& chat = page.ffi->chatModel;
    auto& stored = DraggablePositions::of(*page.fx.instance).chat;
    // Nothing is stored yet, and this is the case in which the point passed to
    // showChatWindowOverlay() is used. The end of the test shows the stored position winning over
    // the same point.
    ASSERT_TRUE(stored.isInvalid());
    chat.showChatWindowOverlay(QPoint(40, 60));
    auto* window = page.overlay->overlay()->findChild<QWidget*>("draggableChatWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->geometry(), QRect(40, 60, 250, 350));
    EXPECT_EQ(stored.position(), QPointF(40, 60));

    auto* bar = window->findChild<QWidget*>("customAppBar");
    ASSERT_NE(bar, nullptr);
    drag(bar, QPoint(20, 10), QPoint(900, 0));
    // 40 + 900 would be 940, but the overlay is 1000 wide and the window 250, so x stops at 1000 -
    // 250 = 750.
    EXPECT_EQ(window->pos(), QPoint(750, 60));
    EXPECT_EQ(chat.chatWindowPosition, QPoint(750, 60));
    drag(bar, QPoint(20, 10), QPoint(-30, -500));
    // The second drag starts from the clamped 750, not from the 940 the first one asked for: 750 -
    // 30 = 720. Vertically 60 - 500 is negative and stops at 0.
    EXPECT_EQ(window->pos(), QPoint(720, 0));
    // The clock is moved on and queued work finished before the option is read. It holds x and y
    // with one decimal, joined by a comma.
    page.fx.scheduler->advance(500);
    page.settle();
    EXPECT_EQ(page.fx.core.option("local_ui", "draggablePositionChat"), "720.0,0.0");

    // Shrinking the view keeps the window on screen.
    page.overlay->resize(600, 300);
    page.settle();
    // The limit for x is now 600 - 250 = 350, so 720 is pulled back. The window, 350 high, no
    // longer fits into a height of 300; its top edge stays at 0.
    EXPECT_EQ(window->pos(), QPoint(350, 0));

    auto* close = window->findChild<QWidget*>("chatWindowClose");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    page.settle();
    EXPECT_FALSE(chat.chatWindowShown());
    EXPECT_FALSE(page.state->middleBlocked.get());

    // Shown again: where it was left, not at the first position.
    chat.showChatWindowOverlay(QPoint(40, 60));
    window = page.overlay->overlay()->findChild<QWidget*>("draggableChatWindow");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->pos(), QPoint(350, 0));
}

TEST(ChatWindowOverlay, MobileActionsAreDraggedAsAWholeAndRunTheirActions)
{
    Page page;
    auto& position = DraggablePositions::of(*page.fx.instance).mobileActions;
    // Set before the bar is made, which then opens at this place.
    position.update(QPointF(100, 500));
    std::vector<std::string> pressed;
    MobileActions actions{[&] { pressed.push_back("back"); }, [&] { pressed.push_back("home"); },
                          [&] { pressed.push_back("apps"); }, [&] { pressed.push_back("hide"); }};
    auto* bar = new DraggableMobileActions(2, position, actions);
    ASSERT_TRUE(page.state->insertAboveMiddle(bar));
    EXPECT_EQ(bar->geometry(), QRect(100, 500, 400, 90));
    for (const char* name : {"back", "home", "apps", "hide"}) {
        auto* button = bar->findChild<QWidget*>(QString("mobileAction:") + name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Checks order and number at once: each button ran its own action, and ran it once.
    EXPECT_EQ(pressed, (std::vector<std::string>{"back", "home", "apps", "hide"}));
    auto* handle = bar->findChild<QWidget*>("mobileActionsHandle");
    ASSERT_NE(handle, nullptr);
    drag(handle, QPoint(5, 5), QPoint(2000, 20));
    // x would be 2100 and stops at 1000 - 400 = 600. y is 500 + 20 = 520, below its limit of 800 -
    // 90 = 710, so it moves freely. The events went to the handle, but the position read is that
    // of the whole bar.
    EXPECT_EQ(bar->pos(), QPoint(600, 520));
}

} // namespace
} // namespace ui
