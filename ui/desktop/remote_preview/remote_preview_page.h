#pragma once

// The page of a remote-desktop tab until the remote page with its overlays lands: it registers
// and starts the tab's session root, paints the session's image where the canvas places it (and
// measures the window for it), shows "Connecting..." until the first frame, hands its key and
// mouse events to the session's input, and closes the session when the tab goes.

#include <canvas_view.h>
#include <ffi.h>
#include <ui_instance.h>

#include <QWidget>

#include <memory>
#include <string>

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
    void key(QKeyEvent& event);
    // The window's view, which the canvas fits the image into.
    QSizeF logicalSize() const override;
    double devicePixelRatio() const override;

    UiInstance& m_instance;
    std::shared_ptr<FFI> m_ffi;
    std::string m_tag;
    int m_paintedFrames = 0;
};

} // namespace ui
