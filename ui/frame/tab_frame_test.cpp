/*
 * Drives the desktop tab frame through a fake host and a scheduler in virtual time, and checks
 * what reaches the window, the tab strip, the title area and the host log. Framed builds one
 * window with its tab controller; a test adds tabs, calls make() to wrap the controller in a
 * DesktopTab, then delivers window events or changes the controller. Closing, saving and title
 * taps finish in scheduled work, so the scheduler is run or advanced before their results are
 * read. Tests that read pixels or laid-out positions first let Qt lay out and paint the widgets.
 */
#include "desktop_tab.h"

#include <app_harness.h>
#include <ffi.h>
#include <icon_set.h>
#include <log_capture.h>
#include <overlay_host.h>
#include <screenshot.h>
#include <state_global.h>
#include <theme.h>
#include <theme_data.h>
#include <translate_options.h>
#include <window_helpers.h>
#include <window_manager.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace ui {
namespace {

using testing::InstanceFixture;

// The key doubles as the label, so a test can recognise a pill by either. `withClose` sets an
// empty onClose handler; the page stays null unless one is given.
TabInfo tab(const std::string& key, QWidget* page = nullptr, bool withClose = true)
{
    TabInfo info;
    info.key = key;
    info.label = key;
    info.selectedIcon = icons::kDesktopWindows;
    info.unselectedIcon = icons::kDesktopWindows;
    info.page = page;
    if (withClose) {
        info.onClose = [] {};
    }
    return info;
}

// A window of one kind wearing the frame, in virtual time.
struct Framed
{
    explicit Framed(DesktopTabType type, std::optional<int> windowId = std::nullopt)
    {
        fx.init(type == DesktopTabType::main ? "main" : "remote");
        if (windowId) {
            // Id and type are in place before the window is attached. Every session window starts
            // as a remote desktop one here; a test of another kind sets windowType itself
            // afterwards.
            fx.instance->windowId = windowId;
            fx.instance->windowType = WindowType::RemoteDesktop;
            fx.instance->attachWindow(*windowId);
        } else {
            fx.instance->attachWindow(0);
        }
        controller = std::make_unique<DesktopTabController>(*fx.instance, type);
    }
    // The frame is parented to the window, which deletes it. Whatever controller the options carry
    // is replaced by the fixture's own, and tabs may be added before or after this call.
    DesktopTab& make(DesktopTabOptions options = {})
    {
        options.controller = controller.get();
        frame = new DesktopTab(*fx.instance, std::move(options), fx.instance->window());
        frame->resize(900, 400);
        return *frame;
    }
    void deliver(host::WindowEvent event) { testing::windowEvents(fx.instance->window()).deliver(event); }
    testing::FakeMainWindowControl& control() { return *fx.host.controls.back(); }

