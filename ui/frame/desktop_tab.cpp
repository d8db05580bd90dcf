/*
 * Lays out a window's title area with its tab strip and buttons above a stack of pages, and keeps
 * both in step with the tab controller. Changes of the controller go through syncPages and
 * layoutTitleArea; window events reach onWindowEvent, which updates the instance's global state,
 * saves the frame or starts closing. Main-like windows are driven through the main window control,
 * session windows through the multi-window facility by id. Closing is a coroutine that saves the
 * frame, leaves full screen and then hides the window, and it checks after each wait whether the
 * widget still exists.
 */
#include "desktop_tab.h"

#include <custom_alert_dialog.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <platform_ffi.h>
#include <state_global.h>
#include <theme.h>
#include <theme_data.h>
#include <translate_options.h>
#include <window_helpers.h>
#include <window_manager.h>
#include <window_names.h>
#include <window_position.h>

#include <ui_log.h>

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {

// A sheet would fill it too, but would also draw the widget and everything inside it through
// Qt's sheet style, and restyle them all whenever it changed.
class BackgroundFill final : public QObject
{
public:
    // Made a child of the widget it fills, so it lives as long as the widget and needs no owner
    // elsewhere.
    BackgroundFill(QWidget& widget, const QColor& color)
        : QObject(&widget)
        , m_color(color)
    {
        widget.installEventFilter(this);
    }
    void setColor(const QColor& color)
    {
        // An unchanged colour causes no repaint, so layoutTitleArea may set it on each run.
        if (color != m_color) {
            m_color = color;
            static_cast<QWidget*>(parent())->update();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the paint event before the widget does, so the colour lies beneath what
        // the widget draws. The temporary painter ends with this statement; it has to, because Qt
        // allows one active painter on a widget at a time.
        if (event->type() == QEvent::Paint) {
            QPainter(static_cast<QWidget*>(watched)).fillRect(static_cast<QPaintEvent*>(event)->rect(), m_color);
        }
        // Lets the event go on to the widget, which would otherwise not paint its own content.
        return false;
    }

private:
    QColor m_color;
};

namespace {

constexpr std::string_view kLogTarget = "ui::frame";

// The page view as the tab model drives it.
class StackPages final : public TabPageController
{
public:
    // Holds the stack through a QPointer: once the stack is destroyed, attached() turns false and
    // jumps do nothing, even if the controller keeps this object longer.
    explicit StackPages(QStackedWidget* stack)
        : m_stack(stack)
    {}
    bool attached() const override { return !m_stack.isNull(); }
    void jumpToPage(int page) override
    {
        // A page number outside the stack is ignored, which can happen while tabs and pages are
        // not yet in step.
        if (m_stack && page >= 0 && page < m_stack->count()) {
            m_stack->setCurrentIndex(page);
        }
    }

private:
    QPointer<QStackedWidget> m_stack;
};

host::MultiWindow& windows(UiInstance& instance)
{
    return instance.host().multiWindow();
}

} // namespace

// A window that is not main-like and has no id yet has nothing to drag, so the call does nothing.
void startDragging(UiInstance& instance, bool mainLike)
{
    if (mainLike) {
        instance.mainWindowControl().startDragging();
    } else if (instance.windowId) {
        windows(instance).startDragging(*instance.windowId);
    }
}

// Passes false in both branches: it switches moving off and has no way to switch it on. The
// release of the mouse over the title area calls it.
void setMovable(UiInstance& instance, bool mainLike)
{
    if (mainLike) {
        instance.mainWindowControl().setMovable(false);
    } else if (instance.windowId) {
        windows(instance).setMovable(*instance.windowId, false);
    }
}

// Returns the state that was asked for, not one read back afterwards; onTitleAreaTap stores it as
// the global state.
Task<bool> toggleMaximize(UiInstance& instance, bool mainLike)
{
    if (mainLike) {
        auto& control = instance.mainWindowControl();
        if (control.isMaximized()) {
            control.unmaximize();
            co_return false;
        }
        control.maximize();
        co_return true;
    }
    if (!instance.windowId) {
        co_return false;
    }
    // A state that cannot be read counts as not maximized, so the call then maximizes.
    const bool maximized = windows(instance).isMaximized(*instance.windowId).value_or(false);
    windows(instance).setMaximized(*instance.windowId, !maximized);
    co_return !maximized;
}

std::string DesktopTab::tablabelGetter(UiInstance& instance, const std::string& peerId)
{
    // If the core call fails, the label is built as for a peer with an empty alias.
    const auto alias =
        callCore(instance, [&](auto& core) { return core.mainGetPeerOptionSync(peerId, "alias"); }).value_or("");
    return getDesktopTabLabel(instance, peerId, alias);
}

// `options.controller` must not be null, since it is dereferenced while the members are set up.
// The constructor builds the widgets, subscribes to what they depend on, then fills pages and
// layout once by hand, because the subscriptions report later changes only.
DesktopTab::DesktopTab(UiInstance& instance, DesktopTabOptions options, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_options(std::move(options))
    , m_controller(*m_options.controller)
{
    setObjectName("desktopTab");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_titleArea = new QWidget(this);
    m_titleArea->setObjectName("tabBar");
    // Transparent until the first layoutTitleArea() sets the theme's colour; the divider's fill
    // starts the same way.
    m_titleFill = new BackgroundFill(*m_titleArea, Qt::transparent);
    auto* titleColumn = new QVBoxLayout(m_titleArea);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    auto* bar = new QWidget(m_titleArea);
    bar->setObjectName("tabBarRow");
    m_bar = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_buttonRoom = new QWidget(bar);
    m_buttonRoom->setObjectName("windowButtonsRoom");
    // Presses here pass through to the bar beneath and on to this widget, which treats them as a
    // drag or tap on the title. The filler does the same.
    m_buttonRoom->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_buttonRoom);
    m_strip = new TabStrip(instance, m_controller, m_options.labelGetter, m_options.tabMenuBuilder,
                           m_options.maxLabelWidth, bar);
    if (m_options.selectedBorderColor) {
        m_strip->setProperty("selectedBorderColor", *m_options.selectedBorderColor);
    }
    if (m_options.tabDecorator) {
        m_strip->setTabDecorator(m_options.tabDecorator);
    }
    // The strip and the filler have the same stretch, and layoutTitleArea shows one or the other,
    // so the one shown takes all the free room and the action buttons stay at the right.
    row->addWidget(m_strip, 1);
    m_filler = new QWidget(bar);
    m_filler->setObjectName("tabFiller");
    m_filler->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_filler, 1);
    row->addSpacing(10);
    m_actions = new WindowActionPanel(instance, m_controller, m_strip,
                                      m_options.labelGetter ? TabLabelGetter([&instance](const std::string& key) {
                                          return DesktopTab::tablabelGetter(instance, key);
                                      })
                                                            : TabLabelGetter(),
                                      m_options.tail, bar);
    row->addWidget(m_actions);
    // The bar keeps its height; a taller unified title area centres it.
    titleColumn->addStretch(1);
    titleColumn->addWidget(bar);
    titleColumn->addStretch(1);
    m_divider = new QWidget(m_titleArea);
    m_divider->setObjectName("tabBarDivider");
    m_divider->setFixedHeight(1);
    m_dividerFill = new BackgroundFill(*m_divider, Qt::transparent);
    titleColumn->addWidget(m_divider);
    column->addWidget(m_titleArea);
    m_strip->onHiddenChanged = [this] { m_actions->refresh(); };
    // The bar's empty parts are part of the drag and tap area.
    bar->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName("tabPages");
    m_controller.setPageController(std::make_shared<StackPages>(m_pages));
    QWidget* pageView = m_pages;
    // The builder may wrap the stack in a widget of its own. That outer widget goes into the
    // layout, while page changes still work on `m_pages`.
    if (m_options.pageViewBuilder) {
        pageView = m_options.pageViewBuilder(m_pages);
    }
    if (m_controller.tabType() == DesktopTabType::remoteScreen) {
        // Behind the pages only: the see-through layers over the remote picture stay see-through.
        new BackgroundFill(*pageView, Qt::black);
    }
    column->addWidget(pageView, 1);

    auto& area = macTitleArea(instance);
    auto& global = stateGlobal(instance);
    // These are the observable values that layoutTitleArea reads, so a change of any of them lays
    // the title out anew. A new one read there belongs in this list as well.
    for (RxBase* input : std::initializer_list<RxBase*>{&global.showTabBar, &area.unified, &area.fullScreen,
                                                        &area.height, &area.windowButtonsWidth}) {
        connect(input, &RxBase::changed, this, [this] { layoutTitleArea(); });
    }
    // Pages come first, then the title area, whose look depends on the number of tabs. Only the
    // main window also adapts its unified title style.
    connect(&m_controller.changes, &RxBase::changed, this, [this] {
        syncPages();
        layoutTitleArea();
        if (m_controller.tabType() == DesktopTabType::main) {
            titleStyleSync();
        }
    });
    syncPages();
    layoutTitleArea();
    measureWindowButtonsOnce(instance);

    // Both facilities hear the same top-level widget, so a session window listens through the
    // multi-window facility only: one close procedure a close, one save a move.
    if (!mainLike() && instance.windowId) {
        // The listener captures `this`, so its registration is kept in a member of this widget.
        m_listeners.push_back(
            windows(instance).addEventListener(*instance.windowId, [this](host::WindowEvent e) { onWindowEvent(e); }));
    } else {
        m_listeners.push_back(
            instance.mainWindowControl().addListener([this](host::WindowEvent e) { onWindowEvent(e); }));
    }
    // Compares the window's real state with the global one some time after construction, which
    // corrects a window that was maximized without an event reaching the listener.
    m_maximizeCheck = instance.scheduler().singleShot(kMaximizeCheckMs, [this] {
        bool maximized = false;
        if (mainLike()) {
            maximized = m_instance.mainWindowControl().isMaximized();
        } else if (m_instance.windowId) {
            maximized = windows(m_instance).isMaximized(*m_instance.windowId).value_or(false);
            log::info(kLogTarget, std::string("isMaximized ") + (maximized ? "true" : "false"));
        }
        if (maximized != stateGlobal(m_instance).isMaximized.get()) {
            // After the next frame: the layout of this frame is not disturbed mid-paint.
            m_maximizeCheck = m_instance.scheduler().singleShot(0, [this, maximized] {
                // Sets the global state directly and not through setMaximized() of this class, so
                // this correction saves no window position.
                stateGlobal(m_instance).setMaximized(maximized);
                layoutTitleArea();
            });
        }
    });
}

// closeProcedure keeps its own share of this flag and can still be waiting when the widget goes;
// the flag tells it not to touch any member.
DesktopTab::~DesktopTab()
{
    *m_alive = false;
}

// Tells which facility drives the window: the main window control for these types, the
// multi-window facility with an id for the others.
bool DesktopTab::mainLike() const
{
    const auto type = m_controller.tabType();
    return type == DesktopTabType::main || type == DesktopTabType::cm || type == DesktopTabType::install;
}

// With a single tab, the main and install windows show an empty filler in place of the strip. A
// second tab brings the strip back.
bool DesktopTab::hideSingle() const
{
    const auto type = m_controller.tabType();
    return m_controller.length() == 1 && (type == DesktopTabType::main || type == DesktopTabType::install);
}

// Works out the whole title area from the current state and can be called at any time, in any
// number. It stores nothing but the widgets' own settings.
void DesktopTab::layoutTitleArea()
{
    auto& area = macTitleArea(m_instance);
    const bool unified = area.unified.get();
    // The title area goes away when the tab bar is switched off, or when a lone tab meets the
    // unified title bar.
    const bool show = stateGlobal(m_instance).showTabBar.get() && !(hideSingle() && mainLike() && unified);
    m_titleArea->setVisible(show);
    const auto type = m_controller.tabType();
    const bool divider = (type == DesktopTabType::main || type == DesktopTabType::install) && !hideSingle() && !unified;
    m_divider->setVisible(divider);
    // The divider takes one pixel from the bar, so the two together still make kTabBarHeight.
    m_bar->setFixedHeight(StateGlobal::kTabBarHeight - (divider ? 1 : 0));
    // In the unified case the area may be higher than the bar; the stretches above and below the
    // bar then share the difference.
    m_titleArea->setFixedHeight(unified ? int(area.height.get()) : StateGlobal::kTabBarHeight);
    // Full screen needs no room for the window's buttons, so a narrow margin is left in its place.
    m_buttonRoom->setFixedWidth(area.fullScreen.get() ? 8 : int(area.windowButtonsWidth.get()));
    m_strip->setVisible(!hideSingle());
    m_filler->setVisible(hideSingle());
    const auto scheme = varnoTheme(MyTheme::brightness(m_instance)).colorScheme;
    m_titleFill->setColor(hideSingle() ? scheme.surface : orElse(scheme.surfaceContainer, scheme.surface));
    m_dividerFill->setColor(orElse(scheme.outlineVariant, scheme.outline));
}

// Brings the stack in line with the tabs by one of three ways: nothing to do, one page appended,
// or a rebuild of the order. The current page is chosen afterwards in each case.
void DesktopTab::syncPages()
{
    const auto& tabs = m_controller.state().tabs;
    std::vector<QPointer<QWidget>> now;
    for (const auto& tab : tabs) {
        now.push_back(tab.page);
    }
    // The connection manager's window is left out of both short ways, so its pages are put in
    // order on each change.
    if (m_controller.tabType() != DesktopTabType::cm && now.size() == m_pageCache.size()) {
        // Same count: the cache stands.
    } else if (m_controller.tabType() != DesktopTabType::cm && now.size() == m_pageCache.size() + 1 &&
               !m_pageCache.empty()) {
        // One tab more is taken to be a new last tab, so its page is added and the others are left
        // untouched. The first tab comes through the branch below, since the cache is still empty.
        m_pageCache.push_back(now.back());
        if (now.back()) {
            m_pages->addWidget(now.back());
        }
    } else {
        // Pages whose tabs are gone are destroyed; the others are only re-ordered.
        for (int i = m_pages->count() - 1; i >= 0; --i) {
            QWidget* page = m_pages->widget(i);
            m_pages->removeWidget(page);
            if (std::find(now.begin(), now.end(), page) == now.end()) {
                page->deleteLater();
            }
        }
        m_pageCache = now;
        for (const auto& page : m_pageCache) {
            if (page) {
                m_pages->addWidget(page);
            }
        }
    }
    const int selected = m_controller.state().selected;
    // Chosen by widget and not by number: a tab without a page has no place in the stack, so from
    // there on the two numberings differ.
    if (selected >= 0 && selected < int(tabs.size()) && tabs[std::size_t(selected)].page) {
        m_pages->setCurrentWidget(tabs[std::size_t(selected)].page);
    }
}

void DesktopTab::titleStyleSync()
{
    auto& area = macTitleArea(m_instance);
    if (!area.unified.get() || m_controller.length() < 1) {
        return;
    }
    // Going from one tab to two asks for the compact style. Going from two to three leaves the
    // wish unchanged, so nothing is spawned once that style is recorded as applied.
    const bool compact = m_controller.length() > 1;
    if (area.compactApplied != compact) {
        m_instance.spawn(useMacUnifiedTitleBar(m_instance, compact), "useMacUnifiedTitleBar");
    }
}

// Starts the save and does not wait for it, unlike closeProcedure. A window that is neither the
// main one nor has both a type and an id has no place to be saved under and is skipped.
void DesktopTab::saveFrame(bool flush)
{
    std::optional<Task<void>> save;
    if (m_controller.tabType() == DesktopTabType::main) {
        save = saveWindowPosition(m_instance, WindowType::Main, std::nullopt, flush);
    } else if (m_instance.windowType && m_instance.windowId) {
        save = saveWindowPosition(m_instance, *m_instance.windowType, m_instance.windowId, flush);
    }
    if (save) {
        m_instance.spawn(std::move(*save), "Error saving window position: ");
    }
}

// For a change reported by the window: besides the global state it also saves the frame and lays
// the title out again.
void DesktopTab::setMaximized(bool value)
{
    stateGlobal(m_instance).setMaximized(value);
    saveFrame(false);
    layoutTitleArea();
}

void DesktopTab::onWindowEvent(host::WindowEvent event)
{
    auto& global = stateGlobal(m_instance);
    auto& area = macTitleArea(m_instance);
    const bool main = m_controller.tabType() == DesktopTabType::main;
    switch (event) {
    case host::WindowEvent::Close:
        // The connection manager's page decides its window's close itself.
        if (m_controller.tabType() != DesktopTabType::cm) {
            // Spawned because the procedure waits for the save and for the caller's answer, which
            // an event handler cannot do.
            m_instance.spawn(closeProcedure(), "close procedure");
        }
        break;
    case host::WindowEvent::Focus:
        global.isFocused.set(true);
        break;
    case host::WindowEvent::Blur:
        global.isFocused.set(false);
        break;
    case host::WindowEvent::Minimize:
        global.isMinimized = true;
        // Calls the global state's own setter, so minimizing saves no frame, in contrast to the
        // two cases below.
        global.setMaximized(false);
        break;
    case host::WindowEvent::Maximize:
        global.isMinimized = false;
        setMaximized(true);
        break;
    case host::WindowEvent::Unmaximize:
        global.isMinimized = false;
        setMaximized(false);
        break;
    case host::WindowEvent::Moved:
    case host::WindowEvent::Resized:
        // Moves and resizes of a hidden session window are not saved. A main-like window passes no
        // id to the check.
        if (!hiddenSessionWindow(m_instance, mainLike() ? std::nullopt : m_instance.windowId)) {
            saveFrame(false);
        }
        break;
    case host::WindowEvent::EnterFullScreen:
        // Only the main tab window records full screen in the title area's state, which in turn
        // triggers layoutTitleArea.
        if (main) {
            area.fullScreen.set(true);
        }
        break;
    case host::WindowEvent::LeaveFullScreen:
        if (main) {
            area.fullScreen.set(false);
            // Applied again without the comparison titleStyleSync makes, so the style is set after
            // full screen even if it is already recorded as applied.
            if (area.unified.get()) {
                m_instance.spawn(useMacUnifiedTitleBar(m_instance, m_controller.length() > 1), "useMacUnifiedTitleBar");
            }
        }
        break;
    case host::WindowEvent::Restore:
        break;
    }
}

// After each co_await this widget may be gone, so the coroutine keeps its own share of the flag
// and a reference to the instance, and looks at the flag before using a member. The instance must
// outlive the procedure.
Task<void> DesktopTab::closeProcedure()
{
    auto alive = m_alive;
    UiInstance& instance = m_instance;
    if (m_controller.tabType() == DesktopTabType::main) {
        // Waits for the save, with flush on, before anything changes the window: leaving full
        // screen or hiding it comes later.
        co_await saveWindowPosition(instance, WindowType::Main, std::nullopt, true);
    } else if (instance.windowType && instance.windowId) {
        co_await saveWindowPosition(instance, *instance.windowType, instance.windowId, true);
    }
    if (!*alive) {
        co_return;
    }
    if (mainLike()) {
        auto& manager = tarnwickWinManager(instance);
        // With {0} the entry is erased quietly. With {0, 2} window 0 is unregistered in the
        // regular way, since a session window remains active. Without 0 in the set there is
        // nothing to do.
        if (manager.activeWindows == std::set<int>{0}) {
            // The callbacks end the application when no window is left active; a hidden main
            // window keeps it running, so window 0 leaves the set without them. The last session
            // window that hides later still ends it.
            manager.activeWindows.erase(0);
        } else if (manager.activeWindows.contains(0)) {
            co_await manager.unregisterActiveWindow(0);
            if (!*alive) {
                co_return;
            }
        }
        auto& control = instance.mainWindowControl();
        // A full-screen window is first told to leave that state; hiding it waits for the poll,
        // which watches until the change has happened.
        if (control.isFullScreen()) {
            control.setFullScreen(false);
            runClosePoll([&control] { return control.isFullScreen(); }, [&control] { control.hide(); });
        } else {
            control.hide();
        }
        co_return;
    }
    if (m_options.onWindowCloseButton) {
        // The caller can refuse the close by answering false. By then the frame has been saved,
        // but the window and its tabs are unchanged.
        const bool close = co_await m_options.onWindowCloseButton();
        if (!*alive || !close) {
            co_return;
        }
    }
    const int id = instance.windowId.value_or(-1);
    if (windows(instance).isFullScreen(id).value_or(false)) {
        windows(instance).setFullScreen(id, false);
        // Brings the global state in line at once, while the poll below still watches the real
        // window.
        stateGlobal(instance).setFullscreen(false, false);
        runClosePoll([&instance, id] { return windows(instance).isFullScreen(id).value_or(false); },
                     [this] { sessionFinalStep(); });
    } else {
        sessionFinalStep();
    }
}

// Clears the tabs before hiding. When the controller reports that change, syncPages finds no tabs
// and destroys the pages, so the hidden window keeps none of them.
void DesktopTab::sessionFinalStep()
{
    if (m_controller.length() > 0) {
        log::info(kLogTarget, "close not empty multiwindow from taskbar");
        m_controller.clear();
    }
    const int id = m_instance.windowId.value_or(-1);
    windows(m_instance).hide(id);
    // The coroutine lambda captures nothing and takes its values as parameters, which are kept in
    // the coroutine's own frame. Captures would belong to the temporary lambda, which is gone
    // before the coroutine may have finished. The other spawned lambdas here are written the same
    // way.
    m_instance.spawn(
        [](UiInstance& inst, nlohmann::ordered_json argument) -> Task<void> {
            co_await tarnwickWinManager(inst).call(WindowType::Main, std::string("hide"), std::move(argument));
        }(m_instance, nlohmann::ordered_json{{"id", id}}),
        "hide");
}

// Runs `finalStep` once the window has left full screen, or at the latest after kClosePollTicks
// polls, so a window stuck in full screen is still closed. Both ways wait kAfterPollMs more before
// the step.
void DesktopTab::runClosePoll(std::function<bool()> stillFullScreen, std::function<void()> finalStep)
{
    m_pollTicks = 0;
    m_closePoll = m_instance.scheduler().periodic(kClosePollMs, [this, stillFullScreen, finalStep] {
        ++m_pollTicks;
        // The count has just been raised, so the limit is met on poll number kClosePollTicks.
        if (!stillFullScreen() || m_pollTicks > kClosePollTicks - 1) {
            m_closePoll = {};
            m_afterPoll = m_instance.scheduler().singleShot(kAfterPollMs, finalStep);
        }
    });
}

// Finds double taps by itself from the time of the last one, kept in the title area's state for
// the instance. With the fallback of 500 ms, taps at 0 and 300 toggle the window, while taps at 0
// and 500 do not, as the comparison is strict.
void onTitleAreaTap(UiInstance& instance, bool mainLike)
{
    auto& area = macTitleArea(instance);
    const std::int64_t now = instance.scheduler().nowMs();
    const auto interval = callCore(instance, [](auto& core) { return core.getDoubleClickTime(); }).value_or(500);
    const bool second = area.lastTapMs && now - *area.lastTapMs < interval;
    area.lastTapMs = now;
    if (second) {
        instance.spawn(
            [](UiInstance& inst, bool mainLike) -> Task<void> {
                const bool maximized = co_await toggleMaximize(inst, mainLike);
                // Stored only after the toggle has finished, so the global state follows the
                // outcome.
                stateGlobal(inst).setMaximized(maximized);
            }(instance, mainLike),
            "toggleMaximize");
    }
}

void DesktopTab::onTitleTap()
{
    // A window without a maximize button does not react to double taps either, and the tap is not
    // even recorded.
    if (!m_options.showMaximize) {
        return;
    }
    // An incoming-only client ignores taps while the main window's home tab shows.
    if (m_controller.tabType() == DesktopTabType::main &&
        callCore(m_instance, [](auto& core) { return core.isIncomingOnly(); }).value_or(false) &&
        isInHomePage(m_instance)) {
        return;
    }
    onTitleAreaTap(m_instance, mainLike());
}

// Gets the presses that no child has taken, which are those on the empty parts. The tap is handled
// on the press and before the drag starts, so the second press of a double tap toggles and then
// also starts a drag.
void DesktopTab::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_titleArea->isVisible() &&
        m_titleArea->geometry().contains(event->position().toPoint())) {
        onTitleTap();
        startDragging(m_instance, mainLike());
    }
    QWidget::mousePressEvent(event);
}

