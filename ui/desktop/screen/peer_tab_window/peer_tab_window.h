#pragma once

// What the session windows with one tab per peer (file transfer, port forward) share: the tab
// controller in the window's registry, the title following the selected tab, the window closing
// with its last removed tab, the window's calls under a handler kind ("onDestroy" clears every
// tab, "rebuild" rebuilds the view tree, the kind's new-tab call opens a tab; a call whose
// arguments are refused answers an error) and the tab frame with its add button. GUI thread.

#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <task.h>
#include <ui_instance.h>
#include <window_method_handler.h>

#include <nlohmann/json.hpp>

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

namespace detail {

// A text or a boolean member; absent, null or of another type it stays absent.
inline void readOptional(const nlohmann::ordered_json& params, const char* key, std::optional<std::string>& into)
{
    if (auto it = params.find(key); it != params.end() && it->is_string()) {
        into = it->get<std::string>();
    }
}
inline void readOptional(const nlohmann::ordered_json& params, const char* key, std::optional<bool>& into)
{
    if (auto it = params.find(key); it != params.end() && it->is_boolean()) {
        into = it->get<bool>();
    }
}

} // namespace detail

// A tab's peer arguments of launch parameters or of a new-tab call: none unless `params` is a
// JSON object with a text "id"; "password", "isSharedPassword", "forceRelay" and "connToken"
// are taken when of their type, else stay absent.
template <class Args>
std::optional<Args> peerTabArgs(const nlohmann::ordered_json& params)
{
    if (!params.is_object()) {
        return std::nullopt;
    }
    const auto id = params.find("id");
    if (id == params.end() || !id->is_string()) {
        return std::nullopt;
    }
    Args args;
    args.id = id->get<std::string>();
    detail::readOptional(params, "password", args.password);
    detail::readOptional(params, "isSharedPassword", args.isSharedPassword);
    detail::readOptional(params, "forceRelay", args.forceRelay);
    detail::readOptional(params, "connToken", args.connToken);
    return args;
}

class PeerTabWindow : public QWidget
{
public:
    ~PeerTabWindow() override;

    int windowId() const { return m_windowId; }
    DesktopTabController& tabController() const { return *m_controller; }
    DesktopTab* frame() const { return m_frame; }

    // The window's close button: false keeps the window.
    virtual Task<bool> handleWindowCloseButton() = 0;

protected:
    // `newTabMethod` names the call that opens a tab; `reload` rebuilds the window's view tree.
    PeerTabWindow(UiInstance& instance, int windowId, DesktopTabType type, std::string handlerKind,
                  std::string newTabMethod, std::function<void()> reload, QWidget* parent);

    // The new-tab call's argument, a JSON text read first; false refuses it.
    virtual bool openFromCall(const nlohmann::ordered_json& params) = 0;
    // The tab frame, after the first tab.
    void buildFrame(std::optional<QColor> selectedBorder = std::nullopt);

    UiInstance& m_instance;
    std::shared_ptr<DesktopTabController> m_controller;

private:
    // False for a call whose arguments are refused.
    bool onMethod(const std::string& method, const nlohmann::ordered_json& argument);

    const int m_windowId;
    const std::string m_newTabMethod;
    std::function<void()> m_reload;
    DesktopTab* m_frame = nullptr;
    // Taken away first at the end: the calls reach the subclass's openFromCall.
    std::optional<WindowMethodHandler> m_installed;
};

} // namespace ui
