#pragma once

// Recording fakes of every host interface. Every call lands in one ordered log ("main: show",
// "mw 2: setTitle Remote Desktop - Varno", "host: setWindowTheme"), so tests check order too.
// Windows can be scripted hidden or with unreadable frames; channel answers can be scripted. As
// in the real facility, a window's calls answer false until its widget is attached, and window
// events reach every listener until its handle is dropped. As the real host's event filter, a
// widget has one source of events (`windowEvents`): the facility's listeners of an attached
// window and the widget's main-window control hear the same events.
// Queued work (window starts, calls between windows, replies, ready callbacks) goes through the
// scheduler the test gives, so it runs in virtual time.

#include <host_services.h>
#include <multi_window_rules.h>
#include <scheduler.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ui::testing {

class FakeHost;

// The one source of a top-level widget's events, made on first use; it goes with the widget.
// Tests play an event with `windowEvents(widget).deliver(event)`.
host::WindowListeners& windowEvents(QWidget* window);

class FakeMultiWindow final : public host::MultiWindow
{
public:
    explicit FakeMultiWindow(FakeHost& host)
        : m_host(host)
    {}

    int createWindow(const std::string& launchJson) override;
    void attach(int windowId, QWidget* window) override;
    bool onAttached(int windowId, std::function<void()> ready) override;
    void detach(int windowId) override;
    std::vector<int> subWindowIds() const override;
    bool show(int windowId) override;
    bool hide(int windowId) override;
    bool focus(int windowId) override;
    bool close(int windowId) override;
    std::optional<bool> isHidden(int windowId) const override;
    qel_common::Result<host::Rect> frame(int windowId) const override;
    bool setFrame(int windowId, host::Rect frame) override;
    bool center(int windowId) override;
    bool setTitle(int windowId, const std::string& title) override;
    std::optional<bool> isMaximized(int windowId) const override;
    bool setMaximized(int windowId, bool on) override;
    std::optional<bool> isFullScreen(int windowId) const override;
    bool setFullScreen(int windowId, bool on) override;
    bool setPreventClose(int windowId, bool on) override;
    bool setMovable(int windowId, bool on) override;
    bool startDragging(int windowId) override;
    host::ListenerHandle addEventListener(int windowId, host::WindowListener listener) override;
    void setMethodHandler(int windowId, std::string kind, host::MethodHandler handler,
                          std::set<std::string> unlogged = {}) override;
    void invoke(int target, const std::string& method, host::Json argument, int from, host::Reply reply) override;

    struct Window
    {
        QWidget* widget = nullptr;
        bool hidden = true;
        bool unreadableFrame = false;
        host::Rect frame{0, 0, 800, 600};
        std::string title;
        bool maximized = false;
        bool fullScreen = false;
        bool preventClose = false;
        bool movable = true;
        host::WindowListeners listeners;
        // The widget's events, passed on to `listeners` while attached.
        host::ListenerHandle fromWidget;
        host::AttachWaiters whenAttached;
        std::string kind;
        host::MethodHandler handler;
    };
    std::map<int, Window> windows;
    std::vector<std::string> launched;
    // Scripts a window id for the next createWindow; ids count from 1 otherwise.
    int nextId = 1;

private:
    Window* find(int windowId);
    const Window* find(int windowId) const;
    // The window when its widget is attached.
    Window* attached(int windowId);
    const Window* attached(int windowId) const;
    host::PostWork poster() const;
    FakeHost& m_host;
};

class FakeMainWindowControl final : public host::MainWindowControl
{
public:
    FakeMainWindowControl(FakeHost& host, QWidget* window);
    ~FakeMainWindowControl() override;

    void waitUntilReadyToShow(const host::WindowOptions& options, std::function<void()> ready) override;
    void setPreventClose(bool on) override;
    bool isPreventClose() const override { return preventClose; }
    void minimize() override;
    void restore() override;
    bool isMinimized() const override { return minimized; }
    void show() override;
    void hide() override;
    bool isVisible() const override { return visible; }
    void focus() override;
    void close() override;
    void setOpacity(double value) override;
    double opacity() const override { return opacityValue; }
    void setTitle(const std::string& title) override;
    void setResizable(bool on) override;
    bool isResizable() const override { return resizable; }
    void setSize(double width, double height) override;
    void setMinimumSize(double width, double height) override;
    void setPosition(double x, double y) override;
    host::Rect bounds() const override { return boundsValue; }
    void setBounds(host::Rect bounds) override;
    void center() override;
    void maximize() override;
    void unmaximize() override;
    bool isMaximized() const override { return maximized; }
    void setFullScreen(bool on) override;
    bool isFullScreen() const override { return fullScreen; }
    void setAlwaysOnTop(bool on) override;
    bool isAlwaysOnTop() const override { return alwaysOnTop; }
    void setBackgroundColor(std::uint32_t argb) override;
    void setMovable(bool on) override;
    bool startDragging() override;
    void setSkipTaskbar(bool on) override;
    void setTitleBarStyle(host::TitleBarStyle style) override;
    host::ListenerHandle addListener(host::WindowListener listener) override;

