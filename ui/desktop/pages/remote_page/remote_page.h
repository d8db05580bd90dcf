#pragma once

// One remote-desktop session as a tab page. The page makes and owns the session root, starts the
// session and shows, bottom to top: the key region around the image (with the slot of the
// pointer and touch regions), the quality monitor, the session's blockable overlay, the session
// bar in its placement's form, the chat side panel and the file-drop hint. Its keyboard grab
// follows focus, pointer, tab, dialogs and full screen. When the tab goes it tears the session
// down, or leaves it open when another window took it over.

#include "keyboard_grab.h"
#include "view_style_updater.h"

#include <blockable_overlay.h>
#include <canvas_view.h>
#include <desktop_tab_controller.h>
#include <ffi.h>
#include <rx.h>
#include <tab_audit_dialog.h>
#include <ui_instance.h>

#include <animations_setting.h>
#include <multi_window.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class SessionFileDrop;
class FfiToolbarSession;
class LazyQualityMonitor;
class QualityMonitor;

namespace remote_input {
class RawKeyFocusScope;
class RawPointerMouseRegion;
} // namespace remote_input
namespace remote_image {
class ImagePaint;
class CursorPaint;
} // namespace remote_image

// Peer id → whether the page's disposal ends the core session; a missing entry counts as true.
// One per window: a handover's old window removes only its own entries.
struct CloseSessionOnDispose
{
    std::map<std::string, bool> entries;
    static CloseSessionOnDispose& of(UiInstance& instance);
    // Whether the disposal of the page of peer `id` ends its core session; the entry goes.
    bool take(const std::string& id);
};

struct RemotePageArgsFull
{
    std::string id;
    std::optional<bridge::SessionId> sessionId;
    PassedSessionOptions session;
    std::optional<std::string> switchUuid;
    DesktopTabController* tabController = nullptr;
};

// The lifecycle state of Qt's application state.
AppLifecycleState lifecycleStateOf(Qt::ApplicationState state);

class RemotePage : public QWidget, public TabPage, public SessionRootPage, private CanvasViewport
{
public:
    static constexpr int kChatPanelWidth = 360;
    static constexpr int kChatPanelInset = 16;
    static constexpr int kSideBarLeft = 24;
    static constexpr int kQualityMonitorInset = 10;
    static constexpr std::int64_t kPointerLockCenterDebounceMs = 100;
    static constexpr std::int64_t kOverlayRenewAfterPrivacyToggleMs = 3000;

    // The drop seam: local paths of files dropped on the page.
    using FileDropHandler = std::function<void(std::vector<std::string> paths)>;

    RemotePage(UiInstance& instance, RemotePageArgsFull args, QWidget* parent = nullptr);
    ~RemotePage() override;

    const std::string& id() const { return m_id; }
    FFI& ffi() const { return *m_ffi; }
    const std::shared_ptr<FFI>& ffiShared() const { return m_ffi; }
    std::shared_ptr<FFI> sessionRoot() const override { return m_ffi; }
    KeyboardGrab& grab() { return *m_grab; }
    // Before the session moves to another window.
    void releaseMacOSInputForTabTransfer() { m_grab->releaseRemoteInput(); }
    // Where dropped files go; SessionFileDrop's drop unless replaced.
    void setFileDropHandler(FileDropHandler handler) { m_fileDrop = std::move(handler); }

    bool showsCamera() const override { return false; }
    std::optional<int> sessionCurrentDisplay() const override;

    Rx<bool> pointerInImage{false};
    Rx<bool> dropHintVisible{false};
    Rx<bool> chatPanelOpen{false};
    Rx<bool> sessionBarMenuOpen{false};
    // The session's "zoom-cursor" toggle, read after the first frame.
    Rx<bool> zoomCursor{false};