    // Declared before the controller, so the controller is destroyed first, while the instance it
    // was built on still exists.
    InstanceFixture fx;
    std::unique_ptr<DesktopTabController> controller;
    // Null until make() has run.
    DesktopTab* frame = nullptr;
};

TEST(TabFrame, WindowEventsKeepTheWindowFlags)
{
    Framed w(DesktopTabType::main);
    w.make();
    auto& global = stateGlobal(*w.fx.instance);
    // The cases run in order on one window, so each shows the flags carried over from those
    // before: Minimize leaves the focus true, Maximize clears minimized, and Blur leaves maximized
    // true until Unmaximize.
    struct Case
    {
        host::WindowEvent event;
        bool focused, minimized, maximized;
    } cases[] = {
        {host::WindowEvent::Focus, true, false, false},       {host::WindowEvent::Minimize, true, true, false},
        {host::WindowEvent::Maximize, true, false, true},     {host::WindowEvent::Blur, false, false, true},
        {host::WindowEvent::Unmaximize, false, false, false},
    };
    for (const auto& c : cases) {
        w.deliver(c.event);
        EXPECT_EQ(global.isFocused.get(), c.focused) << host::eventName(c.event);
        EXPECT_EQ(global.isMinimized, c.minimized) << host::eventName(c.event);
        EXPECT_EQ(global.isMaximized.get(), c.maximized) << host::eventName(c.event);
    }
    w.deliver(host::WindowEvent::EnterFullScreen);
    // Full screen is read from the title area's state, the same input that MacTitleRow follows.
    EXPECT_TRUE(macTitleArea(*w.fx.instance).fullScreen.get());
    w.deliver(host::WindowEvent::LeaveFullScreen);
    EXPECT_FALSE(macTitleArea(*w.fx.instance).fullScreen.get());
}

TEST(TabFrame, TheMainWindowHidesAfterLeavingFullScreenAndNeverCloses)
{
    Framed w(DesktopTabType::main);
    w.controller->add(tab("Home"));
    w.make();
    // Both flags are set by hand, so that the false values read later show a change made by the
    // close.
    w.control().visible = true;
    w.control().fullScreen = true;
    w.deliver(host::WindowEvent::Close);
    // Runs what is due without moving the time on: full screen has been left by now, while the
    // poll that waits before hiding is still going.
    w.fx.scheduler->runPending();
    EXPECT_FALSE(w.control().fullScreen) << "full screen is left first";
    EXPECT_TRUE(w.frame->closePollRunning());
    // Covers 30 poll intervals and the delay that follows the poll; by then the poll must have
    // stopped and the window must be hidden.
    w.fx.scheduler->advance(30 * DesktopTab::kClosePollMs + DesktopTab::kAfterPollMs);
    EXPECT_FALSE(w.control().visible);
    EXPECT_FALSE(w.frame->closePollRunning());
    EXPECT_TRUE(w.fx.host.logOf("main: close").empty()) << "hidden, never closed";
}

// Window 0's registry ends the application when no window is left active, as the main window's
// start-up registers it.
void endWhenNoWindowIsActive(UiInstance& instance)
{
    // The captured reference lives in the closure stored in this vector, not in the coroutine's
    // frame, so the closure must outlive a task that still reads it.
    tarnwickWinManager(instance).windowActiveCallbacks.push_back(
        [&instance]() -> Task<void> { co_await onActiveWindowChanged(instance); });
}

TEST(TabFrame, ClosingTheMainWindowKeepsTheApplicationAndTheLastSessionWindowEndsIt)
{
    // Closing window 0 empties the active set in the first pass and leaves 3 in the second;
    // neither may end the application.
    for (const std::set<int>& active : {std::set<int>{0}, std::set<int>{0, 3}}) {
        Framed w(DesktopTabType::main);
        w.controller->add(tab("Home"));
        w.make();
        endWhenNoWindowIsActive(*w.fx.instance);
        auto& manager = tarnwickWinManager(*w.fx.instance);
        // Written straight into the manager instead of through registerActiveWindow(), so the
        // first change made to the set is the close itself.
        manager.activeWindows = active;
        w.control().visible = true;
        // Captures until the end of the pass, so the count of 1 further down covers the main
        // window's close as well as the session window's.
        testing::LogCapture logs;
        w.deliver(host::WindowEvent::Close);
        w.fx.scheduler->advance(1000);
        const auto shown = ::testing::PrintToString(active);
        EXPECT_FALSE(w.control().visible) << shown;
        EXPECT_FALSE(manager.activeWindows.contains(0)) << shown;
        EXPECT_EQ(logs.count("Start closing Tarnwick..."), 0u) << shown;
        EXPECT_TRUE(w.fx.host.logOf("host: terminate").empty()) << shown;
        EXPECT_TRUE(w.fx.host.logOf("main: close").empty()) << shown;

        // The main window hidden, the last session window that hides ends the application.
        w.fx.instance->spawn(manager.registerActiveWindow(3));
        // Window 3 was registered just above, so it is active in both passes and this removal
        // leaves no window active, whichever set the pass began with.
        w.fx.instance->spawn(manager.unregisterActiveWindow(3));
        w.fx.scheduler->advance(100);
        EXPECT_EQ(logs.count("Start closing Tarnwick..."), 1u) << shown;
        EXPECT_FALSE(w.fx.host.logOf("host: terminate").empty()) << shown;
    }
}

TEST(TabFrame, ASessionWindowThatRefusesStaysWithItsTabs)
{
    Framed w(DesktopTabType::remoteScreen, 3);
    w.controller->add(tab("111"));
    w.controller->add(tab("222"));
    bool asked = false;
    DesktopTabOptions options;
    // The answer false vetoes the close. `asked` shows that the question was put, so the untouched
    // tabs cannot come from an event that was simply ignored.
    options.onWindowCloseButton = [&asked]() -> Task<bool> {
        asked = true;
        co_return false;
    };
    w.make(std::move(options));
    // Shown first, so that a hidden window afterwards could come only from the close.
    w.fx.host.multiWindow().show(3);
    w.deliver(host::WindowEvent::Close);
    w.fx.scheduler->runUntilIdle();
    EXPECT_TRUE(asked);
    EXPECT_EQ(w.controller->length(), 2);
    EXPECT_EQ(w.fx.host.multiWindow().isHidden(3), false);
}

TEST(TabFrame, ASessionWindowClearsItsTabsHidesAndTellsWindowZero)
{
    Framed w(DesktopTabType::remoteScreen, 3);
    w.controller->add(tab("111"));
    // No onWindowCloseButton is given, so nothing vetoes the close and it runs to its end: tabs
    // cleared, window hidden, window 0 told.
    w.make();
    w.fx.host.multiWindow().show(3);
    w.deliver(host::WindowEvent::Close);
    w.fx.scheduler->runUntilIdle();
    EXPECT_EQ(w.controller->length(), 0);
    EXPECT_EQ(w.fx.host.multiWindow().isHidden(3), true);
    bool told = false;
    // The call and the id are matched separately within one line, so other arguments and their
    // order do not matter, but both must belong to the same message.
    for (const auto& line : w.fx.host.log) {
        told =
            told || (line.find("mw 0: invoke hide") != std::string::npos && line.find("\"id\":3") != std::string::npos);
    }
    EXPECT_TRUE(told) << ::testing::PrintToString(w.fx.host.log);
}

TEST(TabFrame, ASessionWindowHearsEachEventOnce)
{
    Framed w(DesktopTabType::remoteScreen, 3);
    w.controller->add(tab("111"));
    w.controller->add(tab("222"));
    int asked = 0;
    DesktopTabOptions options;
    // Two tabs are open, yet the question belongs to the window and not to each tab. Answering
    // false keeps the window as it is, so a second handling of the same event would ask again and
    // show in the count.
    options.onWindowCloseButton = [&asked]() -> Task<bool> {
        ++asked;
        co_return false;
    };
    w.make(std::move(options));
    w.fx.host.multiWindow().show(3);
    w.deliver(host::WindowEvent::Close);
    w.fx.scheduler->runUntilIdle();
    EXPECT_EQ(asked, 1) << "one close procedure, one question";
}

TEST(TabFrame, AHiddenSessionWindowsMovesSaveNothingUntilItShows)
{
    Framed w(DesktopTabType::remoteScreen, 3);
    w.controller->add(tab("111"));
    w.make();
    testing::LogCapture logs;
    // Drops the calls made while the window was built, so the counts below start at zero.
    w.fx.core.clearCalls();
    for (auto event : {host::WindowEvent::Moved, host::WindowEvent::Resized}) {
        w.deliver(event);
    }
    // Saves are debounced, so time has to pass before a count of zero means anything; checked at
    // once, a save still waiting would go unnoticed.
    w.fx.scheduler->advance(1000);
    EXPECT_EQ(logs.countPrefix("Failed to get frame of window 3"), 0u) << "no frame is asked of a hidden window";
    EXPECT_EQ(w.fx.core.callCount("setLocalUiOption"), 0u);
    w.fx.host.multiWindow().show(3);
    w.deliver(host::WindowEvent::Moved);
    w.fx.scheduler->advance(1000);
    EXPECT_EQ(w.fx.core.callCount("setLocalUiOption"), 1u) << "shown, a move saves the frame";
}

TEST(TabFrame, UnifiedTitleHeightsFallBackInFullScreen)
{
    Framed w(DesktopTabType::main);
    auto& area = macTitleArea(*w.fx.instance);
    // With full screen on and no channel answer set, the heights come from the fallback: 40 when
    // the compact flag is true and 52 when it is false.
    area.fullScreen.set(true);
    w.fx.instance->spawn(useMacUnifiedTitleBar(*w.fx.instance, true));
    w.fx.scheduler->runUntilIdle();
    EXPECT_EQ(area.height.get(), 40);
    w.fx.instance->spawn(useMacUnifiedTitleBar(*w.fx.instance, false));
    w.fx.scheduler->runUntilIdle();
    EXPECT_EQ(area.height.get(), 52);
}

TEST(TabFrame, OneTabInTheMainWindowLeavesTheStripEmpty)
{
    Framed w(DesktopTabType::main);
    w.controller->add(tab("Home"));
    auto& frame = w.make();
    // Even with a tab in the controller the strip has no pills, while the bar keeps its height of
    // 28. The second tab brings pills for both.
    EXPECT_TRUE(frame.strip()->pills().empty());
    EXPECT_EQ(frame.titleArea()->height(), 28);
    w.controller->add(tab("123456789"));
    EXPECT_EQ(frame.strip()->pills().size(), 2u);
    // Switched on while two tabs are open, so the bar goes only with the removal below, which
    // takes the count back to one.
    macTitleArea(*w.fx.instance).unified.set(true);
    w.controller->remove(1);
    EXPECT_TRUE(frame.titleArea()->isHidden()) << "unified with one tab: no bar";
}

// The bar and its divider are painted, and the strip lets the bar show through its empty part.
TEST(TabFrame, TheBarIsTheSurfaceWithOneMainTabElseTheContainerUnderTheStrip)
{
    for (auto mode : {ThemeMode::light, ThemeMode::dark}) {
        Framed w(DesktopTabType::main);
        MyTheme::applyToWindow(*w.fx.instance, mode);
        const auto scheme = varnoTheme(MyTheme::brightness(*w.fx.instance)).colorScheme;
        w.controller->add(tab("Home"));
        auto& frame = w.make();
        w.fx.instance->window()->resize(900, 400);
        w.fx.instance->window()->show();
        QApplication::processEvents();
        QWidget* bar = frame.titleArea();
        // Three quarters along and 4 pixels down lies beyond the two pills and above the divider,
        // so the sampled pixel is pure background. The assertion further down makes sure the strip
        // covers it.
        const QPoint empty(bar->width() * 3 / 4, 4);
        const auto name = themeModeName(mode);
        EXPECT_EQ(bar->grab().toImage().pixelColor(empty), scheme.surface) << name << ": one tab";
        w.controller->add(tab("123456789"));
        QApplication::processEvents();
        ASSERT_TRUE(frame.strip()->geometry().contains(empty)) << "the point lies on the strip's empty part";
        const QImage two = bar->grab().toImage();
        EXPECT_EQ(two.pixelColor(empty), orElse(scheme.surfaceContainer, scheme.surface)) << name << ": two tabs";
        // The divider is the bar's last pixel row: with a height of 28 that is row 27.
        EXPECT_EQ(two.pixelColor(empty.x(), bar->height() - 1), orElse(scheme.outlineVariant, scheme.outline))
            << name << ": the divider";
    }
}

TEST(TabFrame, PagesAreKeptWhileTheirTabsStay)
{
    Framed w(DesktopTabType::remoteScreen, 2);
    auto& frame = w.make();
    // A QPointer turns null when its widget is deleted, so the test can see a page go without
    // touching a dead object.
    std::vector<QPointer<QWidget>> pages;
    for (const char* key : {"1", "2", "3"}) {
        auto* page = new QWidget;
        pages.emplace_back(page);
        w.controller->add(tab(key, page));
    }
    EXPECT_EQ(frame.pageView()->count(), 3);
    // Sent straight to the frame to make it rebuild as it would after a change of language; the
    // page objects must come through in the same order.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&frame, &change);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frame.pageView()->widget(i), pages[std::size_t(i)].data()) << "a rebuild keeps the page objects";
    }
    w.controller->remove(1);
    // Widgets given to deleteLater() go only when their DeferredDelete event is delivered, and no
    // event loop runs here to do it. Without this flush the removed page would still be alive.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.pageView()->count(), 2);
    EXPECT_TRUE(pages[1].isNull()) << "a removed tab's page goes";
    EXPECT_FALSE(pages[0].isNull());
}

