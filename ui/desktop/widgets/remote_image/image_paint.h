#pragma once

// A session's remote picture as a widget: the image model's decoded frame, or one texture box per
// shown display, painted in place without a copy and repainted when a shown sink presents. The
// canvas offset moves the picture, or, when it overflows with a scroll style other than
// "scrollauto", one scroll area with thin transient thumbs does. While the pointer is over the
// picture the area does not scroll: wheel turns go to `onWheelOverImage` (the pointer region) and
// drags reach the picture. The widget's own cursor follows `chooseLocalCursor`.

#include "remote_image_layout.h"

#include <cursor_model.h>
#include <rx.h>

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QPainter;
class QProxyStyle;
class QScrollArea;
class QWheelEvent;

namespace host {
class TextureRegistry;
class TextureSink;
} // namespace host

namespace ui {
class FFI;
struct TextureControl;
} // namespace ui

namespace ui::remote_image {

class ScrollBarAxis;

// The page's observable flags the view follows.
struct ImagePaintFlags
{
    // The remote cursor follows the canvas scale.
    Rx<bool>& zoomCursor;
    // The pointer is over the picture; the page's enter and leave handlers set it.
    Rx<bool>& cursorOverImage;
    // Control of the peer is allowed.
    Rx<bool>& keyboardEnabled;
    // The peer moved its cursor.
    Rx<bool>& remoteCursorMoved;
};

// The host's registries whose sinks the texture controls' ids open: the pixel-buffer one, and
// the GPU one while a control says `isGpuTexture`. Null paints no texture box of that kind.
struct TextureRegistries
{
    host::TextureRegistry* pixelBuffers = nullptr;
    host::TextureRegistry* gpu = nullptr;
};

class ImagePaint : public QWidget
{
public:
    // The camera form shows the default pointer and draws Linux peers unscaled.
    ImagePaint(FFI& root, ImagePaintFlags flags, TextureRegistries textures, bool camera = false,
               QWidget* parent = nullptr);
    ~ImagePaint() override;

    // Wheel events over the picture while the pointer is over it.
    std::function<void(QWheelEvent& event)> onWheelOverImage;

    // The widget the picture is painted into; the page wraps its input regions around it.
    QWidget& picture() const { return *m_picture; }
    // Puts the widget the wrapper makes around the picture (whose layout fills it with the
    // picture) into the scroll area in the picture's place; the view sizes the wrapper from then on.
    void wrapPicture(const std::function<QWidget*(QWidget* picture)>& wrap);
    QScrollArea& scrollArea() const { return *m_scrollArea; }
    PictureLayout layout() const { return m_layout; }
    // Paints what the picture widget shows, in its coordinates.
    void paintPicture(QPainter& painter) const;
    // Reads the models again: the layout, the picture's size and the scroll bars.
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setScrolledWidget(QWidget* widget);
    void paintFrame(QPainter& painter, QPointF spacer) const;
    void paintTextures(QPainter& painter, QPointF origin) const;
    std::vector<TextureBox> shownTextureBoxes(QPointF origin) const;
    std::shared_ptr<host::TextureSink> sinkOf(const TextureControl& control) const;
    // Follows the sinks of the boxes shown (and their controls' ids): each present queues one
    // repaint, however many come before it runs.
    void bindSinks();
    void unbindSinks();
    void queueRepaint();
    void updateLocalCursor();

    FFI& m_root;
    ImagePaintFlags m_flags;
    TextureRegistries m_textures;
    const bool m_camera;
    // Copies of the built-in cursors' data, which buildCursorOfCache rescales in place.
    std::optional<CursorData> m_defaultCursor;
    std::optional<CursorData> m_forbiddenCursor;
    // What the widget's cursor was last set from, so a cursor model notice that changes none of
    // it sets nothing. Holding the data keeps another from taking its address.
    struct AppliedCursor
    {
        LocalCursor choice;
        std::shared_ptr<CursorData> data;
        double scale = 1;
        bool operator==(const AppliedCursor&) const = default;
    };
    std::optional<AppliedCursor> m_appliedCursor;
    std::vector<std::shared_ptr<host::TextureSink>> m_boundSinks;
    std::set<const QObject*> m_watchedIds;
    std::atomic<bool> m_repaintQueued{false};
    PictureLayout m_layout = PictureLayout::offset;
    CrossScrollLayout m_cross;
    // Before the scroll area: its bars use the style until they go.
    std::unique_ptr<QProxyStyle> m_thumbStyle;
    QScrollArea* m_scrollArea;
    QWidget* m_picture;
    std::unique_ptr<ScrollBarAxis> m_horizontal;
    std::unique_ptr<ScrollBarAxis> m_vertical;
};

} // namespace ui::remote_image
