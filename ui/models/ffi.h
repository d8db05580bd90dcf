#pragma once

// A session root. Every window makes one without a session id at start-up (the window-wide
// root, registered permanently); its models serve the window's own views. The per-session models
// arrive with the session work.

#include "account_models.h"
#include "input_model.h"
#include "peer_tab_model.h"
#include "server_model.h"

#include <ui_instance.h>

#include <memory>
#include <string>

#include <ui_instance.h>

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
    UserModel userModel;
    PeerTabModel peerTabModel;
    AbModel abModel;
    GroupModel groupModel;
    InputModel inputModel;

    // This root's dialogs, made on first use.
    OverlayDialogManager& dialogManager();

private:
    std::unique_ptr<OverlayDialogManager> m_dialogManager;
};

// The window-wide root that start-up registers permanently; null before it exists.
FFI* globalFFI(UiInstance& instance);

} // namespace ui
