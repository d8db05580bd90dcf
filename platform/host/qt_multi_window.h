#pragma once

// The multi-window facility over Qt top-level widgets of this one process.

#include "multi_window.h"
#include "multi_window_rules.h"
#include "posted_work_queue.h"
#include "window_event_filter.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host {

class QtMultiWindow final : public MultiWindow
{
public:
    explicit QtMultiWindow(AppEntry entry);
    ~QtMultiWindow() override;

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
    qel_common::Result<Rect> frame(int windowId) const override;
    bool setFrame(int windowId, Rect frame) override;
    bool center(int windowId) override;
    bool setTitle(int windowId, const std::string& title) override;
    std::optional<bool> isMaximized(int windowId) const override;
    bool setMaximized(int windowId, bool on) override;
    std::optional<bool> isFullScreen(int windowId) const override;
    bool setFullScreen(int windowId, bool on) override;
    bool setPreventClose(int windowId, bool on) override;
    bool setMovable(int windowId, bool on) override;
    bool startDragging(int windowId) override;
    ListenerHandle addEventListener(int windowId, WindowListener listener) override;

    void setMethodHandler(int windowId, std::string kind, MethodHandler handler,
                          std::set<std::string> unlogged = {}) override;
    void invoke(int target, const std::string& method, Json argument, int from, Reply reply) override;

    std::optional<bool> isMovable(int windowId) const;
    void setOnShown(std::function<void(QWidget*)> onShown) { m_onShown = std::move(onShown); }

private:
    struct Window
    {
        QPointer<QWidget> widget;
        QPointer<WindowEventFilter> filter;
        // Heard from the widget's filter while attached; the facility's listeners of the window.
        ListenerHandle fromFilter;
        WindowListeners listeners;
        AttachWaiters whenAttached;
        bool preventClose = false;
        bool movable = true;
        // "[kind] call ", the start of the window's call lines.
        std::string callPrefix;
        MethodHandler handler;
        // A list, not a tree: a handful of names, looked up on every call, mostly told apart by length.
        std::vector<std::string> unlogged;
    };
    QWidget* widgetOf(int windowId) const;
    Window* windowOf(int windowId);
    // Posts to the facility's queue; dropped when the facility is gone.
    PostWork poster() const;
    // "[kind] call method with args {...} from window N", secrets redacted.
    void writeCallLine(const std::string& callPrefix, const std::string& method, const Json& argument, int from);

    AppEntry m_entry;
    std::map<int, Window> m_windows;
    int m_nextId = 1;
    std::function<void(QWidget*)> m_onShown;
    // Queued calls and replies; dies with the facility, and its queued work with it.
    std::unique_ptr<PostedWorkQueue> m_queue;
    // The poster every call's reply shares.
    std::shared_ptr<const PostWork> m_post;
    // The call line is built here, its buffer kept from call to call.
    std::string m_callLine;
};

} // namespace host