// Paints a green square in its top-left corner and nothing else.
class GreenSquare final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The painter is a temporary that ends with this statement, before the paint event returns.
    // The rest of the widget is left untouched, so what lies beneath shows there.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(0, 0, 100, 100, Qt::green); }
};

TEST(TabFrame, RemoteDesktopPagesLieOnBlackAndTheirSeeThroughLayersStaySo)
{
    Framed w(DesktopTabType::remoteScreen, 2);
    auto& frame = w.make();
    auto* page = new QWidget;
    auto* picture = new GreenSquare(page);
    picture->resize(400, 300);
    // A layer over the picture that draws nothing, as the page's overlays do.
    auto* layer = new QWidget(page);
    layer->resize(400, 300);
    w.controller->add(tab("1", page));
    frame.show();
    const QImage shot = frame.grab().toImage();
    // Offsets are taken from the page's place in the frame, whatever the bar's height. Offset (50,
    // 50) falls inside the 100 pixel square; (200, 200) is still within picture and layer but
    // outside the square, so the black must come through both.
    const QPoint pageAt = page->mapTo(&frame, QPoint(0, 0));
    EXPECT_EQ(shot.pixelColor(pageAt + QPoint(50, 50)).name(), "#00ff00") << "the picture shows through the layer";
    EXPECT_EQ(shot.pixelColor(pageAt + QPoint(200, 200)).name(), "#000000") << "around it the page view's black";
    // Qt gives a widget a style-sheet style of its own once a sheet on it or on an ancestor
    // applies. Equality with the application's style therefore shows that no sheet reaches the
    // page.
    EXPECT_EQ(layer->style(), QApplication::style()) << "the pages are not drawn through a sheet's style";
}

