#pragma once

// The toolbar that floats over a session's image: its eleven items in a row or column docked to
// one edge of the view, the collapse bar beside it, the drop preview while its handle is dragged,
// and auto-hide. A page hosts it as a transparent layer over its body: it fills its parent, takes
// the pointer only where it draws, and hears from the page when the pointer enters or leaves the
// image. Nothing shows before the tab's toolbar state and the docking are loaded. GUI thread.

#include "draggable_show_hide.h"
#include "toolbar_docking.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

class Debouncer;
class FFI;
class ToolbarState;

// The page's one pointer-over-image callback: a new key replaces the registered one and an
// unknown key is ignored; the page calls it with true on entering the image and false on leaving.
struct ImageHoverHooks
{
    std::function<void(std::int64_t key, std::function<void(bool)> callback)> registerCallback;
    std::function<void(std::int64_t key)> unregisterCallback;
};

class RemoteToolbar : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::int64_t kAutoHideMs = 5000;

    // `toolbarState` is the tab's and outlives the toolbar; `parent` is the page's body.
    RemoteToolbar(std::string peerId, std::shared_ptr<FFI> root, ToolbarState& toolbarState, ImageHoverHooks hover,
                  QWidget* parent = nullptr);
    ~RemoteToolbar() override;

    // The page rebuilt itself around this toolbar: the docking is checked again after the frame.
    void hostRebuilt();

    ToolbarDocking& docking() { return *m_docking; }
    // What is shown: the toolbar and its bar, or the bar alone; null while nothing is.
    QWidget* content() const { return m_content; }
    QWidget* toolbarFrame() const { return m_toolbarFrame; }
    DraggableShowHide* collapseBar() const { return m_collapseBar; }
    // The bar is not drawn while its handle is dragged.
    bool collapseBarConcealed() const;
    // The row (or column) holding the items, in order.
    QWidget* items() const { return m_items; }
    QWidget* dragPreview() const { return m_preview; }
    std::int64_t hoverKey() const { return reinterpret_cast<std::intptr_t>(this); }

    // Restarts the auto-hide wait.
    void triggerAutoHide();
    // The whole window enters or leaves full screen.
    void setFullscreen(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Conditions
    {
        bool mainMonitorSwitch = false;
        bool monitorMenu = false;
        bool operator==(const Conditions&) const = default;
    };

    Task<void> start(std::weak_ptr<int> life);
    Conditions conditions() const;
    void conditionsMayHaveChanged();
    void rebuild();
    QWidget* buildToolbar(ToolbarEdge edge);
    QWidget* buildCollapseWrapper();
    void concealCollapseBar(bool conceal);
    void relayout();
    void requestRelayout();
    void updatePreview();
    void draggingChanged();
    void wrapperRebuilt();
    void autoHideElapsed();
    void imageHover(bool inside);

    std::string m_peerId;
    std::weak_ptr<FFI> m_root;
    UiInstance& m_instance;
    QPointer<ToolbarState> m_toolbarState;
    ImageHoverHooks m_hover;
    std::unique_ptr<ToolbarDocking> m_docking;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    std::unique_ptr<Debouncer> m_hideDebouncer;
    bool m_pointerOverImage = false;
    bool m_hoverRegistered = false;
    bool m_relayoutPosted = false;
    bool m_disposing = false;
    Conditions m_built;
    QWidget* m_content = nullptr;
    QWidget* m_toolbarFrame = nullptr;
    QWidget* m_items = nullptr;
    QWidget* m_scroll = nullptr;
    DraggableShowHide* m_collapseBar = nullptr;
    QWidget* m_preview = nullptr;
};

} // namespace ui
