/*
 * Builds the controls that choose which of the peer's displays is shown, and carries out the
 * choice. MonitorMenu and MainMonitorSwitchButton rebuild their whole button when the display list
 * or the current display changes, so nothing is updated in place. A press ends in one of two
 * neighbour calls: another tab or window if the session supports several UI sessions and shows
 * displays apart, otherwise the same tab. Both widgets hold the session weakly and lock it for
 * each use.
 */
#include "monitor_menu.h"

#include "menu_assets.h"
#include "menu_neighbours.h"

#include <ffi.h>
#include <platform_ffi.h>
#include <privacy_mode_menu.h>
#include <shared_states.h>
#include <toolbar_theme.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QTransform>

namespace ui {
namespace {

// The current display's button uses kActive with and without hover; the others go from kInactive
// to kHoverInactive.
const QColor kActive = ToolbarTheme::blue();
const QColor kInactive = QColor::fromRgba(ToolbarTheme::kInactiveColor);
const QColor kHoverInactive = QColor::fromRgba(ToolbarTheme::kHoverInactiveColor);
// The miniature on the drop-down's own button marks the current display in translucent black.
const QColor kMiniatureCurrent = QColor(0, 0, 0, 97);

// The shared per-peer state wins; the peer info's value serves only while no such state is
// registered.
int currentDisplay(FFI& root, const std::string& peerId)
{
    if (auto state = CurrentDisplayState::find(root.instance.registry(), peerId)) {
        return state->get();
    }
    return root.ffiModel.pi().currentDisplay;
}

bool showMonitorsToolbar(UiInstance& instance)
{
    // A failed call counts as off, which leaves the drop-down as the default form.
    return callCore(instance, [](auto& core) {
               return core.mainGetUserDefaultOption("show_monitors_toolbar");
           }).value_or("") == "Y";
}

bool displaysAsIndividualWindows(FFI& root)
{
    // The first value_or covers a failed call, the second an option that has no value; both read
    // as off.
    return callCore(root.instance,
                    [&](auto& core) { return core.sessionGetDisplaysAsIndividualWindows(root.sessionId); })
               .value_or(std::nullopt)
               .value_or("") == "Y";
}

// The screen icon in white with the display's number over it.
QIcon screenIcon(int number, bool current)
{
    QPixmap pixmap = toolbarIconPixmap({.svg = menuAsset("screen")});
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(current ? kActive : kInactive);
    // Cutting 4 pixels off the bottom moves the centred number up by 2.
    painter.drawText(pixmap.rect().adjusted(0, 0, 0, -4), Qt::AlignCenter, QString::number(number));
    return QIcon(pixmap);
}

// The switcher's icon: the display-switcher picture with the cycle's label over it.
QIcon switcherIcon(const std::string& label)
{
    QPixmap pixmap = toolbarIconPixmap({.svg = menuAsset("display_switcher")});
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // Slightly above the middle: -0.125 on a scale from -1 (top) to 1 (bottom).
    const int offset = static_cast<int>(pixmap.height() * 0.125 / 2);
    // For a picture 32 pixels high the label moves up by 2.
    painter.drawText(pixmap.rect().translated(0, -offset), Qt::AlignCenter, QString::fromStdString(label));
    return QIcon(pixmap);
}

} // namespace

// A turn is 90 degrees, so the right edge gives 270 and the left 90; top and bottom stay upright.
int monitorMenuQuarterTurns(ToolbarEdge edge)
{
    switch (edge) {
    case ToolbarEdge::right:
        return 3;
    case ToolbarEdge::left:
        return 1;
    case ToolbarEdge::top:
    case ToolbarEdge::bottom:
        break;
    }
    return 0;
}

MonitorCycle monitorCycle(FFI& root, const std::string& peerId)
{
    return {currentDisplay(root, peerId), static_cast<int>(root.ffiModel.pi().displays.get().size())};
}

void nextMonitor(FFI& root, const std::string& peerId)
{
    // The cycle is read at the moment of the step, so a button built earlier still moves on from
    // the display shown now. With one display or none there is no step.
    const auto next = monitorCycle(root, peerId).next();
    if (!next) {
        return;
    }
    auto& neighbours = remoteMenuNeighbours(root.instance);
    const auto& pi = root.ffiModel.pi();
    if (pi.isSupportMultiUiSession && displaysAsIndividualWindows(root)) {
        neighbours.openMonitorInNewTabOrWindow(*next, peerId, pi);
    } else {
        neighbours.openMonitorInTheSameTab(*next, root, pi, false);
    }
}

bool minimizedMonitorSwitchShown(FFI& root, const std::string& peerId)
{
    auto& instance = root.instance;
    if (!mainGetLocalBoolOptionSync(instance, "allow-monitor-switch-main-toolbar") ||
        !mainGetLocalBoolOptionSync(instance, "allow-monitor-switch-min-toolbar") ||
        monitorCycle(root, peerId).total <= 1) {
        return false;
    }
    // Without a registered state, or with an empty one, no privacy mode stands in the way. Only a
    // named implementation is put to allowDisplaySwitchInPrivacyMode.
    auto privacy = PrivacyModeState::find(instance.registry(), peerId);
    const std::string impl = privacy ? privacy->get() : std::string();
    return impl.empty() || allowDisplaySwitchInPrivacyMode(instance, root.ffiModel.pi(), impl);
}

// Keeps only a weak reference to the session, so the menu doesn't prolong its life. The current
// display is followed only if its state is already registered here; otherwise just a change of the
// display list triggers a rebuild.
MonitorMenu::MonitorMenu(std::string peerId, std::shared_ptr<FFI> root, ToolbarEdge edge, QWidget* parent)
    : ToolbarItem(parent)
    , m_peerId(std::move(peerId))
    , m_root(root)
    , m_edge(edge)
{
    setObjectName("monitorMenu");
    connect(&root->ffiModel.pi().displays, &RxBase::changed, this, &MonitorMenu::rebuild);
    if (auto state = CurrentDisplayState::find(root->instance.registry(), m_peerId)) {
        connect(state.get(), &RxBase::changed, this, &MonitorMenu::rebuild);
    }
    rebuild();
}

// A null m_submenu means row mode, where button() is the list widget itself. The search goes by
// object name and covers nested children, so it finds the buttons inside the list in either mode.
std::vector<IconMenuButton*> MonitorMenu::monitorButtons() const
{
    QObject* from = m_submenu ? static_cast<QObject*>(&m_submenu->menu()) : button();
    std::vector<IconMenuButton*> out;
    if (from) {
        for (auto* b : from->findChildren<IconMenuButton*>("monitorButton")) {
            out.push_back(b);
        }
    }
    return out;
}

void MonitorMenu::rebuild()
{
    auto root = m_root.lock();
    // Cleared before the early returns, so that row mode and an ended session don't keep a pointer
    // to the previous drop-down button.
    m_submenu = nullptr;
    m_quarterTurns = 0;
    if (!root) {
        setButton(nullptr);
        return;
    }
    auto& instance = root->instance;
    // The option is read only during a rebuild, so a change to it shows at the next change of
    // displays or current display.
    if (showMonitorsToolbar(instance)) {
        setButton(buildMonitorList(true));
        return;
    }
    const auto miniature =
        monitorMiniature(remoteMenuNeighbours(instance).globalDisplaysRect(*root), root->ffiModel.pi().displays.get());
    QPixmap icon = paintMonitorMiniature(miniature, currentDisplay(*root, m_peerId), kMiniatureCurrent);
    // Set before the button is made, because the button's width comes from the icon after turning:
    // an 80 x 32 miniature becomes 32 x 80, and the width is then 32 or the default, whichever is
    // larger.
    m_quarterTurns = monitorMenuQuarterTurns(m_edge);
    // The button is painted turned on a side edge; its menu opens upright.
    if (m_quarterTurns != 0) {
        icon = icon.transformed(QTransform().rotate(90.0 * m_quarterTurns));
    }
    // The callback asks for the entries with the session as it is at that time, including the
    // state of the checkbox, and gives an empty menu once the session has ended.
    m_submenu = new IconSubmenuButton(
        instance, *root,
        [this](std::function<void()>) {
            ToolbarMenuChildren out;
            auto live = m_root.lock();
            if (!live) {
                return out;
            }
            out.push_back(std::make_unique<ToolbarMenuWidgetRow>([this] { return buildMonitorList(false); }));
            if (live->ffiModel.pi().isSupportMultiUiSession) {
                out.push_back(std::make_unique<ToolbarMenuDivider>());
                out.push_back(std::make_unique<CkbMenuButton>(
                    displaysAsIndividualWindows(*live),
                    [weak = m_root](bool on) {
                        if (auto root = weak.lock()) {
                            auto& instance = root->instance;
                            // The session id and the new value are passed as parameters, not
                            // captured: parameters are kept in the coroutine's frame, while
                            // captures would vanish with the temporary lambda at the first
                            // suspension.
                            instance.spawn(
                                [](UiInstance& instance, bridge::SessionId session, bool on) -> Task<void> {
                                    const std::string value = on ? "Y" : "N";
                                    auto set = co_await callCore(instance, [&](auto& core) {
                                        return core.sessionSetDisplaysAsIndividualWindows(session, value);
                                    });
                                    // A failure is only logged; the checkbox isn't set back here.
                                    if (!set) {
                                        log::warn("remote_toolbar", "sessionSetDisplaysAsIndividualWindows failed: " +
                                                                        set.error().message);
                                    }
                                }(instance, root->sessionId, on),
                                "individual windows");
                        }
                    },
                    QString::fromStdString(translate(live->instance, "Show displays as individual windows"))));
            }
            return out;
        },
        {.icon = {.icon = QIcon(icon)},
         .tooltip = "Select Monitor",
         .width = std::max(ToolbarIconButtonBase::kDefaultWidth, icon.width())},
        this);
    setButton(m_submenu);
}

// Two displays give buttons 0 and 1, plus -1 for all displays if the peer supports several UI
// sessions. Must run while the session lives, as the lock is used directly.
QWidget* MonitorMenu::buildMonitorList(bool inRow)
{
    auto* list = new QWidget;
    list->setObjectName("monitorList");
    auto* row = new QHBoxLayout(list);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto root = m_root.lock();
    const int total = static_cast<int>(root->ffiModel.pi().displays.get().size());
    for (int i = 0; i < total; ++i) {
        row->addWidget(buildMonitorButton(i, inRow, list));
    }
    if (root->ffiModel.pi().isSupportMultiUiSession && total > 1) {
        row->addWidget(buildMonitorButton(-1, inRow, list));
    }
    return list;
}

IconMenuButton* MonitorMenu::buildMonitorButton(int display, bool inRow, QWidget* parent)
{
    auto root = m_root.lock();
    auto& instance = root->instance;
    // Also holds for -1 when all displays are shown, so that button is highlighted like a single
    // display's.
    const bool current = display == currentDisplay(*root, m_peerId);
    IconMenuButton::Options options{.color = current ? kActive : kInactive,
                                    .hoverColor = current ? kActive : kHoverInactive,
                                    .onPressed = [this, display, inRow] { onPressed(display, inRow); }};
    if (!inRow) {
        options.horizontalMargin = 6;
        options.verticalMargin = 12;
    }
    if (display == -1) {
        const auto miniature = monitorMiniature(remoteMenuNeighbours(instance).globalDisplaysRect(*root),
                                                root->ffiModel.pi().displays.get());
        // With all displays shown no box has index -1, so every box stays white.
        const QPixmap icon = paintMonitorMiniature(miniature, currentDisplay(*root, m_peerId), kActive);
        options.icon = {.icon = QIcon(icon)};
        options.width = std::max(1, icon.width());
        if (!inRow) {
            options.tooltip = "All monitors";
        }
    } else {
        options.icon = {.icon = screenIcon(display + 1, current)};
        if (!inRow) {
            options.tooltip = "#{" + std::to_string(display + 1) + "} monitor";
        }
    }
    auto* button = new IconMenuButton(instance, std::move(options), parent);
    button->setObjectName("monitorButton");
    button->setProperty("display", display);
    return button;
}

// In the drop-down, dismissing and closing come before the comparison with the current display, so
// pressing the display already shown still closes the menu but switches nothing. A press in the
// row skips both. The last argument of the same-tab call is true only for a press from the
// drop-down.
void MonitorMenu::onPressed(int display, bool inRow)
{
    auto root = m_root.lock();
    if (!root) {
        return;
    }
    if (!inRow) {
        menuDismissCallback(*root);
        if (m_submenu) {
            m_submenu->menu().close();
        }
    }
    if (display == currentDisplay(*root, m_peerId)) {
        return;
    }
    auto& neighbours = remoteMenuNeighbours(root->instance);
    const auto& pi = root->ffiModel.pi();
    if (pi.isSupportMultiUiSession && displaysAsIndividualWindows(*root)) {
        neighbours.openMonitorInNewTabOrWindow(display, m_peerId, pi);
    } else {
        neighbours.openMonitorInTheSameTab(display, *root, pi, !inRow);
    }
}

MainMonitorSwitchButton::MainMonitorSwitchButton(std::string peerId, std::shared_ptr<FFI> root, QWidget* parent)
    : ToolbarItem(parent)
    , m_peerId(std::move(peerId))
    , m_root(root)
{
    setObjectName("mainMonitorSwitchButton");
    connect(&root->ffiModel.pi().displays, &RxBase::changed, this, &MainMonitorSwitchButton::rebuild);
    if (auto state = CurrentDisplayState::find(root->instance.registry(), m_peerId)) {
        connect(state.get(), &RxBase::changed, this, &MainMonitorSwitchButton::rebuild);
    }
    rebuild();
}

void MainMonitorSwitchButton::rebuild()
{
    auto root = m_root.lock();
    if (!root) {
        setButton(nullptr);
        return;
    }
    const auto cycle = monitorCycle(*root, m_peerId);
    // Fewer than two displays leave nothing to step to, so the item has no button at all.
    if (cycle.total < 2) {
        setButton(nullptr);
        return;
    }
    // The label and tooltip are fixed when the button is made, hence a new button per change. The
    // press handler copies the peer id and the weak session instead of using this widget.
    setButton(new IconMenuButton(root->instance,
                                 {.icon = {.icon = switcherIcon(cycle.label())},
                                  .tooltip = cycle.tooltip(root->instance),
                                  .color = kActive,
                                  .hoverColor = kActive,
                                  .onPressed =
                                      [weak = m_root, peerId = m_peerId] {
                                          if (auto live = weak.lock()) {
                                              nextMonitor(*live, peerId);
                                          }
                                      }},
                                 this));
}

} // namespace ui