TEST(TabStrip, LabelsAreTranslatedOnlyInTheMainWindow)
{
    for (auto type : {DesktopTabType::main, DesktopTabType::remoteScreen}) {
        // The explicit optional gives both branches a common type; nullopt and a plain int have
        // none.
        Framed w(type, type == DesktopTabType::main ? std::nullopt : std::optional<int>(2));
        // The canned answer does not depend on the text asked for, so "Peer" becomes "Accueil"
        // wherever a translation is made and stays "Peer" where none is.
        w.fx.core.answer("translate", "Accueil");
        w.controller->add(tab("Home"));
        w.controller->add(tab("Peer"));
        auto& frame = w.make();
        auto* label = frame.strip()->pills()[1]->labelView();
        EXPECT_EQ(label->text().toStdString(), type == DesktopTabType::main ? "Accueil" : "Peer");
    }
}

// The colour drawn farthest from the background inside `part` of `shot`: a fully covered pixel
// of its text.
QColor inkOf(const QImage& shot, const QRect& part, const QColor& background)
{
    QColor ink = background;
    // Starts below any real distance, so the first pixel is taken even if it equals the
    // background. An empty rectangle skips the loops and gives the background back.
    int farthest = -1;
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence the
    // inclusive comparisons.
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The distance is the sum of the channel differences: on white, a black pixel scores
            // 765 and a half-covered grey of 128 only 381, so anti-aliased edges lose to full
            // strokes.
            const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                          std::abs(c.blue() - background.blue());
            if (d > farthest) {
                farthest = d;
                ink = c;
            }
        }
    }
    return ink;
}

// The pills' glyphs and labels are coloured through their palettes, with no sheets, and follow
// the selection in place.
TEST(TabStrip, ThePillsGlyphAndLabelAreDrawnInTheSelectionsColour)
{
    Framed w(DesktopTabType::remoteScreen, 2);
    MyTheme::applyToWindow(*w.fx.instance, ThemeMode::light);
    const auto scheme = varnoTheme(MyTheme::brightness(*w.fx.instance)).colorScheme;
    const QColor selectedInk = orElse(scheme.onSecondaryContainer, scheme.onSecondary);
    const QColor restingInk = orElse(scheme.onSurfaceVariant, scheme.onSurface);
    w.controller->add(tab("111"));
    w.controller->add(tab("222"));
    auto& frame = w.make();
    w.fx.instance->window()->resize(900, 400);
    w.fx.instance->window()->show();
    QApplication::processEvents();
    // Eight steps per channel leave room for thin strokes that never cover a pixel completely.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
               std::abs(a.blue() - b.blue()) <= 8;
    };
    // The tab added last is already selected, so the first pass checks the starting colours and
    // the second moves the selection and checks that both pills are recoloured.
    for (int selected : {1, 0}) {
        w.controller->jumpTo(selected);
        QApplication::processEvents();
        const auto pills = frame.strip()->pills();
        ASSERT_EQ(pills.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            TabPill* pill = pills[std::size_t(i)];
            const QImage shot = pill->grab().toImage();
            auto* icon = pill->findChild<QLabel*>("tabIcon");
            ASSERT_NE(icon, nullptr);
            // Sampled at mid width, three rows down, above the glyph and the text, to get the
            // pill's own fill as the reference for inkOf().
            const QColor background = shot.pixelColor(pill->width() / 2, 3);
            const QColor ink = i == selected ? selectedInk : restingInk;
            for (QLabel* part : {icon, pill->labelView()}) {
                EXPECT_TRUE(part->styleSheet().isEmpty());
                // geometry() is relative to the parent, so the rectangle fits the pill's picture
                // as long as the parts are placed in the pill's own coordinates.
                const QColor drawn = inkOf(shot, part->geometry(), background);
                EXPECT_TRUE(near(drawn, ink)) << part->objectName().toStdString() << " of pill " << i << ", tab "
                                              << selected << " selected: " << drawn.name().toStdString();
            }
        }
    }
}

