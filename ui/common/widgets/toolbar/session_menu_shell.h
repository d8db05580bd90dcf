#pragma once

// What the session menus ask of the dialogs and windows around them. The entries whose screens
// exist start filled (the login dialog, the local screens); the others start empty and only log
// that nothing is there, until their screens fill them. Tests put recorders in their place.

#include <peer_info.h>
#include <session_id.h>
#include <task.h>
#include <ui_instance.h>

#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class FFI;
class OverlayDialogManager;

// A session of another kind to the peer of a session; exactly one kind is set.
struct SiblingSession
{
    std::string peerId;
    bool isFileTransfer = false;
    bool isViewCamera = false;
    bool isTerminal = false;
    bool isTcpTunneling = false;
    // The first session's token for the new one; a secret, never logged.
    std::optional<std::string> connToken;
};

struct OsPasswordDialogRequest
{
    bridge::SessionId session;
    // With login on, the dialog types the saved password on the peer.
    bool login = false;
    std::optional<std::string> presetPassword;
};

struct SessionMenuShell
{
    std::function<Task<void>(SiblingSession)> connect;
    std::function<void(const bridge::SessionId&, OverlayDialogManager&)> showRequestElevationDialog;
    // Completes when the dialog has closed.
    std::function<Task<void>(OsPasswordDialogRequest, OverlayDialogManager&)> showSetOSPassword;
    std::function<void(const PeerInfo&, const std::string& peerId, const bridge::SessionId&, OverlayDialogManager&)>
        showRestartRemoteDevice;
    std::function<void(const bridge::SessionId&, const std::string& peerId, OverlayDialogManager&)>
        showConfirmSwitchSidesDialog;
    std::function<void(std::shared_ptr<FFI>)> showAuditDialog;
    std::function<void(const bridge::SessionId&, const std::string& peerId, std::shared_ptr<FFI>)>
        customImageQualityDialog;
    // True: signed in. The window's one login dialog: a second request shares the open one.
    std::function<Task<bool>()> loginDialog;
    // The local screens' frames.
    std::function<Task<std::vector<QRect>>()> getScreenRectList;
};

// The instance's entries, made on first use.
SessionMenuShell& sessionMenuShell(UiInstance& instance);

} // namespace ui
