/*
 * Answers the calls that other windows send to a session window. The registered callback wraps the
 * host's reply and enters handleCall, which runs dispatch inside a catch-all and afterwards
 * refreshes the remote count for methods that may have changed the tabs. dispatch selects the
 * branch by method name and reaches tabs and session roots through SessionTabWindow, so it holds
 * no tab list that could go stale. Placing the window for a new session runs apart as a coroutine,
 * after the call has been answered.
 */
#include "remote_window_handler.h"

#include <ffi.h>
#include <remote_page.h>
#include <remote_window_coords.h>
#include <session_tab_close.h>
#include <shell_neighbours.h>
#include <state_global.h>
#include <window_helpers.h>
#include <window_position.h>

#include <ui_log.h>

#include <exception>
#include <set>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::remote_window";
using Json = nlohmann::ordered_json;

// The calls that only read or select answer at once, without writing the tab count.
bool writesRemoteCount(const std::string& method)
{
    // Unknown methods count as writing, which costs one extra update. "get_cached_session_data" is
    // left out of the set on purpose of its `close` flag: that call can remove a tab.
    static const std::set<std::string> kReadOnly = {"active_session", "active_display_session", "get_remote_list",
                                                    "get_session_id_list"};
    return !kReadOnly.contains(method);
}

} // namespace

// m_installed is declared last: it reads m_kind.label while being built, and it is destroyed
// first, so the registration goes while the members its callback uses are still there.
SessionWindowHandler::SessionWindowHandler(UiInstance& instance, int windowId, SessionTabWindow& window,
                                           SessionWindowKind kind)
    : m_instance(instance)
    , m_windowId(windowId)
    , m_window(window)
    , m_kind(std::move(kind))
    , m_installed(instance.host().multiWindow(), windowId, m_kind.label,
                  [this](const std::string& method, const host::Json& argument, int from, host::Reply reply) {
                      handleCall(method, argument, from,
                                 [reply](std::optional<Json> answer) { reply(host::Answer(std::move(answer))); });
                  })
{}

void SessionWindowHandler::handleCall(const std::string& method, const Json& argument, int, Respond respond)
{
    try {
        dispatch(method, argument, respond);
    } catch (const std::exception& e) {
        log::error(kLogTarget, "[" + m_kind.label + "] " + method + " failed: " + e.what());
        respond(std::nullopt);
    } catch (...) {
        log::error(kLogTarget, "[" + m_kind.label + "] " + method + " failed");
        respond(std::nullopt);
    }
    // Runs after a failure too, since a method may have added or removed a tab before it threw.
    if (writesRemoteCount(method)) {
        updateRemoteCount(m_instance, m_window.tabController());
    }
}

// Each branch does its work first and responds last, so an exception from the work reaches
// handleCall with the call still unanswered and gets the empty answer there.
void SessionWindowHandler::dispatch(const std::string& method, const Json& argument, Respond& respond)
{
    auto& controller = m_window.tabController();
    if (method == m_kind.newSessionMethod) {
        newSession(argument);
        respond(std::nullopt);
    } else if (method == "onDestroy") {
        controller.clear();
        respond(std::nullopt);
    } else if (method == "rebuild") {
        reloadCurrentWindow(m_instance);
        respond(std::nullopt);
    } else if (method == "active_session") {
        const auto peer = decodePeerIdArgument(argument);
        // An argument that does not decode answers false, just like a peer without a tab; the
        // window is raised only on a hit.
        const bool found = peer && controller.jumpToByKey(*peer);
        if (found) {
            windowOnTop(m_instance, m_windowId);
        }
        respond(Json(found));
    } else if (method == "active_display_session") {
        // The decoder returns either the call or a text with the reason. The reason goes to the
        // log and the caller still gets a plain false.
        const auto call = decodeDisplaySessionArgument(argument);
        const auto* session = std::get_if<DisplaySessionCall>(&call);
        if (!session) {
            log::debug(kLogTarget, "[" + m_kind.label + "] active_display_session: " + std::get<std::string>(call));
        }
        const bool found = session && controller.jumpToByKeyAndDisplay(session->id, session->display, m_kind.camera);
        if (found) {
            windowOnTop(m_instance, m_windowId);
        }
        respond(Json(found));
    } else if (method == "get_remote_list") {
        std::string keys;
        for (const auto& tab : controller.state().tabs) {
            // Tabs 111 and 222 give "111,222"; a window without tabs answers an empty string, not
            // a missing answer.
            keys += (keys.empty() ? "" : ",") + tab.key;
        }
        respond(Json(keys));
    } else if (method == "get_session_id_list") {
        std::string list;
        for (const auto& tab : controller.state().tabs) {
            const auto root = m_window.sessionRootOf(tab.key);
            // A tab without a session root keeps its entry with an empty id: 111 with session s1
            // and 222 without a root give "111,s1;222,".
            list += (list.empty() ? "" : ";") + tab.key + "," + (root ? root->sessionId.toString() : std::string());
        }
        respond(Json(list));
    } else if (method == "get_cached_session_data") {
        auto data = cachedSessionData(argument);
        respond(data ? std::optional<Json>(std::move(*data)) : std::nullopt);
    } else if (method == "remote_window_coords") {
        auto coords = windowCoords();
        respond(coords ? std::optional<Json>(std::move(*coords)) : std::nullopt);
    } else if (method == "set_fullscreen") {
        stateGlobal(m_instance).setFullscreen(decodeFullscreenArgument(argument));
        respond(std::nullopt);
    } else {
        // "disable_grab_keyboard" and every unknown method: nothing to do here.
        respond(std::nullopt);
    }
}

