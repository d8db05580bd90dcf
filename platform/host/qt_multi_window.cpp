/*
 * Keeps a table of windows by id and routes window operations, events and method calls between
 * them within one process. An id gets its entry from createWindow, or on first use by attach,
 * addEventListener or setMethodHandler; attach then ties a widget and its event filter to it. New
 * windows and method calls run later from one work queue, so the code asking for them is not
 * re-entered. Entries are looked up again when queued work runs, as the window may have been
 * detached by then. Replies go back through a shared poster onto the same queue.
 */
#include "qt_multi_window.h"

#include <redact.h>
#include <ui_log.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace host {
namespace {

constexpr std::string_view kLogTarget = "host::multi_window";
// Largest buffer capacity, in characters, that the call line keeps between calls.
constexpr std::size_t kKeptCallLine = 4096;

// A plain loop: the list holds a name or two, and the library's search is unrolled for long ones.
bool isUnlogged(const std::vector<std::string>& unlogged, const std::string& method)
{
    for (const auto& name : unlogged) {
        if (name == method) {
            return true;
        }
    }
    return false;
}

Rect toRect(const QRect& r)
{
    return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

} // namespace

// The queue must exist before the poster, which takes a pointer to it; members are built in the
// order the class declares them, so m_queue has to stay ahead of m_post there.
QtMultiWindow::QtMultiWindow(AppEntry entry)
    : m_entry(std::move(entry))
    , m_queue(std::make_unique<PostedWorkQueue>())
    , m_post(std::make_shared<const PostWork>(poster()))
{}

// Members go in reverse order of declaration, so the queue, whose tasks hold a pointer to this
// object, is destroyed before the window table.
QtMultiWindow::~QtMultiWindow() = default;

// Reserves an id and its entry at once and starts the program for it later. The caller can
// therefore set handlers, listeners or attach waiters under the returned id before the window
// exists.
int QtMultiWindow::createWindow(const std::string& launchJson)
{
    const int id = m_nextId++;
    m_windows[id];
    // Started after the current work, so the caller's handler is not re-entered by the new window.
    m_queue->post([this, id, launchJson] {
        // The entry point takes writable C strings, so each argument is a local string that lives
        // through the call. The first window gets "varno", "multi_window", "1" and the launch
        // JSON, with a closing null that the count of 4 leaves out.
        std::string program = "varno", mode = "multi_window", idText = std::to_string(id), json = launchJson;
        char* argv[] = {program.data(), mode.data(), idText.data(), json.data(), nullptr};
        m_entry(4, argv);
    });
    return id;
}

PostWork QtMultiWindow::poster() const
{
    // The poster may outlive this object, so it holds the queue weakly and drops work once the
    // queue is gone.
    return [queue = QPointer<PostedWorkQueue>(m_queue.get())](PostedWork&& work) {
        if (queue) {
            queue->post(std::move(work));
        }
    };
}

// Ties a widget to an id and hands it what was asked for earlier. The entry is made here if
// createWindow did not make it, as for the main window, whose id is 0.
void QtMultiWindow::attach(int windowId, QWidget* window)
{
    auto& w = m_windows[windowId];
    w.widget = window;
    w.filter = WindowEventFilter::of(window);
    // Only a wish to prevent closing is passed on; a false value leaves the setting of a filter
    // that is already in use untouched.
    if (w.preventClose) {
        w.filter->setPreventClose(true);
    }
    if (m_onShown) {
        w.filter->setOnShown(m_onShown);
    }
    // Captures the id and not the entry's address, so an event that arrives after detach finds no
    // entry and is ignored.
    w.fromFilter = w.filter->addListener([this, windowId](WindowEvent event) {
        if (auto* win = windowOf(windowId)) {
            win->listeners.deliver(event);
        }
    });
    // Last, so that waiters find the widget, filter and listeners already in place.
    w.whenAttached.attached(poster());
}

// Returns false for an unknown id and drops the callback. Otherwise the waiter list is told
// whether a widget is there already, and gets the poster to run the callback with.
bool QtMultiWindow::onAttached(int windowId, std::function<void()> ready)
{
    auto* w = windowOf(windowId);
    if (!w) {
        return false;
    }
    w->whenAttached.add(w->widget != nullptr, std::move(ready), poster());
    return true;
}

void QtMultiWindow::detach(int windowId)
{
    // Drops the entry with its handler, listeners and waiters, but not the widget, which is only
    // weakly held. Calls still queued for this id are then answered with no value.
    m_windows.erase(windowId);
}

std::vector<int> QtMultiWindow::subWindowIds() const
{
    // Ids come out in ascending order, the map's own. Windows that are created but not yet
    // attached are included; the main window, 0, is not.
    std::vector<int> ids;
    for (const auto& [id, w] : m_windows) {
        if (id != 0) {
            ids.push_back(id);
        }
    }
    return ids;
}

// Null covers three cases: an unknown id, a window not attached yet, and a widget already
// destroyed.
QWidget* QtMultiWindow::widgetOf(int windowId) const
{
    auto it = m_windows.find(windowId);
    return it == m_windows.end() ? nullptr : it->second.widget.data();
}

// Looks up without creating, unlike the map's index operator. The pointer stays good while other
// entries come and go, until this one is erased.
QtMultiWindow::Window* QtMultiWindow::windowOf(int windowId)
{
    auto it = m_windows.find(windowId);
    return it == m_windows.end() ? nullptr : &it->second;
}

bool QtMultiWindow::show(int windowId)
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return false;
    }
    w->show();
    return true;
}