TEST(TabStrip, TheDropDownListsTabsLessThanThreeQuartersVisible)
{
    Framed w(DesktopTabType::remoteScreen, 2);
    // Twelve tabs are far more than 500 pixels can show, so some must be cut off.
    for (int i = 0; i < 12; ++i) {
        w.controller->add(tab("peer " + std::to_string(100000 + i)));
    }
    auto& frame = w.make();
    w.fx.instance->window()->resize(500, 300);
    frame.resize(500, 300);
    w.fx.instance->window()->show();
    QApplication::processEvents();
    // Qt's layout comes first and the scheduler second, so that work queued by the new size has
    // run before the hidden keys are read.
    w.fx.scheduler->runPending();
    const auto& hidden = frame.strip()->hiddenKeys();
    EXPECT_FALSE(hidden.empty());
    EXPECT_TRUE(frame.actionPanel()->dropDown()->isVisible());
    const auto items = frame.actionPanel()->dropDownItems();
    ASSERT_FALSE(items.empty());
    // Numbers count from 1 over all the tabs: the last has index 11, which gives "12." and the key
    // 100000 + 11.
    EXPECT_EQ(items.back().text, "12. peer 100011");
}

TEST(TabStrip, NoDropDownInTheMainWindowOrWithOneTab)
{
    Framed main(DesktopTabType::main);
    for (int i = 0; i < 12; ++i) {
        main.controller->add(tab("tab " + std::to_string(i)));
    }
    auto& frame = main.make();
    main.fx.instance->window()->resize(400, 300);
    // Again twelve tabs, in a window 100 pixels narrower than the session window's, so the missing
    // drop-down comes from the window's kind and not from free room.
    frame.resize(400, 300);
    main.fx.instance->window()->show();
    QApplication::processEvents();
    main.fx.scheduler->runPending();
    EXPECT_FALSE(frame.actionPanel()->dropDown()->isVisible());
}

TEST(TabStrip, ASelectionMovesInThePillsAndOnlyATabChangeRebuildsThem)
{
    Framed w(DesktopTabType::remoteScreen, 2);
    w.controller->add(tab("111"));
    w.controller->add(tab("222"));
    auto& frame = w.make();
    const auto made = frame.strip()->pills();
    // Plain pointers would not do: a rebuilt pill could be given a deleted one's address and pass
    // for it, whereas a QPointer to the deleted pill is null.
    const std::vector<QPointer<TabPill>> before(made.begin(), made.end());
    ASSERT_EQ(before.size(), 2u);
    // Adding a tab selects it, so the second pill starts out as the selected one.
    EXPECT_TRUE(before[1]->selected());

    w.controller->jumpTo(0);
    auto pills = frame.strip()->pills();
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[0], before[0].data()) << "a selection keeps the pills";
    EXPECT_EQ(pills[1], before[1].data());
    EXPECT_TRUE(pills[0]->selected());
    EXPECT_TRUE(pills[0]->closeVisible());
    EXPECT_FALSE(pills[1]->selected());
    EXPECT_FALSE(pills[1]->closeVisible()) << "an unselected pill shows its close button only while hovered";

    w.controller->add(tab("333"));
    // Asked for again after each change of the tabs, because the rebuild replaces the pills and
    // the pointers of the earlier list must not be used any more.
    pills = frame.strip()->pills();
    ASSERT_EQ(pills.size(), 3u);
    EXPECT_EQ(pills[2]->key(), "333");
    EXPECT_TRUE(pills[2]->selected());
    EXPECT_FALSE(pills[0]->selected());
    w.controller->remove(0);
    pills = frame.strip()->pills();
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[0]->key(), "222") << "a removed tab rebuilds the strip";
}