// An argument that does not decode adds no tab and moves no window; the reason is logged and
// dispatch gives the same empty answer as on success.
void SessionWindowHandler::newSession(const Json& argument)
{
    auto decoded = decodeNewSessionArgument(argument);
    auto* args = std::get_if<SessionTabArgs>(&decoded);
    if (!args) {
        log::debug(kLogTarget,
                   "[" + m_kind.label + "] " + m_kind.newSessionMethod + ": " + std::get<std::string>(decoded));
        return;
    }
    for (const auto& line : args->logLines) {
        log::debug(kLogTarget, "[" + m_kind.label + "] " + m_kind.newSessionMethod + ": " + line);
    }
    // Taken before addSessionTab, because the placement needs the count without the new tab: 0 for
    // the first session of an empty window.
    const int tabsBefore = m_window.tabController().length();
    m_instance.spawn(placeForNewSession(m_instance, m_windowId, m_kind.type, args->id, tabsBefore,
                                        args->session.display, args->screenRect),
                     "placing the window for a new session");
    m_window.addSessionTab(*args);
}

// Static and with the peer id by value: the coroutine suspends several times and so depends on
// neither the handler nor the decoded arguments, which are gone once newSession returns.
Task<void> SessionWindowHandler::placeForNewSession(UiInstance& instance, int windowId, WindowType type,
                                                    std::string peerId, int tabsBefore, std::optional<int> display,
                                                    std::optional<QRectF> screenRect)
{
    // Yields first, so that newSession can go on to add the tab before the window is touched.
    co_await instance.delay(0);
    auto& state = stateGlobal(instance);
    // Fullscreen has to end before the new frame is set below.
    if (state.fullscreen.get()) {
        // Off in the window first; the state then follows without switching the window again.
        instance.host().multiWindow().setFullScreen(windowId, false);
        state.setFullscreen(false, false);
    }
    co_await setNewConnectWindowFrame(instance, windowId, std::move(peerId), tabsBefore, type, display, screenRect);
    co_await instance.delay(0);
    // Raised last, when the window already has its final frame.
    windowOnTop(instance, windowId);
}

std::optional<std::string> SessionWindowHandler::cachedSessionData(const Json& argument)
{
    auto decoded = decodeCachedSessionDataArgument(argument);
    auto* call = std::get_if<CachedSessionDataCall>(&decoded);
    if (!call) {
        log::debug(kLogTarget, "Failed to get cached session data: " + std::get<std::string>(decoded));
        return std::nullopt;
    }
    // The shared pointer keeps the session root alive through the closeBy below, even if the page
    // drops its own.
    const auto root = m_window.sessionRootOf(call->id);
    if (!root) {
        log::debug(kLogTarget, "Failed to get cached session data: no session tab of peer " + call->id);
        return std::nullopt;
    }
    // Serialised before the tab is closed, while page and session are still in place.
    std::string data = root->ffiModel.cachedPeerData.toString();
    if (call->close) {
        // The tab goes, its session stays open for the window that takes it over.
        m_window.releaseInputForTransfer(call->id);
        // Set before closeBy, so that the entry is already there when the page is torn down.
        CloseSessionOnDispose::of(m_instance).entries[call->id] = false;
        m_window.tabController().closeBy(call->id);
    }
    return data;
}

std::optional<std::string> SessionWindowHandler::windowCoords()
{
    const auto& state = m_window.tabController().state();
    // Covers both no selection and an index without a tab: selected 0 with no tabs fails on 0 >= 0
    // and gives no answer.
    if (state.selected < 0 || state.selected >= int(state.tabs.size())) {
        return std::nullopt;
    }
    const auto root = m_window.sessionRootOf(state.tabs[std::size_t(state.selected)].key);
    return root ? answerRemoteWindowCoords(*root, m_windowId) : std::nullopt;
}

} // namespace ui
