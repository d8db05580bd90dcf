/*
 * Builds the small bar that drags, collapses and makes fullscreen the remote toolbar, with a
 * monitor switch added while the toolbar is collapsed. The constructor reads the dock edge, the
 * collapse state and the fullscreen state once and fixes layout, glyphs and tooltips from them.
 * Mouse events on the handle arrive in eventFilter, which runs startDrag, moveDrag and endDrag in
 * that order; m_pointerDown and m_dragging record how far the gesture has come. The bar moves only
 * a picture of itself, while ToolbarDocking works out the place from points in the view's
 * coordinates.
 */
#include "draggable_show_hide.h"

#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <menu_assets.h>
#include <monitor_menu.h>
#include <state_global.h>
#include <theme.h>
#include <theme_style.h>
#include <toolbar_state.h>
#include <translate_options.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace ui {

namespace {

constexpr int kIconSize = 20;
constexpr int kCornerRadius = 5;
constexpr double kHoverOpacity = 0.15;

// A flat button of the bar: its content on a background that shows only while hovered, in its
// hover colour at 15 %.
class BarButton : public QAbstractButton
{
public:
    BarButton(QColor hoverColor, QWidget* parent)
        : QAbstractButton(parent)
        , m_hoverColor(hoverColor)
    {
        setFixedSize(kIconSize, kIconSize);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt send the hover events on which event() repaints; without them the background
        // would not follow the pointer.
        setAttribute(Qt::WA_Hover);
    }
    void setGlyph(char32_t glyph, QColor color)
    {
        // Kept as a dynamic property too, so that the code point can be read from outside while
        // m_glyph stays private.
        setProperty("codePoint", quint32(glyph));
        m_glyph = IconGlyph::text(glyph);
        m_color = color;
        update();
    }
    void setPicture(QPixmap picture)
    {
        m_picture = std::move(picture);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QColor hover = m_hoverColor;
            hover.setAlphaF(kHoverOpacity);
            painter.fillRect(rect(), hover);
        }
        // A picture takes the place of the glyph; the hover background is already painted beneath
        // it.
        if (!m_picture.isNull()) {
            painter.drawPixmap(rect(), m_picture);
            return;
        }
        // Without the icon font no glyph is drawn, but the button still works.
        if (auto font = IconGlyph::font(kIconSize)) {
            painter.setFont(*font);
            painter.setPen(m_color);
            painter.drawText(rect(), Qt::AlignCenter, m_glyph);
        }
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) {
            update();
        }
        return QAbstractButton::event(e);
    }

private:
    QColor m_hoverColor;
    QString m_glyph;
    QColor m_color;
    QPixmap m_picture;
};