void DesktopTab::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_titleArea->geometry().contains(event->position().toPoint())) {
        setMovable(m_instance, mainLike());
    }
    QWidget::mouseReleaseEvent(event);
}

void DesktopTab::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Labels and titles are re-read in place; the pages stay.
        m_strip->retranslate();
        layoutTitleArea();
    }
    QWidget::changeEvent(event);
}

// Asks whether all devices should be disconnected and returns true only after OK or Enter. Without
// the global FFI object there is nowhere to show the dialog, and the answer is false, so the
// caller does not go on closing.
Task<bool> closeConfirmDialog(UiInstance& instance)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        co_return false;
    }
    auto future = root->dialogManager().show<bool>([&instance](DialogContext<bool>& context) -> QWidget* {
        auto* title = new QWidget;
        auto* titleRow = new QHBoxLayout(title);
        titleRow->setContentsMargins(0, 0, 0, 0);
        titleRow->addWidget(IconGlyph::label(icons::kInfo, 28, QColor(Qt::red), title));
        auto* heading = new QLabel(QString::fromStdString(translate(instance, "Warning")), title);
        heading->setFont(MyTheme::current(instance).text.titleLarge);
        titleRow->addWidget(heading);
        titleRow->addStretch(1);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new QLabel(QString::fromStdString(translate(instance, "Disconnect all devices?")), content));
        auto* box =
            new QCheckBox(QString::fromStdString(translate(instance, "Confirm before closing multiple tabs")), content);
        box->setObjectName("confirmClosingTabs");
        // Starts checked whatever is stored, since the builder does not read the option; OK then
        // writes what the box shows.
        box->setChecked(true);
        column->addWidget(box);
        // Both callbacks hold a copy of the context, so they do not depend on the builder's
        // parameter. They are mutable because captured copies are otherwise const inside a lambda.
        const auto cancel = [context]() mutable { context.close(false); };
        QPointer<QCheckBox> guard(box);
        const auto submit = [context, guard, &instance]() mutable {
            // If the check box is already destroyed, the option is written as on, the same as its
            // first state.
            const bool on = guard ? guard->isChecked() : true;
            const std::string value = bool2option(instance, "enable-confirm-closing-tabs", on);
            // The write is spawned and not waited for, so the dialog closes at once. Cancel does
            // not come through here and leaves the stored option as it was.
            instance.spawn(
                [](UiInstance& inst, std::string stored) -> Task<void> {
                    // The inner lambda refers to `stored`, a parameter held in the coroutine's
                    // frame, so it stays valid during the wait.
                    auto set = co_await callCore(inst, [&](auto& core) {
                        return core.mainSetLocalOption("enable-confirm-closing-tabs", stored);
                    });
                    (void)set;
                }(instance, value),
                "enable-confirm-closing-tabs");
            context.close(true);
        };
        AlertDialogSpec spec;
        spec.title = title;
        spec.content = content;
        spec.contentBoxConstraints = BoxConstraints::upTo(500);
        spec.actions = {dialogButton(instance, "Cancel", cancel, DialogButtonOptions::outline()),
                        dialogButton(instance, "OK", submit)};
        // Enter and the OK button share one callback, and Escape and Cancel share the other, so
        // keys and buttons cannot drift apart.
        spec.onSubmit = submit;
        spec.onCancel = cancel;
        return new CustomAlertDialog(instance, std::move(spec));
    });
    auto outcome = co_await future;
    // A dialog that ended without a result counts as a refusal, the same as Cancel.
    co_return outcome && outcome->value_or(false);
}

} // namespace ui