// The bar's buttons draw their glyph and hover themselves: a sheet of their own would restyle
// them at every hover.
TEST(TabStrip, BarButtonsDrawTheirHoverWithoutASheet)
{
    Framed w(DesktopTabType::remoteScreen, 2);
    MyTheme::applyToWindow(*w.fx.instance, ThemeMode::light);
    const auto scheme = varnoTheme(MyTheme::brightness(*w.fx.instance)).colorScheme;
    QColor tint = scheme.onSurface;
    tint.setAlphaF(0.08);
    struct Case
    {
        const char* name;
        ActionIcon* button;
        QColor hoverFill;
        // Whether the glyph turns white on the hover; else it keeps its colour.
        bool whiteGlyph;
    } cases[] = {
        {"add", makeAddButton(*w.fx.instance, w.fx.instance->window()), tint, false},
        {"close-style",
         new ActionIcon(
             *w.fx.instance, icons::kClose, [] {}, 18, 18, {}, true, w.fx.instance->window()),
         QColor(0xFFC42B1C), true},
    };
    // The fill composed over a white page, as the grab draws it.
    const auto over = [](const QColor& top, const QColor& below) {
        // Plain alpha blending by channel: black at 0.08 over white gives 0.92, about 235 of 255.
        const double a = top.alphaF();
        return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                                top.blueF() * a + below.blueF() * (1 - a));
    };
    // One step per channel absorbs the rounding between this floating-point blend and the
    // painter's.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
               std::abs(a.blue() - b.blue()) <= 1;
    };
    for (const auto& c : cases) {
        auto* button = c.button;
        // An opaque white base makes the expected colours computable; otherwise the blend would
        // depend on the theme's own background.
        button->setAutoFillBackground(true);
        QPalette white = button->palette();
        white.setColor(QPalette::Button, Qt::white);
        white.setColor(QPalette::Window, Qt::white);
        button->setPalette(white);
        // One pixel in from the left at half height, the point lies within the hover fill but
        // clear of the glyph, while the middle lies on the glyph.
        const QPoint edge(1, button->height() / 2);
        const QPoint middle(button->width() / 2, button->height() / 2);
        // The second round shows that a leave puts everything back and that the next hover still
        // works.
        for (int round = 0; round < 2; ++round) {
            const QImage resting = button->grab().toImage();
            EXPECT_EQ(resting.pixelColor(edge), QColor(Qt::white)) << c.name << ": no fill at rest";
            // The events are sent directly, so the result does not depend on where the real
            // pointer is.
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(button, &enter);
            ASSERT_TRUE(button->hovered());
            const QImage hovered = button->grab().toImage();
            EXPECT_TRUE(near(hovered.pixelColor(edge), over(c.hoverFill, Qt::white)))
                << c.name << ": " << hovered.pixelColor(edge).name().toStdString();
            // The glyph crosses the middle: its colour, anti-aliased.
            EXPECT_LT(resting.pixelColor(middle).lightness(), 160) << c.name << ": the glyph's colour at rest";
            if (c.whiteGlyph) {
                EXPECT_GT(hovered.pixelColor(middle).lightness(), 230) << c.name << ": white on the red";
            } else {
                EXPECT_TRUE(near(hovered.pixelColor(middle), resting.pixelColor(middle))) << c.name;
            }
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
            // Comparing the whole picture catches any trace of the hover, not just one at the two
            // sampled points.
            EXPECT_EQ(button->grab().toImage(), resting) << c.name << ": round " << round;
            EXPECT_TRUE(button->styleSheet().isEmpty()) << c.name;
        }
    }
}

TEST(TabFrame, MovesSaveWithoutFlushAndTheCompactBarFollowsTheTabs)
{
    Framed w(DesktopTabType::main);
    w.controller->add(tab("Home"));
    w.make();
    w.fx.core.clearCalls();
    w.deliver(host::WindowEvent::Moved);
    // Runs only what is due now, so the time stands still and the debounce cannot have ended.
    w.fx.scheduler->runPending();
    EXPECT_EQ(w.fx.core.callCount("setLocalUiOption"), 0u) << "a move waits for the debounce";
    w.fx.scheduler->advance(1000);
    EXPECT_EQ(w.fx.core.callCount("setLocalUiOption"), 1u);

    // Unified: a second tab asks for the compact bar, one tab for the regular one.
    w.fx.host.channelAnswers["useUnifiedTitleBar"] = host::Json::array({78.0, 38.0});
    // The answer set above has 78 for the buttons and 38 for the height. With it the call switches
    // the unified title area on.
    w.fx.instance->spawn(useMacUnifiedTitleBar(*w.fx.instance, false));
    w.fx.scheduler->runUntilIdle();
    auto& area = macTitleArea(*w.fx.instance);
    ASSERT_TRUE(area.unified.get());
    // The stored width is 8 more than the 78 the host answered.
    EXPECT_EQ(area.windowButtonsWidth.get(), 86);
    w.controller->add(tab("123456789"));
    w.fx.scheduler->runUntilIdle();
    EXPECT_EQ(area.compactApplied, true);
    w.controller->remove(1);
    w.fx.scheduler->runUntilIdle();
    EXPECT_EQ(area.compactApplied, false);
    // Leaving full screen applies the style for the tab count again.
    w.controller->add(tab("123456789"));
    w.fx.scheduler->runUntilIdle();
    // Adding the tab has already set this to true. It is emptied so that the value read at the end
    // can come only from the return from full screen.
    area.compactApplied.reset();
    w.deliver(host::WindowEvent::EnterFullScreen);
    w.deliver(host::WindowEvent::LeaveFullScreen);
    w.fx.scheduler->runUntilIdle();
    EXPECT_EQ(area.compactApplied, true);
}

