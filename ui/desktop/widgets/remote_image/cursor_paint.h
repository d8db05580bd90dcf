#pragma once

// The peer's cursor drawn over a session's picture: the cursor model's image at the remote
// cursor position less its hot spot, where the canvas offset (or, in "original" with scroll bars,
// the scroll fractions) puts the picture; the default cursor, centred there, before the peer sent
// a shape. The page stacks it over the picture while the remote cursor is to be shown; it paints
// only and lets every input through.

#include "remote_image_layout.h"

#include <rx.h>

#include <QImage>
#include <QRect>
#include <QWidget>

#include <optional>

class QPainter;

namespace ui {
class FFI;
}

namespace ui::remote_image {

class ImagePaint;

// The cursor picture of a session and where it goes.
struct RemoteCursorDrawing
{
    QImage image;
    RemoteCursorPlacement placement;
    // The view pixels the picture covers, smoothing's fringe included.
    QRect bounds() const;
};

// None when nothing is drawn: no cursor picture at all, or no place for it.
std::optional<RemoteCursorDrawing> remoteCursorDrawing(FFI& root, bool zoomCursor);
// Through `ImagePainter`: unfiltered at scale 1, smoothed otherwise.
void paintRemoteCursor(QPainter& painter, const RemoteCursorDrawing& drawing);

class CursorPaint final : public QWidget
{
public:
    CursorPaint(FFI& root, Rx<bool>& zoomCursor, QWidget* parent = nullptr);

    // Scrolling stores the canvas's scroll fractions without a notice: the cursor follows the
    // view's scroll bars themselves.
    void followScrollBarsOf(const ImagePaint& view);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Marks where the cursor was and where it is now; the paints of one pass come together.
    void refresh();

    FFI& m_root;
    Rx<bool>& m_zoomCursor;
    QRect m_shown;
};

} // namespace ui::remote_image