bool QtMultiWindow::hide(int windowId)
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return false;
    }
    w->hide();
    return true;
}

bool QtMultiWindow::focus(int windowId)
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return false;
    }
    w->raise();
    w->activateWindow();
    return true;
}

bool QtMultiWindow::close(int windowId)
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return false;
    }
    // False also when the widget refuses its close event, so it does not by itself mean that the
    // window is missing.
    return w->close();
}

// No value means no widget. A minimized window counts as visible in Qt and so is not reported as
// hidden.
std::optional<bool> QtMultiWindow::isHidden(int windowId) const
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return std::nullopt;
    }
    return !w->isVisible();
}

// A missing window and a hidden one give different error kinds, InvalidInput and Other, so callers
// can tell them apart.
qel_common::Result<Rect> QtMultiWindow::frame(int windowId) const
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return qel_common::make_error(qel_common::ErrorKind::InvalidInput, "no window " + std::to_string(windowId));
    }
    if (!w->isVisible()) {
        return qel_common::make_error(qel_common::ErrorKind::Other,
                                      "window " + std::to_string(windowId) + " is hidden");
    }
    // The frame's corner (what move places) and the content's size (what resize sets).
    return toRect(QRect(w->frameGeometry().topLeft(), w->size()));
}

bool QtMultiWindow::setFrame(int windowId, Rect frame)
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return false;
    }
    // Takes the same mix that frame reports, frame corner and content size, so a frame can be read
    // and applied again unchanged. Fractions are cut off.
    w->move(int(frame.x), int(frame.y));
    w->resize(int(frame.width), int(frame.height));
    return true;
}

bool QtMultiWindow::center(int windowId)
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return false;
    }
    auto* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return false;
    }
    auto geometry = w->frameGeometry();
    geometry.moveCenter(screen->availableGeometry().center());
    w->move(geometry.topLeft());
    return true;
}

bool QtMultiWindow::setTitle(int windowId, const std::string& title)
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return false;
    }
    w->setWindowTitle(QString::fromStdString(title));
    return true;
}

std::optional<bool> QtMultiWindow::isMaximized(int windowId) const
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return std::nullopt;
    }
    return w->isMaximized();
}

bool QtMultiWindow::setMaximized(int windowId, bool on)
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return false;
    }
    // Only the maximized bit changes; a minimized or full-screen bit set beside it is kept.
    w->setWindowState(on ? (w->windowState() | Qt::WindowMaximized) : (w->windowState() & ~Qt::WindowMaximized));
    return true;
}

std::optional<bool> QtMultiWindow::isFullScreen(int windowId) const
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return std::nullopt;
    }
    return w->isFullScreen();
}

bool QtMultiWindow::setFullScreen(int windowId, bool on)
{
    auto* w = widgetOf(windowId);
    if (!w) {
        return false;
    }
    w->setWindowState(on ? (w->windowState() | Qt::WindowFullScreen) : (w->windowState() & ~Qt::WindowFullScreen));
    return true;
}

