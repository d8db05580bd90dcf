/*
 * Lays the remote toolbar over the session view as a widget of the view's full size, holding a
 * strip of items and a collapse bar docked to one edge at a fraction along it. Changes to what is
 * shown lead to rebuild(), which discards the content and creates it anew; a change of position
 * alone leads to relayout(). A mask limits the widget to its content, so the rest of the view
 * keeps its mouse input. start() runs later, loads docking and then toggles, and only then sets up
 * auto-hide, which collapses an unpinned toolbar while the pointer is over the image.
 */
#include "remote_toolbar.h"

#include <display_menu.h>
#include <ffi.h>
#include <keyboard_menu.h>
#include <monitor_menu.h>
#include <privacy_mode_menu.h>
#include <shared_states.h>
#include <small_menus.h>
#include <state_global.h>
#include <theme.h>
#include <theme_style.h>
#include <toolbar_state.h>
#include <toolbar_theme.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::remote_toolbar";
constexpr int kEndSpacer = 4;

// Elevation 3 as a soft shadow below the widget.
void addElevation(QWidget& widget)
{
    // setGraphicsEffect() takes ownership and deletes the widget's former effect, which is also
    // how a concealed bar becomes visible again.
    auto* shadow = new QGraphicsDropShadowEffect(&widget);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1.5);
    shadow->setColor(QColor(0, 0, 0, 70));
    widget.setGraphicsEffect(shadow);
}

// The drop target while dragging: the primary colour at 10 % with a 1.5 px border at 55 %.
class DragPreviewBox : public QWidget
{
public:
    DragPreviewBox(QColor primary, QWidget* parent)
        : QWidget(parent)
        , m_primary(primary)
    {
        setObjectName("dragPreview");
        // The preview lies in the path of the drag and must not take the pointer from the handle.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_primary;
        fill.setAlphaF(0.10);
        QColor border = m_primary;
        border.setAlphaF(0.55);
        const double w = 1.5;
        QPainterPath path;
        // The pen is centred on the path, so the path is inset by half its width, 0.75 px, to keep
        // the border inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 6, 6);
        painter.fillPath(path, fill);
        painter.setPen(QPen(border, w));
        painter.drawPath(path);
    }

private:
    QColor m_primary;
};

} // namespace

