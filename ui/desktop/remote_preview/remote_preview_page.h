#pragma once

// The page of a remote-desktop tab until the remote page with its overlays lands: it registers
// and starts the tab's session root, paints the session's image where the canvas places it (and
// measures the window for it), shows "Connecting..." until the first frame, hands its key and
// mouse events to the session's input, and closes the session when the tab goes. Displays the
// core draws into textures (texture rendering asked for, or every display in view) are shown by
// a texture view each; the peer's cursor picture is drawn over them by the remote image view's
// `CursorPaint`.

#include <canvas_view.h>
#include <ffi.h>
#include <ui_instance.h>

#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace host {
class TextureView;
}

namespace ui::remote_image {
class CursorPaint;
}

namespace ui {

class RemotePreviewPage : public QWidget, private CanvasViewport
{
public:
    RemotePreviewPage(UiInstance& instance, const std::string& peerId, SessionStart options, QWidget* parent = nullptr);
    ~RemotePreviewPage() override;

    FFI& ffi() { return *m_ffi; }
    // Frames painted so far; also the widget's "paintedFrames" property, which the stand-in
    // host's screenshot waits for.
    int paintedFrames() const { return m_paintedFrames; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void key(QKeyEvent& event);
    // Makes, binds, places and drops the texture views of the displays shown; places the cursor.
    void syncTextures();
    void placeCursor();
    void countPaintedFrame();
    // The window's view, which the canvas fits the image into.
    QSizeF logicalSize() const override;
    double devicePixelRatio() const override;

    UiInstance& m_instance;
    std::shared_ptr<FFI> m_ffi;
    std::string m_tag;
    int m_paintedFrames = 0;
    // The display the texture model was last told about; none before the first.
    std::optional<int> m_textureDisplay;
    struct BoundView
    {
        std::int64_t textureId = -1;
        bool gpu = false;
        host::TextureView* view = nullptr;
    };
    std::map<int, BoundView> m_textureViews;
    // The controls whose texture id this page follows.
    std::set<const QObject*> m_watchedControls;
    // The preview draws the peer's cursor at the picture's scale.
    Rx<bool> m_zoomCursor{true};
    remote_image::CursorPaint* m_cursor = nullptr;
    // The context of the controls' connections; it goes first, before the session root whose
    // controls it follows and the set above.
    std::unique_ptr<QObject> m_controlWatch = std::make_unique<QObject>();
};

} // namespace ui