    bool preventClose = false, minimized = false, visible = false, resizable = true, maximized = false;
    bool fullScreen = false, alwaysOnTop = false, movable = true;
    double opacityValue = 1;
    std::string title;
    host::Rect boundsValue{0, 0, 1280, 720};
    host::Rect minimumSize{0, 0, 0, 0};

private:
    void record(const std::string& line);
    FakeHost& m_host;
    QWidget* m_window;
};

class FakeChannel final : public host::MethodChannel
{
public:
    FakeChannel(FakeHost& host, std::string name)
        : m_host(host)
        , m_name(std::move(name))
    {}

    void invoke(const std::string& method, const host::Json& argument, host::Reply reply) override;
    void setIncomingHandler(host::IncomingHandler handler) override { incoming = std::move(handler); }

    host::IncomingHandler incoming;

private:
    FakeHost& m_host;
    std::string m_name;
};

// Scripted screens: `list` is what the desktop has (empty by default).
class FakeScreens final : public host::ScreenProvider
{
public:
    std::vector<host::Screen> screens() const override { return list; }
    std::optional<host::Screen> screenAt(double x, double y) const override { return host::screenAtPoint(list, x, y); }

    std::vector<host::Screen> list;
};

// Counts holders like the Linux one; each switch lands in the host's log ("host: keepAwake on").
class FakeKeepAwake final : public host::KeepAwake
{
public:
    explicit FakeKeepAwake(FakeHost& host)
        : m_host(host)
    {}
    void acquire() override;
    void release() override;
    bool isOn() const override { return holders > 0; }

    int holders = 0;

private:
    FakeHost& m_host;
};

// Scripted links: the initial link, and `deliver` (a link, or none) / `fail` to subscribers.
class FakeDeepLinks final : public host::DeepLinks
{
public:
    std::optional<std::string> initialLink() override { return initial; }
    host::ListenerHandle subscribe(OnLink onLink, OnError onError) override;
    void deliver(const std::optional<std::string>& link);
    void fail(const std::string& error);

    std::optional<std::string> initial;
    int subscriptions = 0;

private:
    std::shared_ptr<std::map<int, std::pair<OnLink, OnError>>> m_subscribers =
        std::make_shared<std::map<int, std::pair<OnLink, OnError>>>();
    int m_next = 0;
};

class FakeHost final : public host::HostServices
{
public:
    explicit FakeHost(Scheduler& scheduler)
        : scheduler(scheduler)
        , multi(*this)
        , awake(*this)
    {}

    host::MultiWindow& multiWindow() override { return multi; }
    std::unique_ptr<host::MainWindowControl> makeMainWindowControl(QWidget* window) override;
    std::unique_ptr<host::MethodChannel> makeHostChannel(QWidget* window) override;
    std::unique_ptr<host::MethodChannel> makeToolbarPanelChannel(QWidget* window) override;
    host::TextureRegistry& pixelBufferTextures() override { return pixelBuffers; }
    host::TextureRegistry& gpuTextures() override { return gpu; }
    host::ScreenProvider& screens() override { return screenList; }
    host::KeepAwake& keepAwake() override { return awake; }
    host::DeepLinks& deepLinks() override { return links; }

    std::vector<std::string> log;
    // Lines of `log` that begin with `prefix`, in order.
    std::vector<std::string> logOf(const std::string& prefix) const;
    // Scripted answers of the host channels, by method; unscripted methods answer null.
    std::map<std::string, host::Json> channelAnswers;
    // Channel methods whose calls fail, with this text.
    std::map<std::string, std::string> channelFailures;
    // Channel methods whose replies are held until `releaseHeld`.
    std::set<std::string> channelHeld;
    std::vector<std::pair<std::string, host::Reply>> heldReplies;
    // Answers the held calls of `method`, oldest first; how many there were.
    int releaseHeld(const std::string& method, host::Answer answer = std::nullopt);
    // Makes the host channels instead of the recording fake (a real host's channel under X11).
    std::function<std::unique_ptr<host::MethodChannel>(QWidget*)> hostChannelMaker;
    // The App's entry, called (queued) for windows the facility creates.
    host::AppEntry entry;

    Scheduler& scheduler;
    FakeMultiWindow multi;
    host::SinkTextureRegistry pixelBuffers;
    host::SinkTextureRegistry gpu;
    FakeScreens screenList;
    FakeKeepAwake awake;
    FakeDeepLinks links;
    // The controls handed out, newest last; they live as long as their instance.
    std::vector<FakeMainWindowControl*> controls;
};

} // namespace ui::testing