bool QtMultiWindow::setPreventClose(int windowId, bool on)
{
    auto* w = windowOf(windowId);
    if (!w) {
        return false;
    }
    // Stored in the entry as well as the filter, so a request made before the window is attached
    // is applied by attach.
    w->preventClose = on;
    if (w->filter) {
        w->filter->setPreventClose(on);
    }
    return true;
}

bool QtMultiWindow::setMovable(int windowId, bool on)
{
    // Qt windows move by their title bar only; the flag is kept for the queries.
    auto* w = windowOf(windowId);
    if (!w) {
        return false;
    }
    w->movable = on;
    return true;
}

std::optional<bool> QtMultiWindow::isMovable(int windowId) const
{
    auto it = m_windows.find(windowId);
    if (it == m_windows.end()) {
        return std::nullopt;
    }
    return it->second.movable;
}

bool QtMultiWindow::startDragging(int windowId)
{
    auto* w = widgetOf(windowId);
    if (!w || !w->windowHandle()) {
        return false;
    }
    return w->windowHandle()->startSystemMove();
}

ListenerHandle QtMultiWindow::addEventListener(int windowId, WindowListener listener)
{
    // Makes the entry if needed, so a listener can be added before attach and hears events once
    // the widget is there.
    return m_windows[windowId].listeners.add(std::move(listener));
}

void QtMultiWindow::setMethodHandler(int windowId, std::string kind, MethodHandler handler,
                                     std::set<std::string> unlogged)
{
    // Replaces any earlier handler together with its prefix and unlogged names. A kind of "editor"
    // gives the prefix "[editor] call ", built here once instead of on each call.
    auto& w = m_windows[windowId];
    w.callPrefix = "[" + kind + "] call ";
    w.handler = std::move(handler);
    w.unlogged.assign(unlogged.begin(), unlogged.end());
}

// Queues the call and returns at once. The target is looked up when the call runs, so a handler
// set in the meantime is used, and a target without entry or handler gets an empty answer if a
// reply was given.
void QtMultiWindow::invoke(int target, const std::string& method, Json argument, int from, Reply reply)
{
    // `method = method` is a std::string of its own (a plain capture would be const, copied on each move). The
    // call is made in its place in the queue, its argument and reply moved there from here.
    m_queue->emplace([&] {
        return
            [this, target, method = method, argument = std::move(argument), from, reply = std::move(reply)]() mutable {
                auto* w = windowOf(target);
                if (!w || !w->handler) {
                    if (reply) {
                        reply(Answer(std::nullopt));
                    }
                    return;
                }
                // The level is tested first, so the name search and the dump of the argument cost
                // nothing when debug logging is off. The line is written before the argument is
                // moved into the handler.
                if (ui::log::enabled(ui::log::Level::Debug) && !isUnlogged(w->unlogged, method)) {
                    writeCallLine(w->callPrefix, method, argument, from);
                }
                // A copy: the handler may replace itself while it runs.
                auto handler = w->handler;
                callHandler(handler, method, std::move(argument), from, std::move(reply), m_post);
            };
    });
}

void QtMultiWindow::writeCallLine(const std::string& callPrefix, const std::string& method, const Json& argument,
                                  int from)
{
    using namespace std::string_view_literals;
    // One buffer serves all calls; assign overwrites the last line but keeps its capacity.
    auto& line = m_callLine;
    // The window's prefix made once, views of known length and the id's digits in place: no strlen,
    // no number text of its own.
    line.assign(callPrefix).append(method).append(" with args "sv);
    ui::appendRedactedDump(line, argument);
    // Sixteen characters hold any 32-bit int, whose longest form, -2147483648, takes 11, so the
    // conversion cannot run out of room.
    std::array<char, 16> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), from);
    // A pointer and a length: the pair of iterators takes the string's general replace path.
    line.append(" from window "sv).append(digits.data(), std::size_t(written.ptr - digits.data()));
    ui::log::debug(kLogTarget, line);
    // An argument of unusual size does not keep its buffer.
    if (line.capacity() > kKeptCallLine) {
        // Swapping with an empty temporary gives the memory back; clear would keep the capacity.
        std::string().swap(line);
    }
}

} // namespace host
