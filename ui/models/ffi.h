#pragma once

// A session root. Every window makes one without a session id at start-up (the window-wide
// root, registered permanently); its models serve the window's own views. The per-session models
// arrive with the session work.

#include "account_models.h"
#include "chat_model.h"
#include "cm_file_model.h"
#include "input_model.h"
#include "peer_tab_model.h"
#include "server_model.h"
#include "terminal/terminal_event_fields.h"

#include <session_id.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ui {

class OverlayDialogManager;

class FFI
{
public:
    explicit FFI(UiInstance& instance);
    FFI(const FFI&) = delete;
    FFI& operator=(const FFI&) = delete;
    ~FFI();

    // The window this root serves; it outlives the root, which its registry holds.
    UiInstance& instance;
    std::string id;
    bool closed = false;
    ServerModel serverModel;
    ChatModel chatModel;
    CmFileModel cmFileModel;
    UserModel userModel{instance};
    PeerTabModel peerTabModel;
    AbModel abModel;
    GroupModel groupModel;
    InputModel inputModel;

    // This root's dialogs, made on first use.
    OverlayDialogManager& dialogManager();

    // The core's id of this session.
    bridge::SessionId sessionId;
    // What the peer granted this session ("clipboard", …); an absent entry counts as granted.
    std::map<std::string, bool> permissions;

    // The terminals of this peer's terminal session, by terminal id; the pages register theirs.
    void registerTerminalModel(std::int64_t terminalId, TerminalResponseHandler& model);
    void unregisterTerminalModel(std::int64_t terminalId);
    bool hasTerminalModel(std::int64_t terminalId) const { return m_terminalModels.contains(terminalId); }
    // A "terminal_response" event to the model registered under its id; dropped without one.
    void routeTerminalResponse(const nlohmann::ordered_json& event);

private:
    std::unique_ptr<OverlayDialogManager> m_dialogManager;
    std::map<std::int64_t, TerminalResponseHandler*> m_terminalModels;
};

// The window-wide root that start-up registers permanently; null before it exists.
FFI* globalFFI(UiInstance& instance);

} // namespace ui
