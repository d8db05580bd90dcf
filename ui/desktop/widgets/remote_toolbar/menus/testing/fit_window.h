#pragma once

// The window the screen adjustor fits, for the toolbar tests: the host window as window 0 of the
// recording facility, shown with a scripted frame, and the session's view of a fixed size.

#include <canvas_view.h>
#include <ffi.h>
#include <shared_states.h>
#include <toolbar_host.h>

namespace ui::testing {

class FixedViewport final : public CanvasViewport
{
public:
    QSizeF logicalSize() const override { return size; }
    double devicePixelRatio() const override { return 1; }
    QSizeF size;
};

class FitWindow
{
public:
    FitWindow(ToolbarHost& host, host::Rect frame, QSizeF view)
        : m_host(host)
    {
        // As the remote tab page registers it.
        RemoteCountState::init(host.instance->registry());
        host.host.multi.attach(0, host.window());
        auto& w = host.host.multi.windows[0];
        w.hidden = false;
        w.frame = frame;
        viewport.size = view;
        host.root->canvasModel.attachViewport(&viewport);
        host.host.log.clear();
    }
    ~FitWindow() { m_host.root->canvasModel.attachViewport(nullptr); }
    FitWindow(const FitWindow&) = delete;
    FitWindow& operator=(const FitWindow&) = delete;

    FakeMultiWindow::Window& window() { return m_host.host.multi.windows[0]; }
    std::vector<std::string> frames() const { return m_host.host.logOf("mw 0: setFrame"); }
    // The session shows one display of this size.
    void showDisplay(int width, int height)
    {
        Display d;
        d.width = width;
        d.height = height;
        m_host.model().pi().displays.set({d});
        m_host.model().pi().currentDisplay = 0;
    }

    FixedViewport viewport;

private:
    ToolbarHost& m_host;
};

} // namespace ui::testing