    // The layers, for the page's tests.
    remote_input::RawKeyFocusScope* keyRegion() const { return m_keyRegion; }
    remote_image::ImagePaint* imageView() const { return m_image; }
    // None while the cursor is embedded in the video.
    remote_image::CursorPaint* cursorLayer() const { return m_cursorLayer; }
    // None before the session's quality model first shows it.
    // Null until the quality model first shows it.
    QualityMonitor* qualityMonitor() const;
    BlockableOverlay* overlay() const { return m_overlay; }
    QWidget* sessionBar() const { return m_bar; }
    QWidget* chatPanel() const { return m_chatPanel; }
    // None before the first drag over the page.
    QWidget* dropHint() const { return m_dropHint; }
    const std::shared_ptr<BlockableOverlayState>& overlayState() const { return m_overlayState; }
    // The chat panel's bottom margin for the present placement.
    int chatPanelBottomMargin() const;

    // The image's pointer region's callbacks.
    void enterView();
    void leaveView(QPointF position);
    // A pointer press on a region; `image` for the image, not the quality monitor.
    void pointerDown(bool image);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void start(RemotePageArgsFull args);
    void buildBody();
    void showLayers();
    void syncMobileActions();
    void placeLayers();
    void rebuildBar();
    // The touch region around the pointer region around `child`; the image's (`image`) has the
    // enter and leave callbacks.
    QWidget* touchAndPointerRegion(QWidget* child, bool image, QWidget* parent = nullptr);
    void syncCursorLayer();
    // The quality monitor in its regions, made when the session's model first shows it.
    void syncQualityMonitor();
    void onWindowEvent(host::WindowEvent event);
    void updatePointerLockCenterIfNeeded();
    void cancelPointerLockCenterDebounceTimer() { m_pointerLockCenterDebounceTimer.cancel(); }
    void afterFirstFrame(std::function<void()> step);
    Task<void> normalizeWaylandKeyboardModeIfNeeded();
    Task<void> startViewStyle();
    void renewOverlayState();
    KeyboardGrabHooks grabHooks();
    QSizeF logicalSize() const override;
    double devicePixelRatio() const override;

    UiInstance& m_instance;
    const std::string m_id;
    DesktopTabController* m_tabController;
    std::shared_ptr<FFI> m_ffi;
    std::unique_ptr<SessionFileDrop> m_sessionFileDrop;
    std::shared_ptr<FfiToolbarSession> m_barSession;
    FileDropHandler m_fileDrop;
    std::shared_ptr<BlockableOverlayState> m_overlayState;
    std::unique_ptr<KeyboardGrab> m_grab;
    std::string m_wakelockKey;
    TimerHandle m_pointerLockCenterDebounceTimer;
    bool m_waylandKeyboardNormalized = false;
    bool m_waylandKeyboardNormalizing = false;
    bool m_shownState = false;
    // Frames the image view painted; also the "paintedFrames" property the host's screenshot
    // waits for.
    int m_paintedFrames = 0;
    std::optional<SessionBarPlacement> m_barPlacement;
    // The peer's flags the image and the cursor layer follow.
    std::shared_ptr<Rx<bool>> m_showRemoteCursor;
    std::shared_ptr<Rx<bool>> m_keyboardEnabled;
    std::shared_ptr<Rx<bool>> m_remoteCursorMoved;
    // Layers, bottom to top.
    QWidget* m_body = nullptr;
    remote_input::RawKeyFocusScope* m_keyRegion = nullptr;
    remote_image::ImagePaint* m_image = nullptr;
    remote_input::RawPointerMouseRegion* m_imagePointerRegion = nullptr;
    remote_image::CursorPaint* m_cursorLayer = nullptr;
    std::unique_ptr<LazyQualityMonitor> m_quality;
    BlockableOverlay* m_overlay = nullptr;
    QWidget* m_bar = nullptr;
    QWidget* m_chatPanel = nullptr;
    QWidget* m_dropHint = nullptr;
    std::unique_ptr<ViewStyleUpdater> m_viewStyleUpdater;
    PlatformAnimationsSetting m_animations;
    std::unique_ptr<QObject> m_watchers = std::make_unique<QObject>();
    std::vector<host::ListenerHandle> m_windowListener;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Makes the connect routing's remote-desktop tabs RemotePages in this window.
void installRemotePageFactory(UiInstance& instance);

} // namespace ui
