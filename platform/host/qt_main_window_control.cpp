/*
 * Drives one Qt top-level widget through a neutral window interface, covering its state, geometry,
 * flags and close policy. The widget and its event filter are held by weak pointers, so once the
 * widget is destroyed the setters that reach it do nothing and the queries give false, zero or an
 * empty rectangle. Resizability and minimum size are also kept here, because Qt expresses both
 * through the same size limits and each must be restored after the other changes.
 * waitUntilReadyToShow applies a whole set of options through the single setters and then queues
 * the caller's callback.
 */
#include "qt_main_window_control.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWindow>

namespace host {

QtMainWindowControl::QtMainWindowControl(QWidget* window, std::function<void(QWidget*)> onShown)
    : m_window(window)
    , m_filter(WindowEventFilter::of(window))
{
    // The filter may be the facility's already: an empty hook leaves the host's first-show hook alone.
    if (onShown) {
        m_filter->setOnShown(std::move(onShown));
    }
}

// Leaves the widget alone: the weak pointers own nothing, so its lifetime stays with whoever
// created it.
QtMainWindowControl::~QtMainWindowControl() = default;

// Brings the window to its normal state first, then applies the options, and queues the callback
// last. Options left unset keep the window's present value. Without a window the callback is
// dropped, not called.
void QtMainWindowControl::waitUntilReadyToShow(const WindowOptions& options, std::function<void()> ready)
{
    if (!m_window) {
        return;
    }
    // Full screen, maximized and minimized are left before sizing, so that the size and centre
    // below apply to a normal window.
    setFullScreen(false);
    unmaximize();
    restore();
    if (options.size) {
        setSize(options.size->width, options.size->height);
    }
    // Centred after the resize, since the position is worked out from the frame's current size.
    if (options.center) {
        center();
    }
    if (options.alwaysOnTop) {
        setAlwaysOnTop(*options.alwaysOnTop);
    }
    if (options.backgroundArgb) {
        setBackgroundColor(*options.backgroundArgb);
    }
    setSkipTaskbar(options.skipTaskbar);
    setTitleBarStyle(options.titleBarStyle);
    // The window is the context of the queued call, so Qt discards the callback if the window is
    // destroyed before the event loop reaches it.
    if (ready) {
        // The window is ready once the current work is done; the callback never runs inside this call.
        QMetaObject::invokeMethod(m_window.data(), std::move(ready), Qt::QueuedConnection);
    }
}

void QtMainWindowControl::setPreventClose(bool on)
{
    if (m_filter) {
        m_filter->setPreventClose(on);
    }
}

bool QtMainWindowControl::isPreventClose() const
{
    return m_filter && m_filter->preventClose();
}

void QtMainWindowControl::minimize()
{
    if (m_window) {
        m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
    }
}

void QtMainWindowControl::restore()
{
    // Clears only the minimized bit: a window that was maximized and then minimized comes back
    // maximized.
    if (m_window && (m_window->windowState() & Qt::WindowMinimized)) {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    }
}

bool QtMainWindowControl::isMinimized() const
{
    return m_window && m_window->isMinimized();
}

void QtMainWindowControl::show()
{
    if (m_window) {
        m_window->show();
    }
}

void QtMainWindowControl::hide()
{
    if (m_window) {
        m_window->hide();
    }
}

bool QtMainWindowControl::isVisible() const
{
    return m_window && m_window->isVisible();
}

void QtMainWindowControl::focus()
{
    // Raising only changes the stacking order; activating asks for the keyboard focus as well.
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
}

void QtMainWindowControl::close()
{
    // Goes through Qt's close event, which an event filter on the widget sees and can refuse.
    if (m_window) {
        m_window->close();
    }
}

void QtMainWindowControl::setOpacity(double opacity)
{
    if (m_window) {
        m_window->setWindowOpacity(opacity);
    }
}

double QtMainWindowControl::opacity() const
{
    return m_window ? m_window->windowOpacity() : 0;
}

void QtMainWindowControl::setTitle(const std::string& title)
{
    if (m_window) {
        m_window->setWindowTitle(QString::fromStdString(title));
    }
}

// Locks the window by making its minimum and maximum size equal to its current size. Unlocking
// must undo both: the minimum returns to the last one asked for, the maximum to Qt's "no limit"
// value.
void QtMainWindowControl::setResizable(bool on)
{
    m_resizable = on;
    if (!m_window) {
        return;
    }
    if (on) {
        m_window->setMinimumSize(m_minimumSize);
        m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        m_window->setFixedSize(m_window->size());
    }
}

bool QtMainWindowControl::isResizable() const
{
    return m_resizable;
}

void QtMainWindowControl::setSize(double width, double height)
{
    if (!m_window) {
        return;
    }
    // A locked window would clamp a plain resize to its fixed size, so the lock itself is moved to
    // the new size. Fractions are cut off: 800.9 becomes 800.
    if (!m_resizable) {
        m_window->setFixedSize(int(width), int(height));
    } else {
        m_window->resize(int(width), int(height));
    }
}

void QtMainWindowControl::setMinimumSize(double width, double height)
{
    // Remembered even while the window is locked, but not applied then, as a smaller minimum would
    // let the user shrink it. A minimum of 400 x 300 set on a window locked at 800 x 600 takes
    // effect in setResizable(true).
    m_minimumSize = QSize(int(width), int(height));
    if (m_window && m_resizable) {
        m_window->setMinimumSize(m_minimumSize);
    }
}

void QtMainWindowControl::setPosition(double x, double y)
{
    if (m_window) {
        m_window->move(int(x), int(y));
    }
}

Rect QtMainWindowControl::bounds() const
{
    if (!m_window) {
        return {};
    }
    // The frame's corner (what move places) and the content's size (what resize sets), so that a
    // frame read back and applied again does not grow by the window manager's decoration.
    const auto corner = m_window->frameGeometry().topLeft();
    // Content of 800 x 600 under a 30 pixel title bar, with the frame at (100, 100), reads as
    // {100, 100, 800, 600}, not 630 high.
    const auto size = m_window->size();
    return Rect{double(corner.x()), double(corner.y()), double(size.width()), double(size.height())};
}

void QtMainWindowControl::setBounds(Rect bounds)
{
    setPosition(bounds.x, bounds.y);
    setSize(bounds.width, bounds.height);
}

void QtMainWindowControl::center()
{
    if (!m_window) {
        return;
    }
    // Falls back to the primary screen when the widget has none; with no screen at all the window
    // stays where it is.
    auto* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // The frame is centred, decoration included, in the area free of panels. An 800 x 600 frame in
    // an available area of 1920 x 1040 at (0, 0) lands at (560, 220).
    auto geometry = m_window->frameGeometry();
    geometry.moveCenter(screen->availableGeometry().center());
    m_window->move(geometry.topLeft());
}

void QtMainWindowControl::maximize()
{
    if (m_window) {
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    }
}

void QtMainWindowControl::unmaximize()
{
    if (m_window && m_window->isMaximized()) {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
    }
}

bool QtMainWindowControl::isMaximized() const
{
    return m_window && m_window->isMaximized();
}

void QtMainWindowControl::setFullScreen(bool on)
{
    if (!m_window || m_window->isFullScreen() == on) {
        return;
    }
    m_window->setWindowState(on ? (m_window->windowState() | Qt::WindowFullScreen)
                                : (m_window->windowState() & ~Qt::WindowFullScreen));
}

bool QtMainWindowControl::isFullScreen() const
{
    return m_window && m_window->isFullScreen();
}

void QtMainWindowControl::setFlag(Qt::WindowType flag, bool on)
{
    // Returning when the flag already has the wanted value spares a shown window the hide and show
    // below.
    if (!m_window || m_window->windowFlags().testFlag(flag) == on) {
        return;
    }
    // Changing window flags hides a shown window; show it again.
    const bool visible = m_window->isVisible();
    m_window->setWindowFlag(flag, on);
    if (visible) {
        m_window->show();
    }
}

void QtMainWindowControl::setAlwaysOnTop(bool on)
{
    setFlag(Qt::WindowStaysOnTopHint, on);
}

bool QtMainWindowControl::isAlwaysOnTop() const
{
    return m_window && m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void QtMainWindowControl::setBackgroundColor(std::uint32_t argb)
{
    if (!m_window) {
        return;
    }
    auto palette = m_window->palette();
    // The alpha byte is kept: 0x80FF0000 gives red with alpha 128.
    palette.setColor(QPalette::Window, QColor::fromRgba(argb));
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
}

void QtMainWindowControl::setMovable(bool on)
{
    m_movable = on;
}

bool QtMainWindowControl::startDragging()
{
    // The native window handle is null until Qt has created the platform window. The result is the
    // platform's answer on whether it started the move.
    return m_window && m_window->windowHandle() && m_window->windowHandle()->startSystemMove();
}

void QtMainWindowControl::setSkipTaskbar(bool on)
{
    m_skipTaskbar = on;
}

void QtMainWindowControl::setTitleBarStyle(TitleBarStyle style)
{
    m_titleBarStyle = style;
}

ListenerHandle QtMainWindowControl::addListener(WindowListener listener)
{
    return m_filter ? m_filter->addListener(std::move(listener)) : ListenerHandle{};
}

} // namespace host
