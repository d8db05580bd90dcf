/*
 * Answers named method calls from the app with Qt window, cursor and screen operations, for a main
 * window and for a toolbar panel placed beside it. In both channels `invoke` runs `answer` at
 * once, inside the caller's call, and only the reply waits for the event loop. Calls the other way
 * go through the incoming handler: pointer deltas from an event filter on the native window, panel
 * placements from one on the main widget. Widgets are held by QPointer because the channels do not
 * own them, so one may vanish between calls. Names that no branch takes are recorded as neutral.
 */
#include "qt_host_channel.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace host {
namespace {

// A missing key, a value that is not a number and an argument that is not an object all read as 0,
// so a "bumpMouse" carrying only "dx" moves the pointer sideways and leaves its height alone.
double number(const Json& argument, const char* key)
{
    if (!argument.is_object()) {
        return 0;
    }
    auto it = argument.find(key);
    return it != argument.end() && it->is_number() ? it->get<double>() : 0;
}

// `context` decides whether the reply still runs: Qt drops a queued call whose context object is
// destroyed first. An empty `answer` reaches the reply as "no value".
void postReply(QObject* context, Reply reply, Answer answer)
{
    if (!reply) {
        return;
    }
    QMetaObject::invokeMethod(
        context, [reply = std::move(reply), answer = std::move(answer)] { reply(answer); }, Qt::QueuedConnection);
}

bool offscreen()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

// The centre is taken in floating point because QRect::center() rounds: a frame 100 wide at x = 0
// has its centre at 50 here, not 49. With a screen top of 0, a pointer at y = 2 gives "top" true
// and y = 3 gives false.
Json hostPointerReply(QPoint pointer, QRect frame, QRect screen)
{
    const QPointF centre = QRectF(frame).center();
    return Json{{"dx", pointer.x() - centre.x()},
                {"dy", pointer.y() - centre.y()},
                {"top", pointer.y() - screen.top() <= kPointerTopMargin}};
}

// The pointer held at the window's centre while it is locked; every move away from the centre is
// a delta. The pointer's own return to the centre is no move.
class QtHostChannel::PointerLock : public QObject
{
public:
    // The widget must already have its native window, which the "enableNativeRelativeMouseMode"
    // branch checks before building a lock.
    PointerLock(QWidget* window, std::function<void(int, int)> delta)
        : m_window(window)
        , m_delta(std::move(delta))
    {
        m_handle = window->windowHandle();
        // Filtering the QWindow rather than the widget sees the moves before Qt hands them to
        // whichever child lies under the pointer.
        m_handle->installEventFilter(this);
        m_handle->setMouseGrabEnabled(true);
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        recentre();
    }
    ~PointerLock() override
    {
        // The override cursor belongs to the application, not the window, so it is restored even
        // when the native window has already gone.
        QGuiApplication::restoreOverrideCursor();
        if (m_handle) {
            m_handle->setMouseGrabEnabled(false);
            m_handle->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseMove || !m_window) {
            return false;
        }
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const QPoint delta = at - centre();
        // With the centre at (500, 300), a move to (503, 298) reports (3, -2). Putting the pointer
        // back causes another move event, whose zero delta stops here; without this test each
        // return would report and recentre again.
        if (!delta.isNull()) {
            m_delta(delta.x(), delta.y());
            recentre();
        }
        return false;
    }

private:
    QPoint centre() const { return m_window->mapToGlobal(m_window->rect().center()); }
    void recentre() { QCursor::setPos(m_window->screen(), centre()); }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    std::function<void(int, int)> m_delta;
};

QtHostChannel::QtHostChannel(QWidget* window, std::function<void()> terminate)
    : m_window(window)
    , m_terminate(std::move(terminate))
{}

// Defined here, where PointerLock is complete, as the unique_ptr needs that to delete it.
QtHostChannel::~QtHostChannel() = default;

std::optional<Json> QtHostChannel::answer(const std::string& method, const Json& argument)
{
    QWidget* w = m_window.data();
    if (method == "setWindowClip") {
        if (!w) {
            return false;
        }
        const double width = number(argument, "width"), height = number(argument, "height");
        const double radius = number(argument, "radius"), top = number(argument, "top");
        QPainterPath path;
        // "top" shifts the clip down, so the strip above it is cut off along with the corners.
        path.addRoundedRect(QRectF(0, top, width, height), radius, radius);
        w->setMask(QRegion(path.toFillPolygon().toPolygon()));
        return true;
    }
    if (method == "forceRepaint") {
        if (!w) {
            return false;
        }
        w->update();
        return true;
    }
    if (method == "focusWindow") {
        if (!w) {
            return false;
        }
        w->raise();
        w->activateWindow();
        return true;
    }
    if (method == "setWindowFrameless") {
        if (!w) {
            return false;
        }
        // Changing a window flag hides the widget, so its visibility is read first and a shown
        // window is shown again.
        const bool visible = w->isVisible();
        w->setWindowFlag(Qt::FramelessWindowHint, true);
        if (visible) {
            w->show();
        }
        return true;
    }
    if (method == "bumpMouse") {
        // The offscreen platform has no pointer to move.
        if (offscreen()) {
            return false;
        }
        // Fractions are cut toward zero: 2.9 moves by 2 and -0.5 not at all.
        QCursor::setPos(QCursor::pos() + QPoint(int(number(argument, "dx")), int(number(argument, "dy"))));
        return true;
    }
    if (method == "getHostPointer") {
        if (!w) {
            return std::nullopt;
        }
        const QPoint pointer = QCursor::pos();
        const QScreen* screen = QGuiApplication::screenAt(pointer);
        // No screen holds the pointer when it lies in a gap between monitors; the window's own
        // screen then serves for the "top" test.
        if (!screen) {
            screen = w->screen();
        }
        return hostPointerReply(pointer, w->frameGeometry(), screen ? screen->geometry() : QRect());
    }
    if (!offscreen() && method == "enableNativeRelativeMouseMode") {
        if (!w || !w->isVisible() || !w->windowHandle()) {
            return false;
        }
        // A second enable keeps the running lock and still answers true. The callback may hold
        // `this` because the channel owns the lock, which is its last member and so is destroyed
        // first.
        if (!m_pointerLock) {
            m_pointerLock = std::make_unique<PointerLock>(w, [this](int dx, int dy) {
                deliverIncoming("onMouseDelta", Json{{"dx", dx}, {"dy", dy}});
            });
        }
        return true;
    }
    if (!offscreen() && method == "disableNativeRelativeMouseMode") {
        m_pointerLock.reset();
        return std::nullopt;
    }
    if (method == "getMacOSWorkAreaSize") {
        // Outside full screen a window may use its screen's available area.
        const QScreen* screen = w ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen) {
            return std::nullopt;
        }
        const QRect area = screen->availableGeometry();
        return Json::array({double(area.width()), double(area.height())});
    }
    if (method == "terminate") {
        // The callback runs before the reply is queued.
        if (m_terminate) {
            m_terminate();
        }
        return std::nullopt;
    }
    // Mac-only: window theme and unified title bar (no answer), capture exclusion, yielding to
    // remote input, audio permission; and the pointer lock where there is no pointer. Linux
    // records audio without a permission prompt.
    m_neutral.push_back({method, argument});
    if (method == "requestRecordAudio") {
        return true;
    }
    if (method == "canRecordAudio") {
        return 1;
    }
    if (method == "setWindowExcludeFromCapture" || method == "setYieldToRemoteInput" ||
        method == "enableNativeRelativeMouseMode") {
        return false;
    }
    return std::nullopt;
}

