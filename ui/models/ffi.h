#pragma once

// A session root. Every window makes one without a session id at start-up (the window-wide
// root, registered permanently); its models serve the window's own views. The per-session models
// arrive with the session work.

#include "account_models.h"
#include "peer_tab_model.h"
#include "server_model.h"

#include <memory>
#include <string>

namespace ui {

class FFI
{
public:
    FFI() = default;
    FFI(const FFI&) = delete;
    FFI& operator=(const FFI&) = delete;

    std::string id;
    bool closed = false;
    ServerModel serverModel;
    UserModel userModel;
    PeerTabModel peerTabModel;
    AbModel abModel;
    GroupModel groupModel;
};

} // namespace ui
