#pragma once

// An overlay: layers drawn over a window or a page, newest on top. A layer fills the overlay (a
// dialog with its mask), keeps a place of its own, or takes its size hint at an alignment (toasts; x and y run
// from -1 to 1, and y 0.8 puts the layer's centre 0.8 of the way from the overlay's centre to
// its bottom edge). Aligned layers of one alignment stack upwards in insertion order.
//
// Pointer input: the overlay takes it only where a layer that wants it lies. Layers that ignore
// the pointer live in a sibling layer that is transparent for mouse events, so clicks on them
// reach whatever lies beneath.

#include <ui_instance.h>

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace ui {

class OverlayHost : public QWidget
{
    Q_OBJECT

public:
    // Covers `parent` and follows its size; stays above the parent's other children.
    explicit OverlayHost(QWidget* parent);
    ~OverlayHost() override;

    void insert(QWidget* layer, std::optional<QPointF> alignment = std::nullopt, bool ignoresPointer = false);
    // A layer that keeps the geometry it has (a bar its owner places and moves).
    void insertPositioned(QWidget* layer);
    // Takes the layer out and deletes it after the current event.
    void remove(QWidget* layer);
    bool contains(const QWidget* layer) const;
    // Live layers, oldest first.
    std::vector<QWidget*> layers() const;
    // Places the aligned layers again (after one changed its size).
    void relayout();
    // The overlay holding `layer`, or null.
    static OverlayHost* of(const QWidget* layer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Layer
    {
        QPointer<QWidget> widget;
        std::optional<QPointF> alignment;
        bool ignoresPointer;
        bool positioned = false;
    };

    void prune();
    void raiseAll();
    void updateInputRegion();

    QPointer<QWidget> m_passLayer;
    std::vector<Layer> m_layers;
};

// The window's root overlay (its "globalKey"): made once per instance as a child of the
// instance's top-level widget. Toasts and dialogs without an overlay of their own use it.
OverlayHost* installRootOverlay(UiInstance& instance);
// Null until installed, and after the window is gone.
OverlayHost* rootOverlay(UiInstance& instance);

} // namespace ui