TEST(TabFrame, DoubleClicksToggleMaximize)
{
    {
        Framed w(DesktopTabType::main);
        auto& frame = w.make();
        frame.onTitleTap();
        w.fx.scheduler->advance(300);
        frame.onTitleTap();
        w.fx.scheduler->runUntilIdle();
        EXPECT_TRUE(w.control().maximized) << "two taps within 500 ms";
        w.fx.scheduler->advance(600);
        // Taken as a second tap, this one would toggle the window back to not maximized; staying
        // maximized shows that a new pair has begun.
        frame.onTitleTap();
        w.fx.scheduler->runUntilIdle();
        EXPECT_TRUE(w.control().maximized) << "a tap 600 ms later is a first tap";
    }
    {
        Framed w(DesktopTabType::main);
        DesktopTabOptions options;
        // Without the maximize function two taps in a row must change nothing.
        options.showMaximize = false;
        auto& frame = w.make(std::move(options));
        frame.onTitleTap();
        frame.onTitleTap();
        w.fx.scheduler->runUntilIdle();
        EXPECT_FALSE(w.control().maximized);
    }
}

// The window's tab model as the window kinds register it (the frame's own stays the test's).
void registerTabs(Framed& w)
{
    // The deleter does nothing because the Framed's unique_ptr owns the controller; an ordinary
    // shared_ptr would delete it a second time.
    w.fx.instance->registry().put<DesktopTabController>(
        "", std::shared_ptr<DesktopTabController>(w.controller.get(), [](DesktopTabController*) {}), true);
}

TEST(TabFrame, AnIncomingOnlyClientIgnoresTapsOnlyOnTheMainWindowsHomeTab)
{
    struct Case
    {
        DesktopTabType type;
        int selected;
        bool toggles;
    } cases[] = {
        {DesktopTabType::main, 0, false},
        {DesktopTabType::main, 1, true},
        {DesktopTabType::cm, 0, true},
    };
    for (const auto& c : cases) {
        // No window id is given, so the cm case also sits on window 0 and is judged by the same
        // main-window control. Only its tab type differs from the first case.
        Framed w(c.type);
        w.fx.core.answer("isIncomingOnly", true);
        w.controller->add(tab("Home"));
        w.controller->add(tab("123456789"));
        // The frame gets the controller through its options; the registry entry is for code that
        // has only the instance to find the selected tab with.
        registerTabs(w);
        auto& frame = w.make();
        w.controller->jumpTo(c.selected);
        w.fx.scheduler->runUntilIdle();
        frame.onTitleTap();
        frame.onTitleTap();
        w.fx.scheduler->runUntilIdle();
        // The window starts out not maximized, so after one pair of taps the flag itself tells
        // whether they toggled.
        EXPECT_EQ(w.control().maximized, c.toggles) << int(c.type) << " tab " << c.selected;
    }
}

