#pragma once

// A session root: one connection session on the UI side. It owns the session id and every model
// of the session, adds the session in the core, listens to its stream (events to the dispatcher,
// frames to the image model, which releases each exactly once) and closes it. Every window also
// makes one without a session at start-up (the window-wide root, registered permanently), whose
// models serve the window's own views.
//
// Held by shared_ptr (the registry's, the page's) and made by create(): the models are members
// and die with it; their tasks and stream items hold a weak_ptr and do nothing once it is gone.

#include "account_models.h"
#include "canvas_model.h"
#include "chat_model.h"
#include "cm_file_model.h"
#include "cursor_model.h"
#include "ffi_model.h"
#include "file_transfer/file_model.h"
#include "image_model.h"
#include "input_model.h"
#include "peer_tab_model.h"
#include "peers.h"
#include "server_model.h"
#include "small_session_models.h"
#include "terminal/terminal_event_fields.h"
#include "texture_model.h"

#include <conn_type.h>
#include <core_result.h>
#include <event_to_ui.h>
#include <passed_session_options.h>
#include <session_id.h>
#include <stream.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class OverlayDialogManager;

// How start opens the session; absent texts and flags are empty and false.
struct SessionStart
{
    PassedSessionOptions session;
    std::optional<std::string> connToken;
    bool isFileTransfer = false;
    bool isPortForward = false;
    bool isRdp = false;
    bool isTerminal = false;
    bool isViewCamera = false;
    std::optional<std::string> switchUuid;
};

class FFI
{
    struct Key
    {
        explicit Key() = default;
    };

public:
    // A new random session id unless one is given.
    static std::shared_ptr<FFI> create(UiInstance& instance, std::optional<bridge::SessionId> sessionId = std::nullopt);
    FFI(Key, UiInstance& instance, std::optional<bridge::SessionId> sessionId);
    FFI(const FFI&) = delete;
    FFI& operator=(const FFI&) = delete;
    ~FFI();

    // The window this root serves; it outlives the root, which its registry holds.
    UiInstance& instance;
    // The peer; set at the end of start, emptied by close.
    std::string id;
    helpers::ConnType connType = helpers::ConnType::RemoteDesktop;
    bool closed = false;
    // This root's dialogs, made on first use.
    OverlayDialogManager& dialogManager();
    const bridge::SessionId sessionId;
    ImageModel imageModel;
    FfiModel ffiModel;
    CursorModel cursorModel;
    CanvasModel canvasModel;
    ServerModel serverModel;
    ChatModel chatModel;
    ft::FileModel fileModel;
    // Use the root's account model, declared after them, only once all exist.
    AbModel abModel{instance, userModel};
    GroupModel groupModel{instance, userModel};
    UserModel userModel{instance};
    PeerTabModel peerTabModel{instance};
    QualityMonitorModel qualityMonitorModel;
    RecordingModel recordingModel;
    InputModel inputModel;
    ElevationModel elevationModel;
    CmFileModel cmFileModel;
    TextureModel textureModel;
    Peers recentPeersModel;
    Peers favoritePeersModel;
    Peers lanPeersModel;
    // What the peer granted ("clipboard", …); an absent entry counts as granted.
    std::map<std::string, bool>& permissions = ffiModel.permissions;

    // Opens the session; a failing synchronous core call comes back and no stream is listened to.
    CoreResult<void> start(const std::string& peerId, SessionStart options = {});
    // Ends the session; the caller keeps the root alive until it completes.
    Task<void> close(bool closeSession = true);
    // Asks the core to close the session now, for a page whose ending instance takes no close
    // task: the core is the process's and outlives the window. The answer is not awaited.
    void closeSessionUnawaited();
    // The given session id is used, not this root's. Not awaited.
    void login(const std::string& osUsername, const std::string& osPassword, const bridge::SessionId& session,
               const std::string& password, bool remember);
    void send2FA(const bridge::SessionId& session, const std::string& code, bool trustThisDevice);

    // The terminals of this peer's terminal session, by terminal id; the pages register theirs.
    void registerTerminalModel(std::int64_t terminalId, TerminalResponseHandler& model);
    void unregisterTerminalModel(std::int64_t terminalId);
    bool hasTerminalModel(std::int64_t terminalId) const { return m_terminalModels.contains(terminalId); }
    // A "terminal_response" event to the model registered under its id; dropped without one.
    void routeTerminalResponse(const nlohmann::ordered_json& event);
    // Peer information of a terminal session: each registered terminal's onReady.
    void terminalModelsOnReady();
    // The display the peer information asked to restore, in this tab; nothing once closed or
    // when the index is no longer one of the peer's.
    void applyPendingMonitorRestore();

    Task<bool> invokeMethod();
    // First-frame work, for each frame and accepted texture item; it does something only while
    // the waiting-for-image or first-frame flags are set.
    Task<void> onEvent2UIRgba();
    // Moves the cursor model's display origin to the displays' top-left corner.
    void initializeCursorAndCanvas();
    // Whether the core renders GPU textures, as start asked it.
    bool hasGpuTextureRender() const { return m_hasGpuTextureRender; }

private:
    // Runs what an item needs at once and spawns only the work that may wait: an event's dispatch,
    // a frame's decoding.
    static void handleItem(const std::weak_ptr<FFI>& weak, UiInstance& instance, const std::string& session,
                           bridge::EventToUI item);
    static Task<void> replayCachedData(std::weak_ptr<FFI> weak, UiInstance& instance);
    static Task<void> firstFrameWork(std::weak_ptr<FFI> weak);

    std::weak_ptr<FFI> m_self;
    std::unique_ptr<OverlayDialogManager> m_dialogManager;
    std::map<std::int64_t, TerminalResponseHandler*> m_terminalModels;
    FfiModel::Dispatcher m_dispatcher;
    bridge::Subscription m_stream;
    bool m_hasGpuTextureRender = false;
    // A moved session: the window it came from and the display it showed there.
    std::optional<int> m_tabWindowId;
    std::optional<int> m_movedDisplay;
    bool m_replayScheduled = false;
};

// The registry tag of a session root: the peer id for remote-desktop and camera sessions,
// "ft_", "pf_" (port forward and RDP) or "terminal_" + the peer id for the others.
std::string sessionRootTag(helpers::ConnType type, const std::string& peerId);

// The session UI option "canvas": {"xCursor", "yCursor", "xCanvas", "yCanvas", "scale",
// "currentDisplay"}, reals written with a fraction. Not awaited.
void setCanvasConfig(UiInstance& instance, const bridge::SessionId& session, int currentDisplay, double xCursor,
                     double yCursor, double xCanvas, double yCanvas, double scale);
std::string canvasConfigText(int currentDisplay, double xCursor, double yCursor, double xCanvas, double yCanvas,
                             double scale);
void clearWaitingForImage(OverlayDialogManager& dialogManager, const bridge::SessionId& session);

// The window-wide root that start-up registers permanently; null before it exists.
FFI* globalFFI(UiInstance& instance);

} // namespace ui
