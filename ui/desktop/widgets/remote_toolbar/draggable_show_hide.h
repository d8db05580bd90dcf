#pragma once

// The remote toolbar's collapse bar: a 20 px strip beside the toolbar with the drag handle, the
// small display switcher (while collapsed), full screen and collapse. Dragging the handle moves a
// picture of the bar with the pointer and drives the docking's drag: the preview follows the
// pointer and the release commits it. Pointer events only: the bar itself stays in place.

#include "toolbar_docking.h"

#include <toolbar_theme.h>

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;

namespace ui {

class FFI;
class ToolbarState;

// Radius 5 on the two corners that face into the view.
ToolbarTheme::Corners collapseBarCorners(ToolbarEdge edge);
// The collapse button's arrow: it points towards the edge while expanded, away from it collapsed.
char32_t collapseButtonGlyph(ToolbarEdge edge, bool collapsed);

class DraggableShowHide : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kThickness = 20;

    // `view` is the layer the toolbar is laid out in: drag positions are taken in it and the
    // dragged picture is drawn on it. The edge, the multi-edge mode and the collapse state are
    // those at construction; the toolbar builds a new bar when they change.
    DraggableShowHide(std::string peerId, std::shared_ptr<FFI> root, ToolbarDocking& docking,
                      ToolbarState& toolbarState, std::function<void(bool)> setFullscreen, QWidget& view,
                      QWidget* parent = nullptr);
    ~DraggableShowHide() override;

    QWidget* handle() const { return m_handle; }
    // Null unless collapsed with the switcher allowed.
    QAbstractButton* minimizedMonitorSwitch() const { return m_minimizedSwitch; }
    QAbstractButton* fullscreenButton() const { return m_fullscreen; }
    QAbstractButton* collapseButton() const { return m_collapse; }
    // The picture moved with the pointer; null unless dragging.
    QLabel* dragImage() const { return m_dragImage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractButton* addButton(char32_t glyph, QColor color, const char* tooltip, std::function<void()> onPressed);
    void addMinimizedMonitorSwitch();
    void startDrag();
    void moveDrag(QPoint global);
    void endDrag();

    std::string m_peerId;
    std::weak_ptr<FFI> m_root;
    ToolbarDocking& m_docking;
    ToolbarState& m_toolbarState;
    std::function<void(bool)> m_setFullscreen;
    QWidget& m_view;
    bool m_multiEdge = false;
    FractionBounds m_bounds;
    QWidget* m_handle = nullptr;
    QAbstractButton* m_minimizedSwitch = nullptr;
    QAbstractButton* m_fullscreen = nullptr;
    QAbstractButton* m_collapse = nullptr;
    // The last press on the handle, global; the drag starts when the pointer moves from it.
    std::optional<QPoint> m_pointerDown;
    bool m_dragging = false;
    // Where the bar was grabbed inside itself, and its corner in the view when the drag began.
    QPoint m_grabPoint;
    QPoint m_barOrigin;
    QPointer<QLabel> m_dragImage;
};

} // namespace ui