TEST(TabFrame, TheUnifiedTitleAreaCentresTheBar)
{
    Framed w(DesktopTabType::main);
    w.controller->add(tab("Home"));
    w.controller->add(tab("123456789"));
    auto& frame = w.make();
    w.fx.instance->window()->show();
    auto* bar = frame.titleArea()->findChild<QWidget*>("tabBarRow");
    ASSERT_NE(bar, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(frame.titleArea()->height(), 28);
    // The bar is 28 high and the divider takes the last row, which leaves 27 for the tabs.
    EXPECT_EQ(bar->geometry(), QRect(0, 0, frame.width(), 27)) << "above the divider";

    auto& area = macTitleArea(*w.fx.instance);
    area.height.set(52);
    area.unified.set(true);
    QApplication::processEvents();
    EXPECT_EQ(frame.titleArea()->height(), 52);
    // Centred in the title height: (52 - 28) / 2 = 12 pixels above the row, and the row has its
    // full 28.
    EXPECT_EQ(bar->geometry(), QRect(0, 12, frame.width(), 28));
}

TEST(TabFrame, CloseConfirmationStoresTheBox)
{
    Framed w(DesktopTabType::remoteScreen, 2);
    MyTheme::applyToWindow(*w.fx.instance, ThemeMode::light);
    installRootOverlay(*w.fx.instance);
    w.fx.instance->registry().put<FFI>("", FFI::create(*w.fx.instance), true);
    w.make();
    // Empty until the dialog is answered, which keeps "not answered yet" apart from an answer of
    // false.
    std::optional<bool> answer;
    // The references are passed as parameters, not captured: parameters are kept in the
    // coroutine's frame, while captures would die with this temporary closure at the end of the
    // statement, long before the dialog is answered.
    w.fx.instance->spawn([](UiInstance& inst, std::optional<bool>& out) -> Task<void> {
        out = co_await closeConfirmDialog(inst);
    }(*w.fx.instance, answer));
    w.fx.scheduler->runUntilIdle();
    auto* box = w.fx.instance->window()->findChild<QCheckBox*>("confirmClosingTabs");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    w.fx.instance->window()->resize(700, 420);
    w.frame->resize(700, 420);
    w.fx.instance->window()->show();
    QApplication::processEvents();
    testing::screenshot(*w.fx.instance->window(), "close_confirm");
    // Unchecked before OK is pressed, so the stored option has to differ from the box's starting
    // state.
    box->setChecked(false);
    for (auto* button : w.fx.instance->window()->findChildren<QPushButton*>()) {
        if (button->text() == "OK") {
            button->click();
        }
    }
    w.fx.scheduler->runUntilIdle();
    // The answer follows the button and not the box: it is true although the box is unchecked, and
    // the box only decides the stored option.
    EXPECT_EQ(answer, true);
    // The expected text comes from bool2option(), so the test does not depend on how a false is
    // written.
    EXPECT_EQ(w.fx.core.option("local", "enable-confirm-closing-tabs"),
              bool2option(*w.fx.instance, "enable-confirm-closing-tabs", false));
}

TEST(TabStrip, BarButtonsAndTheRightMenu)
{
    Framed w(DesktopTabType::remoteScreen, 2);
    w.controller->add(tab("111"));
    auto& frame = w.make();
    // No menu builder: a right click does nothing.
    QTest::mouseClick(frame.strip()->pills()[0], Qt::RightButton);
    // The menu would be a window of its own and not a child of the frame, so it is looked for
    // among the top-level widgets.
    for (auto* top : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(top->objectName() == "rightMenu" && top->isVisible());
    }
    (void)frame;

    auto* add = makeAddButton(*w.fx.instance, w.fx.instance->window());
    // Cleared just before the click, so the count of 1 below belongs to this click alone.
    w.fx.host.log.clear();
    add->click();
    w.fx.scheduler->runUntilIdle();
    EXPECT_EQ(w.fx.host.logOf("mw 0: invoke main_window_on_top").size(), 1u) << ::testing::PrintToString(w.fx.host.log);

    QPointer<QWidget> first = showRightMenu(*w.fx.instance, new QLabel("Close tab"), QPoint(100, 100));
    QPointer<QWidget> second = showRightMenu(*w.fx.instance, new QLabel("Close tab"), QPoint(120, 100));
    // A menu closed through deleteLater() goes only when this event is delivered. The check after
    // it accepts a menu that is deleted or merely hidden.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull() || !first->isVisible()) << "one menu at a time";
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    // The 300 seconds pass in virtual time, so the test does not wait.
    w.fx.scheduler->advance(300'000);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull() || !second->isVisible()) << "closed after 300 s";
}

TEST(FrameScreenshots, SessionDropDown)
{
    Framed w(DesktopTabType::fileTransfer, 2);
    // Framed marks a window with an id as a remote desktop one, so the type is corrected to match
    // the tab controller's.
    w.fx.instance->windowType = WindowType::FileTransfer;
    // Six tabs in a window 560 pixels wide leave some cut off, which the drop-down needs in order
    // to be visible.
    for (const char* peer : {"987654321", "123456789", "555010777", "444222111", "333999888", "222444666"}) {
        auto* page = new QLabel(QString("Files of %1").arg(peer));
        page->setAlignment(Qt::AlignCenter);
        w.controller->add(tab(peer, page));
    }
    MyTheme::applyToWindow(*w.fx.instance, ThemeMode::light);
    auto& frame = w.make();
    w.fx.instance->window()->resize(560, 320);
    frame.resize(560, 320);
    w.fx.instance->window()->show();
    QApplication::processEvents();
    w.fx.scheduler->runPending();
    ASSERT_TRUE(frame.actionPanel()->dropDown()->isVisible());
    frame.actionPanel()->openDropDown();
    QApplication::processEvents();
    auto* menu = frame.actionPanel()->findChild<QMenu*>("tabDropDownMenu");
    ASSERT_NE(menu, nullptr);
    // The menu is its own window: drawn into the frame's picture where it opened.
    QPixmap shot = w.fx.instance->window()->grab();
    QPainter painter(&shot);
    const QPixmap items = menu->grab();
    // Placed 8 pixels from the right edge and 30 down: a menu 200 wide in a picture 560 wide
    // starts at 560 - 200 - 8 = 352.
    painter.drawPixmap(shot.width() - items.width() - 8, 30, items);
    // The painting has to end before the pixmap is saved.
    painter.end();
    // The call saves the plain window and gives back the picture's path; the composed picture is
    // then written over it.
    const auto dir = QString::fromStdString(testing::screenshot(*w.fx.instance->window(), "session_dropdown"));
    ASSERT_FALSE(dir.isEmpty());
    shot.save(dir, "PNG");
    menu->close();
}

TEST(FrameScreenshots, MainWindowWithTabs)
{
    for (auto mode : {ThemeMode::light, ThemeMode::dark}) {
        Framed w(DesktopTabType::main);
        MyTheme::applyToWindow(*w.fx.instance, mode);
        TabInfo home;
        home.key = "Home";
        home.label = "Home";
        home.selectedIcon = icons::kHome;
        home.unselectedIcon = icons::kHome;
        // Home is built by hand and not with tab(), because it has no close button and shows only
        // its icon.
        home.closable = false;
        home.showLabel = false;
        w.controller->add(home);
        for (const char* peer : {"987654321", "123456789", "555 010 777"}) {
            auto* page = new QLabel(QString("Remote desktop of %1").arg(peer));
            page->setAlignment(Qt::AlignCenter);
            w.controller->add(tab(peer, page));
        }
        DesktopTabOptions options;
        // Made without a parent and handed over in the options, before the frame it will stand in
        // exists.
        options.tail = makeAddButton(*w.fx.instance);
        auto& frame = w.make(std::move(options));
        w.fx.instance->window()->resize(900, 400);
        w.fx.instance->window()->show();
        w.fx.scheduler->runUntilIdle();
        QApplication::processEvents();
        // Each theme has a name of its own, so the second pass does not overwrite the first
        // picture.
        const auto path = testing::screenshot(*w.fx.instance->window(),
                                              mode == ThemeMode::light ? "main_tabs_light" : "main_tabs_dark");
        EXPECT_FALSE(path.empty());
        (void)frame;
    }
}

} // namespace
} // namespace ui