void QtHostChannel::invoke(const std::string& method, const Json& argument, Reply reply)
{
    auto result = answer(method, argument);
    // The application is the context, not the channel, so a queued reply is still delivered if the
    // channel is destroyed first.
    postReply(QCoreApplication::instance(), std::move(reply), std::move(result));
}

void QtHostChannel::setIncomingHandler(IncomingHandler handler)
{
    m_incoming = std::move(handler);
}

void QtHostChannel::deliverIncoming(const std::string& method, const Json& argument)
{
    // Without a handler the call is dropped, not kept for a later one.
    if (m_incoming) {
        m_incoming(method, argument);
    }
}

// Hears the main window's moves and resizes while the panel is shown.
class QtToolbarPanelChannel::Follower : public QObject
{
public:
    Follower(QWidget* window, std::function<void()> moved)
        : m_moved(std::move(moved))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            m_moved();
        }
        // The event is only observed; the window still handles it.
        return false;
    }

private:
    std::function<void()> m_moved;
};

QtToolbarPanelChannel::QtToolbarPanelChannel(QWidget* window)
    : m_window(window)
{
    if (window) {
        m_follower = std::make_unique<Follower>(window, [this] {
            // `place` both moves the panel and builds the report, so it waits until there is a
            // shown panel and a handler to tell.
            if (m_panel && m_panel->isVisible() && m_incoming) {
                m_incoming("placed", place());
            }
        });
    }
}

