/*
 * Stands in for the window system: calls are written as text lines to one shared log, and simple
 * fields keep the state that later queries return. Work that a real host would finish later, such
 * as launching a window, answering a channel call or invoking a handler in another window, is
 * posted to the scheduler, so it runs only when a test steps it. Window events go through a
 * listener list hung on the widget itself, which the main-window control and the sub-window table
 * share. Deep links are the exception and reach their subscribers directly.
 */
#include "fake_host.h"

#include <redact.h>

#include <QWidget>

#include <algorithm>

namespace ui::testing {
namespace {

// Formats a number for the log without padding: 800 becomes "800.000000", then "800.", then "800",
// while 0.5 stays "0.5". The decimal point stops the trimming, so the zeros of 800 itself survive.
std::string num(double v)
{
    auto text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// The widget's child that carries its listeners, as the real host's filter is.
class WidgetEvents : public QObject
{
public:
    static constexpr const char* kName = "fakeWindowEvents";

    // The widget is the parent, so the listener list is destroyed along with it.
    explicit WidgetEvents(QWidget* window)
        : QObject(window)
    {
        setObjectName(kName);
    }

    host::WindowListeners listeners;
};

} // namespace

// Gives the widget's one listener list, making it on first use, so separate callers for the same
// widget add to and deliver from the same list.
host::WindowListeners& windowEvents(QWidget* window)
{
    // Without moc the class is told apart by its name, not by qobject_cast.
    for (auto* child : window->findChildren<QObject*>(WidgetEvents::kName, Qt::FindDirectChildrenOnly)) {
        if (auto* events = dynamic_cast<WidgetEvents*>(child)) {
            return events->listeners;
        }
    }
    return (new WidgetEvents(window))->listeners;
}

// The id and its table entry exist at once, but the app's entry runs in a later step. The caller
// can therefore set handlers or listeners for the id before the new window starts.
int FakeMultiWindow::createWindow(const std::string& launchJson)
{
    const int id = nextId++;
    // Indexing creates the entry; without it, `find` would not know the window until it attached.
    windows[id];
    launched.push_back(launchJson);
    m_host.log.push_back("mw: createWindow " + std::to_string(id));
    m_host.scheduler.post([this, id, launchJson] {
        if (!m_host.entry) {
            return;
        }
        // `argv` needs writable characters, so the arguments are local copies. They live only
        // until the entry returns.
        std::string program = "varno", mode = "multi_window", idText = std::to_string(id), json = launchJson;
        char* argv[] = {program.data(), mode.data(), idText.data(), json.data(), nullptr};
        m_host.entry(4, argv);
    });
    return id;
}

host::PostWork FakeMultiWindow::poster() const
{
    return [&scheduler = m_host.scheduler](host::PostedWork&& work) {
        // The scheduler's callback may have to be copyable while the work may be move-only;
        // holding the work by shared pointer satisfies both.
        scheduler.post([work = std::make_shared<host::PostedWork>(std::move(work))] { (*work)(); });
    };
}

// Binds a widget to the id, creating the entry if `createWindow` did not. From here on the calls
// that need a widget succeed, and events of the widget also reach the listeners registered by id.
void FakeMultiWindow::attach(int windowId, QWidget* window)
{
    auto& w = windows[windowId];
    w.widget = window;
    w.fromWidget = windowEvents(window).add([this, windowId](host::WindowEvent event) {
        // The entry is looked up again for each event, because `detach` may have erased it since.
        if (auto* win = find(windowId)) {
            win->listeners.deliver(event);
        }
    });
    m_host.log.push_back("mw " + std::to_string(windowId) + ": attach");
    // Comes after the widget is stored, so callbacks that waited for the attachment find the
    // window usable.
    w.whenAttached.attached(poster());
}

// For an unknown id the callback is dropped and the result is false; otherwise it is handed over
// along with whether a widget is already there.
bool FakeMultiWindow::onAttached(int windowId, std::function<void()> ready)
{
    auto* w = find(windowId);
    if (!w) {
        return false;
    }
    w->whenAttached.add(w->widget != nullptr, std::move(ready), poster());
    return true;
}

// Erasing the entry drops its listeners, handler and state together. Later calls for the id are
// still logged but return false, and queries come back empty or as an error.
void FakeMultiWindow::detach(int windowId)
{
    windows.erase(windowId);
    m_host.log.push_back("mw " + std::to_string(windowId) + ": detach");
}

// Window 0 is left out. Windows that were created but have not attached yet are included.
std::vector<int> FakeMultiWindow::subWindowIds() const
{
    std::vector<int> ids;
    for (const auto& [id, w] : windows) {
        if (id != 0) {
            ids.push_back(id);
        }
    }
    return ids;
}

FakeMultiWindow::Window* FakeMultiWindow::find(int windowId)
{
    auto it = windows.find(windowId);
    return it == windows.end() ? nullptr : &it->second;
}

const FakeMultiWindow::Window* FakeMultiWindow::find(int windowId) const
{
    auto it = windows.find(windowId);
    return it == windows.end() ? nullptr : &it->second;
}

// Stricter than `find`: the entry must exist and have its widget. Most calls that act on a window
// go through this.
FakeMultiWindow::Window* FakeMultiWindow::attached(int windowId)
{
    auto* w = find(windowId);
    return w && w->widget ? w : nullptr;
}

const FakeMultiWindow::Window* FakeMultiWindow::attached(int windowId) const
{
    auto* w = find(windowId);
    return w && w->widget ? w : nullptr;
}

// Recorded whether or not the window is there; answers false until its widget is attached.
#define FAKE_MW_RECORD(line)                                                                                           \
    m_host.log.push_back("mw " + std::to_string(windowId) + ": " + (line));                                            \
    auto* w = attached(windowId);                                                                                      \
    if (!w) {                                                                                                          \
        return false;                                                                                                  \
    }

// Only the flag changes; the widget itself is not shown. The flag also decides whether `frame` can
// answer.
bool FakeMultiWindow::show(int windowId)
{
    FAKE_MW_RECORD("show");
    w->hidden = false;
    return true;
}

bool FakeMultiWindow::hide(int windowId)
{
    FAKE_MW_RECORD("hide");
    w->hidden = true;
    return true;
}

bool FakeMultiWindow::focus(int windowId)
{
    FAKE_MW_RECORD("focus");
    return true;
}

// Delivers Close to the widget's listeners, and through the forwarding set up in `attach` to those
// registered by id. The entry stays until `detach`. A listener may detach the window, so `w` must
// not be used after the delivery.
bool FakeMultiWindow::close(int windowId)
{
    FAKE_MW_RECORD("close");
    windowEvents(w->widget).deliver(host::WindowEvent::Close);
    return true;
}

// An empty result means there is no attached window, which differs from a window known to be
// visible.
std::optional<bool> FakeMultiWindow::isHidden(int windowId) const
{
    auto* w = attached(windowId);
    return w ? std::optional<bool>(w->hidden) : std::nullopt;
}

// A hidden window has no frame, just like a missing one. `unreadableFrame` lets a test force the
// same error for a visible window.
qel_common::Result<host::Rect> FakeMultiWindow::frame(int windowId) const
{
    auto* w = attached(windowId);
    if (!w || w->hidden || w->unreadableFrame) {
        return qel_common::make_error(qel_common::ErrorKind::Other, "no frame of window " + std::to_string(windowId));
    }
    return w->frame;
}

bool FakeMultiWindow::setFrame(int windowId, host::Rect frame)
{
    // Logs for example "mw 1: setFrame 10,20 800x600". Without a widget the line is still written,
    // but the stored frame keeps its old value.
    FAKE_MW_RECORD("setFrame " + num(frame.x) + "," + num(frame.y) + " " + num(frame.width) + "x" + num(frame.height));
    w->frame = frame;
    return true;
}

bool FakeMultiWindow::center(int windowId)
{
    FAKE_MW_RECORD("center");
    return true;
}

bool FakeMultiWindow::setTitle(int windowId, const std::string& title)
{
    FAKE_MW_RECORD("setTitle " + title);
    w->title = title;
    return true;
}

std::optional<bool> FakeMultiWindow::isMaximized(int windowId) const
{
    auto* w = attached(windowId);
    return w ? std::optional<bool>(w->maximized) : std::nullopt;
}

bool FakeMultiWindow::setMaximized(int windowId, bool on)
{
    FAKE_MW_RECORD(std::string("setMaximized ") + (on ? "true" : "false"));
    w->maximized = on;
    return true;
}

std::optional<bool> FakeMultiWindow::isFullScreen(int windowId) const
{
    auto* w = attached(windowId);
    return w ? std::optional<bool>(w->fullScreen) : std::nullopt;
}

bool FakeMultiWindow::setFullScreen(int windowId, bool on)
{
    FAKE_MW_RECORD(std::string("setFullScreen ") + (on ? "true" : "false"));
    w->fullScreen = on;
    return true;
}

bool FakeMultiWindow::setPreventClose(int windowId, bool on)
{
    // Kept before the window is attached, as the real facility does.
    m_host.log.push_back("mw " + std::to_string(windowId) + ": setPreventClose " + (on ? "true" : "false"));
    // `find` is used instead of `attached`, so the value is stored even while there is no widget.
    auto* w = find(windowId);
    if (!w) {
        return false;
    }
    w->preventClose = on;
    return true;
}

bool FakeMultiWindow::setMovable(int windowId, bool on)
{
    // Kept before the window is attached, as the real facility does.
    m_host.log.push_back("mw " + std::to_string(windowId) + ": setMovable " + (on ? "true" : "false"));
    auto* w = find(windowId);
    if (!w) {
        return false;
    }
    w->movable = on;
    return true;
}

bool FakeMultiWindow::startDragging(int windowId)
{
    FAKE_MW_RECORD("startDragging");
    return true;
}

#undef FAKE_MW_RECORD

// An unknown id gains an entry here, so listeners can come before the window. Unless the id is 0,
// `subWindowIds` lists it from then on.
host::ListenerHandle FakeMultiWindow::addEventListener(int windowId, host::WindowListener listener)
{
    return windows[windowId].listeners.add(std::move(listener));
}

// Replaces an earlier handler and kind for the window. The set of names passed last is ignored.
void FakeMultiWindow::setMethodHandler(int windowId, std::string kind, host::MethodHandler handler,
                                       std::set<std::string>)
{
    auto& w = windows[windowId];
    w.kind = std::move(kind);
    w.handler = std::move(handler);
}

// The call is logged now but delivered in a later step. The target and its handler are looked up
// at delivery, so a handler set in between still receives the call, and a window detached in
// between does not.
void FakeMultiWindow::invoke(int target, const std::string& method, host::Json argument, int from, host::Reply reply)
{
    m_host.log.push_back("mw " + std::to_string(target) + ": invoke " + method + " " + redactedDump(argument) +
                         " from " + std::to_string(from));
    m_host.scheduler.post(
        [this, target, method, argument = std::move(argument), from, reply = std::move(reply)]() mutable {
            auto* w = find(target);
            if (!w || !w->handler) {
                if (reply) {
                    // Without a handler the caller still gets an empty answer, so it is not left
                    // waiting.
                    reply(host::Answer(std::nullopt));
                }
                return;
            }
            // Called through a copy, because the handler may detach its window or replace itself,
            // which would destroy the stored one while it runs.
            auto handler = w->handler;
            host::callHandler(handler, method, std::move(argument), from, std::move(reply),
                              std::make_shared<const host::PostWork>(poster()));
        });
}

FakeMainWindowControl::FakeMainWindowControl(FakeHost& host, QWidget* window)
    : m_host(host)
    , m_window(window)
{
    // Newest last: the harness takes the back of this list as the current control.
    m_host.controls.push_back(this);
}

FakeMainWindowControl::~FakeMainWindowControl()
{
    // The list holds plain pointers, so the control has to leave it before it is gone.
    std::erase(m_host.controls, this);
}

void FakeMainWindowControl::record(const std::string& line)
{
    m_host.log.push_back("main: " + line);
}

// Writes the given options into one line, for example "main: waitUntilReadyToShow size 800x600
// center". Size and always-on-top also change the state; centring and background appear only in
// the log. The window is not marked visible here.
void FakeMainWindowControl::waitUntilReadyToShow(const host::WindowOptions& options, std::function<void()> ready)
{
    std::string line = "waitUntilReadyToShow";
    if (options.size) {
        line += " size " + num(options.size->width) + "x" + num(options.size->height);
        boundsValue.width = options.size->width;
        boundsValue.height = options.size->height;
    }
    if (options.center) {
        line += " center";
    }
    if (options.alwaysOnTop) {
        line += std::string(" alwaysOnTop ") + (*options.alwaysOnTop ? "true" : "false");
        alwaysOnTop = *options.alwaysOnTop;
    }
    if (options.backgroundArgb) {
        line += " background";
    }
    record(line);
    if (ready) {
        // Posted rather than called, so `ready` runs after this function has returned.
        m_host.scheduler.post(std::move(ready));
    }
}

void FakeMainWindowControl::setPreventClose(bool on)
{
    record(std::string("setPreventClose ") + (on ? "true" : "false"));
    preventClose = on;
}

void FakeMainWindowControl::minimize()
{
    record("minimize");
    minimized = true;
}

void FakeMainWindowControl::restore()
{
    record("restore");
    minimized = false;
}

// Showing also ends a minimized state, whereas `minimize` leaves `visible` as it was.
void FakeMainWindowControl::show()
{
    record("show");
    visible = true;
    minimized = false;
}

void FakeMainWindowControl::hide()
{
    record("hide");
    visible = false;
}

void FakeMainWindowControl::focus()
{
    record("focus");
}

// Unlike the sub-window version, this sends no Close event to listeners; it only logs and marks
// the window as not visible.
void FakeMainWindowControl::close()
{
    record("close");
    visible = false;
}

void FakeMainWindowControl::setOpacity(double value)
{
    record("setOpacity " + num(value));
    opacityValue = value;
}

void FakeMainWindowControl::setTitle(const std::string& value)
{
    record("setTitle " + value);
    title = value;
}

void FakeMainWindowControl::setResizable(bool on)
{
    record(std::string("setResizable ") + (on ? "true" : "false"));
    resizable = on;
}

void FakeMainWindowControl::setSize(double width, double height)
{
    record("setSize " + num(width) + "x" + num(height));
    boundsValue.width = width;
    boundsValue.height = height;
}

// Kept apart from the bounds: a smaller current size is not raised to the minimum.
void FakeMainWindowControl::setMinimumSize(double width, double height)
{
    record("setMinimumSize " + num(width) + "x" + num(height));
    minimumSize = host::Rect{0, 0, width, height};
}

void FakeMainWindowControl::setPosition(double x, double y)
{
    record("setPosition " + num(x) + "," + num(y));
    boundsValue.x = x;
    boundsValue.y = y;
}

void FakeMainWindowControl::setBounds(host::Rect bounds)
{
    record("setBounds " + num(bounds.x) + "," + num(bounds.y) + " " + num(bounds.width) + "x" + num(bounds.height));
    boundsValue = bounds;
}

void FakeMainWindowControl::center()
{
    record("center");
}

// Only the flag changes; the bounds keep their previous values.
void FakeMainWindowControl::maximize()
{
    record("maximize");
    maximized = true;
}

void FakeMainWindowControl::unmaximize()
{
    record("unmaximize");
    maximized = false;
}

void FakeMainWindowControl::setFullScreen(bool on)
{
    record(std::string("setFullScreen ") + (on ? "true" : "false"));
    fullScreen = on;
}

void FakeMainWindowControl::setAlwaysOnTop(bool on)
{
    record(std::string("setAlwaysOnTop ") + (on ? "true" : "false"));
    alwaysOnTop = on;
}

void FakeMainWindowControl::setBackgroundColor(std::uint32_t)
{
    record("setBackgroundColor");
}

void FakeMainWindowControl::setMovable(bool on)
{
    record(std::string("setMovable ") + (on ? "true" : "false"));
    movable = on;
}

bool FakeMainWindowControl::startDragging()
{
    record("startDragging");
    return true;
}

void FakeMainWindowControl::setSkipTaskbar(bool on)
{
    record(std::string("setSkipTaskbar ") + (on ? "true" : "false"));
}

void FakeMainWindowControl::setTitleBarStyle(host::TitleBarStyle style)
{
    record(std::string("setTitleBarStyle ") + (style == host::TitleBarStyle::Hidden ? "hidden" : "normal"));
}

host::ListenerHandle FakeMainWindowControl::addListener(host::WindowListener listener)
{
    // The list belongs to the widget, so these listeners also hear events delivered for it by
    // other users of `windowEvents`.
    return windowEvents(m_window).add(std::move(listener));
}

// The answer is chosen when the call is made, so changing the scripted tables afterwards does not
// affect a reply already posted. A method without a script gets an empty answer.
void FakeChannel::invoke(const std::string& method, const host::Json& argument, host::Reply reply)
{
    m_host.log.push_back(m_name + ": " + method + (argument.is_null() ? "" : " " + redactedDump(argument)));
    host::Answer answer = std::nullopt;
    if (auto it = m_host.channelAnswers.find(method); it != m_host.channelAnswers.end()) {
        answer = it->second;
    }
    // Checked second, so a scripted failure wins over a scripted answer for the same method.
    if (auto it = m_host.channelFailures.find(method); it != m_host.channelFailures.end()) {
        answer = qel_common::make_error(qel_common::ErrorKind::Other, it->second);
    }
    // A held call drops the answer chosen above; `releaseHeld` supplies the one it finally gets.
    if (reply && m_host.channelHeld.contains(method)) {
        m_host.heldReplies.emplace_back(method, std::move(reply));
        return;
    }
    if (reply) {
        m_host.scheduler.post([reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
    }
}

// Posts the given answer to each reply held for the method and returns how many there were, 0 if
// none. The method stays marked as held, so later calls to it wait again.
int FakeHost::releaseHeld(const std::string& method, host::Answer answer)
{
    std::vector<host::Reply> due;
    std::erase_if(heldReplies, [&](auto& held) {
        if (held.first != method) {
            return false;
        }
        due.push_back(std::move(held.second));
        return true;
    });
    for (auto& reply : due) {
        scheduler.post([reply = std::move(reply), answer] { reply(answer); });
    }
    return int(due.size());
}

std::unique_ptr<host::MainWindowControl> FakeHost::makeMainWindowControl(QWidget* window)
{
    return std::make_unique<FakeMainWindowControl>(*this, window);
}

std::unique_ptr<host::MethodChannel> FakeHost::makeHostChannel(QWidget* window)
{
    // A test can supply its own channel here; the recording one is the default.
    if (hostChannelMaker) {
        return hostChannelMaker(window);
    }
    return std::make_unique<FakeChannel>(*this, "host");
}

std::unique_ptr<host::MethodChannel> FakeHost::makeToolbarPanelChannel(QWidget*)
{
    return std::make_unique<FakeChannel>(*this, "panel");
}

// Counts holders and logs only the first: two calls give one "keepAwake on", and it takes two
// releases to log "off".
void FakeKeepAwake::acquire()
{
    if (holders++ == 0) {
        m_host.log.push_back("host: keepAwake on");
    }
}

void FakeKeepAwake::release()
{
    // A release without a holder is ignored, so the count cannot drop below zero and upset the
    // next `acquire`.
    if (holders > 0 && --holders == 0) {
        m_host.log.push_back("host: keepAwake off");
    }
}

// Matching is by plain prefix: "mw 1" also finds the lines of window 10, while "mw 1:" does not.
std::vector<std::string> FakeHost::logOf(const std::string& prefix) const
{
    std::vector<std::string> out;
    std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                 [&](const std::string& line) { return line.starts_with(prefix); });
    return out;
}

host::ListenerHandle FakeDeepLinks::subscribe(OnLink onLink, OnError onError)
{
    ++subscriptions;
    const int id = m_next++;
    (*m_subscribers)[id] = {std::move(onLink), std::move(onError)};
    // The handle keeps only a weak reference, so it may outlive this object; removing the
    // subscription then does nothing.
    std::weak_ptr<std::map<int, std::pair<OnLink, OnError>>> weak = m_subscribers;
    return host::ListenerHandle([weak, id] {
        if (auto subscribers = weak.lock()) {
            subscribers->erase(id);
        }
    });
}

void FakeDeepLinks::deliver(const std::optional<std::string>& link)
{
    // Walks a copy, so a callback may subscribe or unsubscribe without breaking the loop. One
    // removed during the delivery still gets this link, and one added during it does not.
    for (const auto& [id, subscriber] : std::map(*m_subscribers)) {
        subscriber.first(link);
    }
}

// Reports an error to the subscribers directly, over a copy of the table as in `deliver`.
void FakeDeepLinks::fail(const std::string& error)
{
    for (const auto& [id, subscriber] : std::map(*m_subscribers)) {
        subscriber.second(error);
    }
}

} // namespace ui::testing