// The display switcher in the active colour, 20 x 20, with the cycle's label over it in white.
QPixmap minimizedSwitcherPicture(const std::string& label)
{
    // 40 x 40 pixels at a ratio of 2, so drawing uses 20 x 20 coordinates and stays sharp on dense
    // screens.
    QImage image(QSize(kIconSize, kIconSize) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(menuAsset("display_switcher")).render(&painter, QRectF(0, 0, kIconSize, kIconSize));
    // SourceIn keeps the coverage already drawn and replaces its colour, which tints the picture
    // and leaves the rest transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, kIconSize, kIconSize), ToolbarTheme::blue());
    // Needed before the next fill, which under SourceIn would colour only pixels that are already
    // covered.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The picture's screen is an outline: filled, so that the white label shows on the light bar.
    const double scale = kIconSize / 32.0;
    // The numbers sit on a grid of 32 units; at a scale of 0.625 the rectangle starts at (1.875,
    // 3.125) and measures 16.25 x 10.625.
    painter.fillRect(QRectF(3 * scale, 5 * scale, 26 * scale, 17 * scale), ToolbarTheme::blue());
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(9);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Slightly above the middle, as on the main switcher.
    const double offset = kIconSize * 0.125 / 2;
    painter.drawText(QRectF(0, -offset, kIconSize, kIconSize), Qt::AlignCenter, QString::fromStdString(label));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

// Rounds the two corners that face away from the docked edge, so the bar sits flush against it: at
// the top these are the bottom ones.
ToolbarTheme::Corners collapseBarCorners(ToolbarEdge edge)
{
    switch (edge) {
    case ToolbarEdge::right:
        return {.topLeft = kCornerRadius, .bottomLeft = kCornerRadius};
    case ToolbarEdge::bottom:
        return {.topLeft = kCornerRadius, .topRight = kCornerRadius};
    case ToolbarEdge::left:
        return {.topRight = kCornerRadius, .bottomRight = kCornerRadius};
    case ToolbarEdge::top:
        break;
    }
    return {.bottomRight = kCornerRadius, .bottomLeft = kCornerRadius};
}

// The arrow shows where the toolbar will go: towards the docked edge while it is open, away from
// it while it is collapsed.
char32_t collapseButtonGlyph(ToolbarEdge edge, bool collapsed)
{
    switch (edge) {
    case ToolbarEdge::right:
        return collapsed ? icons::kChevronLeft : icons::kChevronRight;
    case ToolbarEdge::bottom:
        return collapsed ? icons::kExpandLess : icons::kExpandMore;
    case ToolbarEdge::left:
        return collapsed ? icons::kChevronRight : icons::kChevronLeft;
    case ToolbarEdge::top:
        break;
    }
    return collapsed ? icons::kExpandMore : icons::kExpandLess;
}

DraggableShowHide::DraggableShowHide(std::string peerId, std::shared_ptr<FFI> root, ToolbarDocking& docking,
                                     ToolbarState& toolbarState, std::function<void(bool)> setFullscreen, QWidget& view,
                                     QWidget* parent)
    : QFrame(parent)
    , m_peerId(std::move(peerId))
    , m_root(root)
    , m_docking(docking)
    , m_toolbarState(toolbarState)
    , m_setFullscreen(std::move(setFullscreen))
    , m_view(view)
    , m_multiEdge(docking.multiEdgeDock.get())
    , m_bounds(docking.loadDragBounds())
{
    // The root must not be null here. The member holds it weakly, so later callbacks have to lock
    // it first.
    UiInstance& instance = root->instance;
    const ToolbarEdge edge = docking.dockEdge.get();
    const bool horizontal = isHorizontalEdge(edge);
    const WindowTheme& theme = MyTheme::current(instance);
    const auto c = collapseBarCorners(edge);
    setObjectName("collapseBar");
    // The object name in the selector keeps the border off child widgets that are frames
    // themselves. The radii are filled in clockwise from the top left, matching %3 to %6.
    setStyleSheet(QString("QFrame#collapseBar { background: %1; border: 1px solid %2; border-top-left-radius: %3px; "
                          "border-top-right-radius: %4px; border-bottom-right-radius: %5px; "
                          "border-bottom-left-radius: %6px; }")
                      .arg(cssColor(theme.scheme.surfaceContainer), cssColor(ToolbarTheme::borderColor(instance)))
                      .arg(c.topLeft)
                      .arg(c.topRight)
                      .arg(c.bottomRight)
                      .arg(c.bottomLeft));
    // Only the thickness is fixed; the length follows from the buttons in the layout.
    if (horizontal) {
        setFixedHeight(kThickness);
    } else {
        setFixedWidth(kThickness);
    }
    auto* layout = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_handle = IconGlyph::label(horizontal ? icons::kDragIndicator : icons::kDragHandle, kIconSize,
                                theme.color.dragIndicator, this);
    m_handle->setObjectName("dragHandle");
    m_handle->setCursor(Qt::OpenHandCursor);
    // The handle's mouse events are caught here, so pressing a button of the bar can't start a
    // drag.
    m_handle->installEventFilter(this);
    layout->addWidget(m_handle);

    const bool collapsed = toolbarState.collapse.get();
    // Added before the other buttons because the layout keeps the order of the calls: the switch
    // comes right after the handle.
    if (collapsed) {
        addMinimizedMonitorSwitch();
    }
    const QColor iconColor = theme.scheme.onSurface;
    const bool fullscreen = stateGlobal(instance).fullscreen.get();
    m_fullscreen = addButton(fullscreen ? icons::kFullscreenExit : icons::kFullscreen, iconColor,
                             fullscreen ? "Exit Fullscreen" : "Fullscreen", [this, fullscreen] {
                                 if (m_setFullscreen) {
                                     // Asks for the opposite of the state read at construction,
                                     // which is also the one the icon and tooltip show.
                                     m_setFullscreen(!fullscreen);
                                 }
                             });
    m_fullscreen->setObjectName("fullscreenButton");
    m_collapse =
        addButton(collapseButtonGlyph(edge, collapsed), iconColor, collapsed ? "Show Toolbar" : "Hide Toolbar", [this] {
            // Once the root is gone a click does nothing.
            if (auto live = m_root.lock()) {
                m_toolbarState.switchCollapse(live->sessionId);
            }
        });
    m_collapse->setObjectName("collapseButton");
}

DraggableShowHide::~DraggableShowHide()
{
    // A bar taken away under its own drag still ends it, so the docking never stays dragging.
    if (m_dragging) {
        // Child widgets are deleted in the QWidget destructor, after this body, so endDrag can
        // still reach the handle.
        endDrag();
    }
}

// Appends a button to the layout and connects it with the bar as context, so the callback can't
// run after the bar is destroyed. The root has to be alive, since the tooltip is translated
// through its instance.
QAbstractButton* DraggableShowHide::addButton(char32_t glyph, QColor color, const char* tooltip,
                                              std::function<void()> onPressed)
{
    auto root = m_root.lock();
    auto* button = new BarButton(ToolbarTheme::blue(), this);
    button->setGlyph(glyph, color);
    button->setToolTip(QString::fromStdString(translate(root->instance, tooltip)));
    connect(button, &QAbstractButton::clicked, this, std::move(onPressed));
    layout()->addWidget(button);
    return button;
}

void DraggableShowHide::addMinimizedMonitorSwitch()
{
    auto root = m_root.lock();
    if (!minimizedMonitorSwitchShown(*root, m_peerId)) {
        return;
    }
    // Label and tooltip are taken from the cycle once, so they show its position at the time the
    // bar was built.
    const auto cycle = monitorCycle(*root, m_peerId);
    auto* button = new BarButton(ToolbarTheme::blue(), this);
    button->setObjectName("minimizedMonitorSwitch");
    button->setPicture(minimizedSwitcherPicture(cycle.label()));
    button->setToolTip(QString::fromStdString(cycle.tooltip(root->instance)));
    // Copies the weak root and the peer id, so the callback needs nothing from the bar itself.
    connect(button, &QAbstractButton::clicked, this, [weak = m_root, peerId = m_peerId] {
        if (auto live = weak.lock()) {
            nextMonitor(*live, peerId);
        }
    });
    layout()->addWidget(button);
    m_minimizedSwitch = button;
}

bool DraggableShowHide::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_handle) {
        return QFrame::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            // A press only records the point. The drag waits for enough movement, so a plain click
            // on the handle changes nothing.
            m_pointerDown = e->globalPosition().toPoint();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Moves without the left button, or without a press that began on the handle, are left to
        // the default handling.
        if (!(e->buttons() & Qt::LeftButton) || !m_pointerDown) {
            break;
        }
        const QPoint global = e->globalPosition().toPoint();
        // The distance is the sum of both axes: with a threshold of 10, a move by (6, 4) starts
        // the drag.
        if (!m_dragging && (global - *m_pointerDown).manhattanLength() >= QApplication::startDragDistance()) {
            startDrag();
        }
        // Not an else branch: the move that starts the drag also carries the picture to the
        // pointer at once.
        if (m_dragging) {
            moveDrag(global);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            // A release before the threshold has no drag to end and just forgets the press.
            if (m_dragging) {
                endDrag();
            }
            m_pointerDown.reset();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

void DraggableShowHide::startDrag()
{
    // Uses the point of the press rather than the current one, so the bar stays under the pointer
    // where it was taken. m_pointerDown must be set.
    const QPoint press = m_view.mapFromGlobal(*m_pointerDown);
    m_grabPoint = mapFromGlobal(*m_pointerDown);
    // mapTo needs the view to be an ancestor of this bar.
    m_barOrigin = mapTo(&m_view, QPoint(0, 0));
    // A child of the view rather than of the bar, so it can move across the whole view without
    // being clipped.
    auto* image = new QLabel(&m_view);
    image->setObjectName("dragImage");
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setAttribute(Qt::WA_TranslucentBackground);
    image->setStyleSheet("background: transparent;");
    image->setPixmap(grab());
    image->adjustSize();
    image->move(m_barOrigin);
    // A child created after its parent became visible stays hidden until it is shown.
    image->show();
    image->raise();
    m_dragImage = image;
    m_dragging = true;
    m_docking.startDrag({double(press.x()), double(press.y())}, {double(m_view.width()), double(m_view.height())},
                        m_bounds);
    m_handle->setCursor(Qt::ClosedHandCursor);
}

void DraggableShowHide::moveDrag(QPoint global)
{
    const QPoint p = m_view.mapFromGlobal(global);
    if (m_dragImage) {
        // Free in multi-edge mode; along the top edge otherwise.
        const QPoint corner = p - m_grabPoint;
        // With the pointer at (300, 50) and a grab point of (5, 10) the corner is (295, 40); on
        // the single edge only the 295 is used and y stays at the bar's origin.
        m_dragImage->move(m_multiEdge ? corner : QPoint(corner.x(), m_barOrigin.y()));
    }
    // The view's size is passed on every move, so a resize during the drag is taken into account.
    m_docking.updateDrag({double(p.x()), double(p.y())}, {double(m_view.width()), double(m_view.height())});
}

void DraggableShowHide::endDrag()
{
    // Cleared before the docking is told, so that a destructor run as a result of that call would
    // not end the drag a second time.
    m_dragging = false;
    delete m_dragImage;
    if (m_handle) {
        m_handle->setCursor(Qt::OpenHandCursor);
    }
    m_docking.endDrag();
}

} // namespace ui