QtToolbarPanelChannel::~QtToolbarPanelChannel() = default;

void QtToolbarPanelChannel::invoke(const std::string& method, const Json& argument, Reply reply)
{
    postReply(QCoreApplication::instance(), std::move(reply), answer(method, argument));
}

std::optional<Json> QtToolbarPanelChannel::answer(const std::string& method, const Json& argument)
{
    if (method == "prepare") {
        const auto title = argument.is_object() && argument.contains("title") && argument["title"].is_string()
                               ? QString::fromStdString(argument["title"].get<std::string>())
                               : QString();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // An empty title matches nothing, so untitled windows are not taken for the panel, and
            // the main window is skipped even if it bears the same title. The first match wins.
            if (!title.isEmpty() && top != m_window && top->windowTitle() == title) {
                m_panel = top;
                const bool shown = top->isVisible();
                top->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
                top->setAttribute(Qt::WA_ShowWithoutActivating);
                top->setAttribute(Qt::WA_TranslucentBackground);
                if (shown) {
                    top->show();
                }
                return Json(true);
            }
        }
        return Json(false);
    }
    if (method == "show") {
        if (!m_panel || !m_window || QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            return std::nullopt;
        }
        // The size is kept because later moves of the main window place the panel again without a
        // new "show".
        m_size = QSize(int(number(argument, "width")), int(number(argument, "height")));
        m_panel->resize(m_size);
        // Placing comes before showing, so the panel does not first appear somewhere else.
        Json placement = place();
        m_panel->show();
        return placement;
    }
    if (method == "hide") {
        if (m_panel) {
            m_panel->hide();
        }
        return std::nullopt;
    }
    m_neutral.push_back({method, argument});
    return std::nullopt;
}

// Needs both the window and the panel alive, as it tests neither: "show" checks them, and the
// follower runs from the window's own events.
Json QtToolbarPanelChannel::place()
{
    const QRect frame = m_window->frameGeometry();
    const QRect client = m_window->geometry();
    QScreen* screen = m_window->screen();
    // With no screen known, the area is the frame widened by one panel width on each side, which
    // makes the right side just fit.
    const QRect area = screen ? screen->availableGeometry() : frame.adjusted(-m_size.width(), 0, m_size.width(), 0);
    // QRect::right() is the last pixel inside, hence the + 1. For a 60 wide panel and an area
    // ending at 1920, a frame ending at 900 gives 960 and stays right; one ending at 1900 gives
    // 1960 and goes left.
    const bool left = frame.right() + 1 + m_size.width() > area.right() + 1;
    // A main window as wide as its screen has room on neither side: the panel then stands over its
    // edge rather than off the screen.
    const int x = std::clamp(left ? frame.left() - m_size.width() : frame.right() + 1, area.left(),
                             std::max(area.left(), area.right() + 1 - m_size.width()));
    int y = frame.center().y() - m_size.height() / 2;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a panel taller than the area therefore sits at its top.
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - m_size.height()));
    m_panel->move(x, y);
    // "top" counts from the client area, not the frame: y = 400 with the client at 130 gives 270.
    // It is negative when the panel starts above the client area.
    return Json{{"side", left ? "left" : "right"}, {"top", double(y - client.top())}};
}

void QtToolbarPanelChannel::setIncomingHandler(IncomingHandler handler)
{
    m_incoming = std::move(handler);
}

} // namespace host