// The root must not be null, as its instance is read in the initialisers. Later uses lock m_root
// and cope with a session that has ended.
RemoteToolbar::RemoteToolbar(std::string peerId, std::shared_ptr<FFI> root, ToolbarState& toolbarState,
                             ImageHoverHooks hover, QWidget* parent)
    : QWidget(parent)
    , m_peerId(std::move(peerId))
    , m_root(root)
    , m_instance(root->instance)
    , m_toolbarState(&toolbarState)
    , m_hover(std::move(hover))
    , m_docking(std::make_unique<ToolbarDocking>(root->instance, root))
{
    setObjectName("remoteToolbar");
    applyToolbarTheme(m_instance, *this);
    // Created before the signals are connected and before rebuild(), because updatePreview() uses
    // it without a null check.
    m_preview = new DragPreviewBox(MyTheme::current(m_instance).scheme.primary, this);
    m_preview->hide();
    if (parent) {
        // The widget is not in a layout, so it follows the parent's size through this filter.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }

    // These values decide which widgets exist or how they are arranged, so a change to one needs a
    // full rebuild; the fraction below only moves the content.
    for (RxBase* shown : std::initializer_list<RxBase*>{
             &toolbarState.initialized, &toolbarState.hide, &toolbarState.collapse, &m_docking->dockingReady,
             &m_docking->dockEdge, &m_docking->multiEdgeDock, &stateGlobal(m_instance).fullscreen}) {
        connect(shown, &RxBase::changed, this, &RemoteToolbar::rebuild);
    }
    connect(&m_docking->dockFraction, &RxBase::changed, this, &RemoteToolbar::relayout);
    connect(&m_docking->dragging, &RxBase::changed, this, &RemoteToolbar::draggingChanged);
    for (RxBase* preview : std::initializer_list<RxBase*>{&m_docking->previewEdge, &m_docking->previewFraction,
                                                          &m_docking->toolbarSize}) {
        connect(preview, &RxBase::changed, this, &RemoteToolbar::updatePreview);
    }
    // The displays and the privacy state matter only through conditions(), so their changes go
    // through a comparison that avoids needless rebuilds.
    connect(&root->ffiModel.pi().displays, &RxBase::changed, this, &RemoteToolbar::conditionsMayHaveChanged);
    if (auto privacy = PrivacyModeState::find(m_instance.registry(), m_peerId)) {
        connect(privacy.get(), &RxBase::changed, this, &RemoteToolbar::conditionsMayHaveChanged);
    }
    rebuild();

    // After the first frame: the docking, then the tab's toggles, then auto-hide and the hover hook.
    std::weak_ptr<int> life = m_life;
    // The widget may be destroyed before the posted call runs, so the life token is tested before
    // any member is touched.
    m_instance.scheduler().post([this, life] {
        if (!life.expired()) {
            m_instance.spawn(start(life), "remote toolbar start");
        }
    });
}

RemoteToolbar::~RemoteToolbar()
{
    // Set first, because the deletions below can change docking values whose signals come back
    // here; the handlers return at once when they see it.
    m_disposing = true;
    m_life.reset();
    // start() may not have reached the registration, in which case there is nothing to take back.
    if (m_hoverRegistered && m_hover.unregisterCallback) {
        m_hover.unregisterCallback(hoverKey());
    }
    m_hideDebouncer.reset();
    // The bars (a replaced one may still wait for its deletion) end their drags on the docking,
    // which must still be there.
    // One at a time: a bar that ends its drag deletes its picture, another child.
    while (auto* child = findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        delete child;
    }
    m_docking->dispose();
}

// The token is passed by value so that it lives in the coroutine and can be tested after each
// wait, when the widget may already be gone.
Task<void> RemoteToolbar::start(std::weak_ptr<int> life)
{
    const bool force = !m_docking->restoredFromCache();
    auto sync = m_docking->syncDockingOptions(force);
    co_await std::move(sync);
    if (life.expired()) {
        co_return;
    }
    // The session or the toolbar state may have ended during the wait, so both are looked up
    // again.
    auto root = m_root.lock();
    QPointer<ToolbarState> state = m_toolbarState;
    if (!root || !state) {
        co_return;
    }
    const bridge::SessionId id = root->sessionId;
    // The strong reference is dropped before the next wait so that this coroutine does not keep
    // the session alive; the id was copied for that reason.
    root.reset();
    auto init = state->init(id);
    auto done = co_await std::move(init);
    if (life.expired()) {
        co_return;
    }
    // A failure is only logged, and auto-hide and the hover hook are still set up.
    if (!done) {
        log::warn(kLogTarget, "Failed to init toolbar state: " + done.error().message);
    }
    // Until this exists triggerAutoHide() does nothing, so rebuilds during start-up begin no
    // countdown.
    m_hideDebouncer = std::make_unique<Debouncer>(m_instance.scheduler(), kAutoHideMs);
    if (m_hover.registerCallback) {
        m_hover.registerCallback(hoverKey(), [this, life](bool inside) {
            if (!life.expired()) {
                imageHover(inside);
            }
        });
        m_hoverRegistered = true;
    }
}

void RemoteToolbar::hostRebuilt()
{
    m_docking->scheduleSync(false);
}

void RemoteToolbar::setFullscreen(bool on)
{
    stateGlobal(m_instance).setFullscreen(on);
}

RemoteToolbar::Conditions RemoteToolbar::conditions() const
{
    auto root = m_root.lock();
    if (!root) {
        return {};
    }
    const PeerInfo& pi = root->ffiModel.pi();
    auto privacy = PrivacyModeState::find(m_instance.registry(), m_peerId);
    const std::string impl = privacy ? privacy->get() : std::string();
    // Without an active privacy implementation switching is allowed. With two displays and the
    // option on, both fields are true; with one display both are false, whatever the option says.
    const bool allowed = impl.empty() || allowDisplaySwitchInPrivacyMode(m_instance, pi, impl);
    const std::size_t displays = pi.displays.get().size();
    return {.mainMonitorSwitch =
                allowed && displays > 1 && mainGetLocalBoolOptionSync(m_instance, "allow-monitor-switch-main-toolbar"),
            .monitorMenu = allowed && displays >= 2};
}

void RemoteToolbar::conditionsMayHaveChanged()
{
    // While collapsed or hidden there is no frame and no item to update, and the next rebuild
    // works out the conditions anyway.
    if (m_toolbarFrame && conditions() != m_built) {
        rebuild();
    }
}

void RemoteToolbar::rebuild()
{
    if (m_disposing) {
        return;
    }
    if (m_content) {
        // Deleted later: the press that rebuilds may come from inside it.
        m_content->hide();
        // The old widgets live on until the event loop deletes them, so the pointers into them are
        // cleared here and nothing below can reach the old content.
        m_content->deleteLater();
        m_content = nullptr;
        m_toolbarFrame = nullptr;
        m_items = nullptr;
        m_scroll = nullptr;
        m_collapseBar = nullptr;
    }
    auto root = m_root.lock();
    ToolbarState* state = m_toolbarState;
    if (!root || !state || !state->initialized.get() || !m_docking->dockingReady.get() || state->hide.get()) {
        // The widget covers the whole view even when it is empty, so it has to let the mouse
        // through.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        clearMask();
        updatePreview();
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    const ToolbarEdge edge = m_docking->dockEdge.get();
    const bool horizontal = isHorizontalEdge(edge);
    m_content = new QWidget(this);
    m_content->setObjectName("remoteToolbarRoot");
    auto* layout = new QBoxLayout(horizontal ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Keeps the content at exactly the size its layout asks for, which relayout() reads to place
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const Qt::Alignment across = horizontal ? Qt::AlignHCenter : Qt::AlignVCenter;
    // Taken before buildToolbar(), which reads it to choose the items; conditionsMayHaveChanged()
    // later compares against this same snapshot.
    m_built = conditions();
    QWidget* toolbar = state->collapse.get() ? nullptr : buildToolbar(edge);
    QWidget* wrapper = buildCollapseWrapper();
    // The bar goes on the side facing into the view.
    const bool barFirst = edge == ToolbarEdge::bottom || edge == ToolbarEdge::right;
    // At the bottom edge the layout runs from top to bottom, so adding the bar first puts it above
    // the toolbar, towards the middle of the view. At the right edge it comes to the left of it.
    if (barFirst) {
        layout->addWidget(wrapper, 0, across);
    }
    if (toolbar) {
        layout->addWidget(toolbar, 0, across);
    }
    if (!barFirst) {
        layout->addWidget(wrapper, 0, across);
    }
    m_content->installEventFilter(this);
    m_content->show();
    // Placed at once, so that the new content does not stay in the top left corner with the old
    // mask.
    relayout();
    wrapperRebuilt();
}

QWidget* RemoteToolbar::buildToolbar(ToolbarEdge edge)
{
    // Not null here: rebuild(), the caller, holds a strong reference meanwhile.
    auto root = m_root.lock();
    const bool horizontal = isHorizontalEdge(edge);
    auto* frame = new QFrame(m_content);
    frame->setObjectName("remoteToolbarFrame");
    // The selector names this one frame, so the border and background do not spread to frames
    // inside it.
    frame->setStyleSheet(
        QString("QFrame#remoteToolbarFrame { background: %1; border: 1px solid %2; border-radius: 4px; }")
            .arg(cssColor(MyTheme::current(m_instance).scheme.surfaceContainer),
                 cssColor(ToolbarTheme::borderColor(m_instance))));
    addElevation(*frame);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName("remoteToolbarScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // It scrolls along its axis by the wheel; a scroll bar would not fit into the 40 px strip.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    scroll->viewport()->setAutoFillBackground(false);

    auto* items = new QWidget;
    items->setObjectName("remoteToolbarItems");
    auto* row = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, items);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(kEndSpacer);
    const Qt::Alignment across = horizontal ? Qt::AlignVCenter : Qt::AlignHCenter;
    const auto add = [&](QWidget* item) { row->addWidget(item, 0, across); };
    ToolbarState& state = *m_toolbarState;
    add(new PinMenu(m_instance, state, items));
    // The stored snapshot is used rather than a new reading, so m_built describes what is really
    // shown.
    if (m_built.mainMonitorSwitch) {
        add(new MainMonitorSwitchButton(m_peerId, root, items));
    }
    add(new MobileActionMenu(root, items));
    if (m_built.monitorMenu) {
        add(new MonitorMenu(m_peerId, root, edge, items));
    }
    add(new ControlMenu(m_peerId, root, items));
    add(new DisplayMenu(
        m_peerId, root, [this](bool on) { setFullscreen(on); }, items));
    // A camera connection gets no keyboard menu.
    if (root->connType == helpers::ConnType::RemoteDesktop) {
        add(new KeyboardMenu(m_peerId, root, items));
    }
    add(new ChatMenu(root, items));
    add(new VoiceCallMenu(root, items));
    add(new RecordMenu(root, items));
    add(new CloseMenu(m_peerId, root, items));
    row->addSpacing(kEndSpacer);
    scroll->setWidget(items);
    // The scroll area fills what it holds; the toolbar's background is the frame's.
    items->setAutoFillBackground(false);
    // Items change size when they swap their buttons; the filter turns that into a relayout.
    items->installEventFilter(this);
    frameLayout->addWidget(scroll);
    m_toolbarFrame = frame;
    m_items = items;
    m_scroll = scroll;
    return frame;
}

QWidget* RemoteToolbar::buildCollapseWrapper()
{
    auto* wrapper = new QWidget(m_content);
    wrapper->setObjectName("collapseBarWrapper");
    auto* layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    // The bar is created in both states, so a collapsed toolbar still has something to open it
    // with.
    m_collapseBar = new DraggableShowHide(
        m_peerId, m_root.lock(), *m_docking, *m_toolbarState, [this](bool on) { setFullscreen(on); }, *this, wrapper);
    layout->addWidget(m_collapseBar);
    // A rebuild can happen in the middle of a drag, and the new bar must then start out concealed.
    concealCollapseBar(m_docking->dragging.get());
    return wrapper;
}

void RemoteToolbar::concealCollapseBar(bool conceal)
{
    if (!m_collapseBar) {
        return;
    }
    // Not drawn while dragging but kept in place: the handle under the pointer keeps the drag.
    // Qt draws no effect inside another, so the concealing one replaces the elevation.
    if (conceal) {
        auto* opacity = new QGraphicsOpacityEffect(m_collapseBar);
        opacity->setOpacity(0);
        m_collapseBar->setGraphicsEffect(opacity);
    } else {
        addElevation(*m_collapseBar);
    }
}

bool RemoteToolbar::collapseBarConcealed() const
{
    // A visible bar carries a shadow effect, for which the cast gives null, so only a concealed
    // bar gets as far as the opacity test.
    auto* opacity = m_collapseBar ? qobject_cast<QGraphicsOpacityEffect*>(m_collapseBar->graphicsEffect()) : nullptr;
    return opacity && opacity->opacity() == 0;
}

// Several layout events in a row lead to one queued pass. It is queued because the request comes
// from inside a child's event handling, before its layout is finished.
void RemoteToolbar::requestRelayout()
{
    if (m_relayoutPosted) {
        return;
    }
    m_relayoutPosted = true;
    QMetaObject::invokeMethod(
        this, [this] { relayout(); }, Qt::QueuedConnection);
}

void RemoteToolbar::relayout()
{
    // Cleared before the work, so a size change caused by this pass can queue another one.
    m_relayoutPosted = false;
    if (m_disposing || !m_content) {
        return;
    }
    const ToolbarEdge edge = m_docking->dockEdge.get();
    const bool horizontal = isHorizontalEdge(edge);
    if (m_scroll && m_items) {
        // The items at their size, or as much of them as the view's length holds.
        const QSize natural = m_items->sizeHint();
        // The frame's margins of 1 px on both sides. Items 900 px long in a view 800 px wide get a
        // scroll area of 798 px, and the inner max keeps the upper bound from going below zero in
        // a tiny view.
        const int frame = 2;
        if (horizontal) {
            m_scroll->setFixedSize(std::clamp(natural.width(), 0, std::max(0, width() - frame)), natural.height());
        } else {
            m_scroll->setFixedSize(natural.width(), std::clamp(natural.height(), 0, std::max(0, height() - frame)));
        }
    }
    // Layouts normally run later; without this the size read next would be that of the previous
    // arrangement.
    m_content->layout()->activate();
    const QSize box = m_content->size();
    const DockSize view{double(width()), double(height())};
    const DockPoint corner = alignedTopLeft(alignmentForEdge(edge, m_docking->dockFraction.get()), view,
                                            {double(box.width()), double(box.height())});
    m_content->move(int(std::lround(corner.x)), int(std::lround(corner.y)));
    // During a drag the mask stays off so that the preview can be drawn, and the measured size is
    // left alone.
    if (!m_docking->dragging.get()) {
        setMask(QRegion(m_content->geometry()));
        m_docking->setMeasuredSize({double(box.width()), double(box.height())});
    }
    updatePreview();
}

void RemoteToolbar::updatePreview()
{
    if (m_disposing) {
        return;
    }
    const auto edge = m_docking->previewEdge.get();
    const auto fraction = m_docking->previewFraction.get();
    // Both target values must be present; a drag without a target shows no preview.
    if (!m_docking->dragging.get() || !edge || !fraction) {
        m_preview->hide();
        return;
    }
    // The box is worked out for the target edge, which may have another orientation than the
    // current one.
    const DockSize box = toolbarSizeForEdge(*edge, m_docking->toolbarSize.get());
    const DockPoint corner =
        alignedTopLeft(alignmentForEdge(*edge, *fraction), {double(width()), double(height())}, box);
    m_preview->setGeometry(int(std::lround(corner.x)), int(std::lround(corner.y)), int(std::lround(box.w)),
                           int(std::lround(box.h)));
    m_preview->show();
    // Kept beneath the content, so the preview does not cover the toolbar.
    m_preview->lower();
}

void RemoteToolbar::draggingChanged()
{
    if (m_disposing) {
        return;
    }
    const bool dragging = m_docking->dragging.get();
    concealCollapseBar(dragging);
    if (dragging) {
        // The preview and the dragged picture draw anywhere in the view; the handle keeps the pointer.
        clearMask();
        updatePreview();
        return;
    }
    // The drag has ended: this puts the mask back and takes the measurement that was held off, and
    // the next call starts a new countdown.
    relayout();
    wrapperRebuilt();
}

void RemoteToolbar::wrapperRebuilt()
{
    ToolbarState* state = m_toolbarState;
    if (state && !state->collapse.get() && !m_docking->dragging.get()) {
        triggerAutoHide();
    }
}

// Only starts the wait. Whether to collapse is decided in autoHideElapsed(), so pinning the
// toolbar or moving the pointer off the image in the meantime still counts.
void RemoteToolbar::triggerAutoHide()
{
    if (!m_hideDebouncer) {
        return;
    }
    m_hideDebouncer->call([this] { autoHideElapsed(); });
}

void RemoteToolbar::autoHideElapsed()
{
    ToolbarState* state = m_toolbarState;
    if (!state || state->pin()) {
        return;
    }
    // Only the shown state: the stored "collapse_toolbar" is the user's, through the button.
    if (!state->collapse.get() && m_pointerOverImage && !m_docking->dragging.get()) {
        // Its change signal runs rebuild(), which leaves the toolbar out and keeps the bar.
        state->collapse.set(true);
    }
}

void RemoteToolbar::imageHover(bool inside)
{
    // Leaving the image starts nothing, but a countdown already running then finds the flag false
    // and does not collapse the toolbar.
    m_pointerOverImage = inside;
    if (inside) {
        triggerAutoHide();
    }
}

bool RemoteToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if ((watched == m_items || watched == m_content) &&
               (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        requestRelayout();
    }
    // The events are only observed: the base class decides the result, so the watched widgets
    // still receive them.
    return QWidget::eventFilter(watched, event);
}

void RemoteToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new view size moves the docked corner and changes how much of the items fits.
    relayout();
}

} // namespace ui
