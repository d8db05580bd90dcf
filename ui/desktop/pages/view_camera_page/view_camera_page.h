#pragma once

// One camera-view session as a tab page: the view-only sister of the remote-desktop page. It makes
// and owns the session root, starts a camera session and shows, bottom to top: the image area (the
// session's frames in the camera form of the remote picture, inside the touch and pointer regions
// that only hover, and the quality monitor), the mobile-actions bar of an "Android" peer or an
// empty blocking layer, the remote toolbar, and a blocking layer over everything until the peer
// information arrives. Nothing the user does on the image reaches the peer: the page tells the
// core only that the pointer entered or left, which session is current and the system-key
// propagation state. When the tab goes it tears the session down, or leaves it open when another
// window took it over.

#include <blockable_overlay.h>
#include <canvas_view.h>
#include <desktop_tab_controller.h>
#include <ffi.h>
#include <rx.h>
#include <tab_audit_dialog.h>
#include <ui_instance.h>
#include <view_style_updater.h>

#include <multi_window.h>
#include <remote_toolbar.h>

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class LazyQualityMonitor;
class QualityMonitor;
class ToolbarState;

namespace remote_image {
class ImagePaint;
} // namespace remote_image

struct ViewCameraPageArgs
{
    std::string id;
    std::optional<bridge::SessionId> sessionId;
    PassedSessionOptions session;
    DesktopTabController* tabController = nullptr;
    std::optional<std::string> connToken;
};

class ViewCameraPage : public QWidget, public TabPage, public SessionRootPage, private CanvasViewport
{
public:
    static constexpr int kQualityMonitorInset = 10;
    static constexpr std::int64_t kOverlayRenewAfterPrivacyToggleMs = 3000;

    // What covers the image while the session comes up.
    enum class Stage
    {
        // No peer information yet: a blocking layer over everything, the toolbar included.
        connecting,
        // Peer information, no frame yet: a blocking layer over the image, below the toolbar.
        waitingForImage,
        // Frames: the body under the session's blockable overlay.
        ready,
    };

    // `toolbarState` is the tab's and outlives the page.
    ViewCameraPage(UiInstance& instance, ViewCameraPageArgs args, ToolbarState& toolbarState,
                   QWidget* parent = nullptr);
    ~ViewCameraPage() override;

    const std::string& id() const { return m_id; }
    FFI& ffi() const { return *m_ffi; }
    const std::shared_ptr<FFI>& ffiShared() const { return m_ffi; }
    std::shared_ptr<FFI> sessionRoot() const override { return m_ffi; }
    ToolbarState& toolbarState() const { return m_toolbarState; }

    bool showsCamera() const override { return true; }
    std::optional<int> sessionCurrentDisplay() const override;

    Rx<bool> cursorOverImage{false};

    // The image area's enter and exit callbacks.
    void enterView();
    void leaveView();

    Stage stage() const { return m_stage; }
    // The layers, for the page's tests.
    remote_image::ImagePaint* imageView() const { return m_image; }
    QWidget* imageArea() const { return m_imageArea; }
    QWidget* focusNode() const { return m_imageArea; }
    // Null until the quality model first shows it.
    QualityMonitor* qualityMonitor() const;
    RemoteToolbar* toolbar() const { return m_toolbar; }
    BlockableOverlay* overlay() const { return m_overlay; }
    QWidget* emptyOverlay() const { return m_emptyOverlay; }
    // The "Android" peer's bar; null for any other peer.
    QWidget* mobileActions() const { return m_mobileActions; }
    const std::shared_ptr<BlockableOverlayState>& overlayState() const { return m_overlayState; }
    // The register and unregister pair the page hands its toolbar: a registration replaces the
    // stored callback, an unregistration clears it only for the owner that stored it.
    ImageHoverHooks toolbarHooks();
    // The toolbar's pointer-over-image callback is registered.
    bool hasToolbarHoverCallback() const { return bool(m_toolbarHover); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void start(ViewCameraPageArgs args);
    void buildBody();
    QWidget* touchAndPointerRegion(QWidget* child, bool image, QWidget* parent = nullptr);
    void showLayers();
    void placeLayers();
    void syncQualityMonitor();
    void syncMobileActions();
    void followCurrentDisplay();
    void renewOverlayState();
    void onWindowEvent(host::WindowEvent event);
    void afterFirstFrame(std::function<void()> step);
    void callToolbarHover(bool inside);
    void requestFocus();
    QSizeF logicalSize() const override { return size(); }
    double devicePixelRatio() const override { return devicePixelRatioF(); }

    UiInstance& m_instance;
    const std::string m_id;
    ToolbarState& m_toolbarState;
    DesktopTabController* m_tabController;
    std::shared_ptr<FFI> m_ffi;
    std::shared_ptr<BlockableOverlayState> m_overlayState;
    std::string m_wakelockKey;
    Stage m_stage = Stage::connecting;
    bool m_texturesFollowed = false;
    // The toolbar's hover callback and the owner token it was registered with.
    std::optional<std::int64_t> m_toolbarHoverOwner;
    std::function<void(bool)> m_toolbarHover;
    // What the camera form of the picture does not use; the view wants them all.
    Rx<bool> m_zoomCursor{false};
    Rx<bool> m_keyboardEnabled{false};
    Rx<bool> m_remoteCursorMoved{false};
    // Layers, bottom to top.
    QWidget* m_body = nullptr;
    QWidget* m_imageArea = nullptr;
    remote_image::ImagePaint* m_image = nullptr;
    std::unique_ptr<LazyQualityMonitor> m_quality;
    QWidget* m_emptyOverlay = nullptr;
    QPointer<QWidget> m_mobileActions;
    RemoteToolbar* m_toolbar = nullptr;
    BlockableOverlay* m_overlay = nullptr;
    std::unique_ptr<ViewStyleUpdater> m_viewStyleUpdater;
    std::unique_ptr<QObject> m_watchers = std::make_unique<QObject>();
    std::vector<host::ListenerHandle> m_windowListener;
};

} // namespace ui
