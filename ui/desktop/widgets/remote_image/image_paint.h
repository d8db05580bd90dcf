#pragma once

// A session's remote picture as a widget: the image model's decoded frame, or one texture box per
// shown display, painted in place without a copy. The canvas offset moves the picture, or, when
// it overflows with a scroll style other than "scrollauto", one scroll area with thin transient
// thumbs does. While the pointer is over the picture the area does not scroll: wheel turns go to
// `onWheelOverImage` (the pointer region) and drags reach the picture.

#include "remote_image_layout.h"

#include <rx.h>

#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class QProxyStyle;
class QScrollArea;
class QWheelEvent;

namespace host {
class TextureRegistry;
}

namespace ui {
class FFI;
}

namespace ui::remote_image {

class ScrollBarAxis;

class ImagePaint : public QWidget
{
public:
    // `textures` gives the sinks of the texture model's ids; null paints no texture box.
    ImagePaint(FFI& root, Rx<bool>& cursorOverImage, host::TextureRegistry* textures, bool camera = false,
               QWidget* parent = nullptr);
    ~ImagePaint() override;

    // Wheel events over the picture while the pointer is over it.
    std::function<void(QWheelEvent& event)> onWheelOverImage;

    // The widget the picture is painted into; the page wraps its input regions around it.
    QWidget& picture() const { return *m_picture; }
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
    void paintFrame(QPainter& painter, QPointF spacer) const;
    void paintTextures(QPainter& painter, QPointF origin) const;

    FFI& m_root;
    Rx<bool>& m_cursorOverImage;
    host::TextureRegistry* m_textures;
    const bool m_camera;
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
