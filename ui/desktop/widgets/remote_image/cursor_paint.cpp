/*
 * Works out where the peer's cursor belongs over the session's picture and paints it there.
 * `remoteCursorDrawing` gathers the state of the cursor, canvas and display models into one set of
 * inputs and gets back an image with its placement, or nothing. The widget calls it twice: in
 * `refresh`, to mark the pixels to repaint, and again in `paintEvent`, so the paint uses the state
 * of that moment. `bounds` has to agree with how `ImagePainter` rounds, or moving the cursor would
 * leave traces.
 */
#include "cursor_paint.h"
#include "image_paint.h"

#include <cursor_model.h>
#include <ffi.h>
#include <image_painter.h>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace ui::remote_image {

namespace {

// ImagePainter truncates its offsets to ints: anything beyond is off any screen.
bool paintable(const RemoteCursorPlacement& placement)
{
    // Below the largest 32-bit int, 2147483647, so the cast to int stays defined.
    constexpr double kLimit = 1e9;
    const auto within = [](double v) { return std::isfinite(v) && std::abs(v) < kLimit; };
    return within(placement.painterOffset.x()) && within(placement.painterOffset.y()) && placement.scale > 0 &&
           std::isfinite(placement.scale);
}

} // namespace

QRect RemoteCursorDrawing::bounds() const
{
    const double s = placement.scale;
    // Truncates before scaling, as the painter does. An offset of 96.7 at scale 2 lands at 192,
    // not 193.4; a 16 px wide image then covers 32 px from there, and the margin makes it 34 px
    // from 191.
    const QPointF at(std::trunc(placement.painterOffset.x()) * s, std::trunc(placement.painterOffset.y()) * s);
    return QRectF(at, QSizeF(image.width() * s, image.height() * s)).toAlignedRect().adjusted(-1, -1, 1, 1);
}

std::optional<RemoteCursorDrawing> remoteCursorDrawing(FFI& root, bool zoomCursor)
{
    const auto& cursor = root.cursorModel;
    const auto& canvas = root.canvasModel;
    RemoteCursorInputs in;
    QImage image;
    // The image and its hot spot are chosen together: the model's hot spot would not fit the
    // default picture.
    if (cursor.image && !cursor.image->isNull()) {
        image = *cursor.image;
        in.hotSpot = QPointF(cursor.hotx, cursor.hoty);
    } else if (const auto& fallback = preDefaultCursor().image) {
        image = *fallback;
        in.hotSpot = defaultCursorHotSpot(image.size());
    } else {
        return std::nullopt;
    }
    in.position = QPointF(cursor.x, cursor.y);
    in.displayOrigin = QPointF(cursor.displayOriginX, cursor.displayOriginY);
    in.zoomCursor = zoomCursor;
    in.viewOriginal = canvas.lastViewStyle.style == "original";
    in.scrollStyle = canvas.scrollStyle;
    in.displaysRect = root.ffiModel.displaysRect();
    in.canvasX = canvas.x;
    in.canvasY = canvas.y;
    in.canvasScale = canvas.scale;
    in.scrollX = canvas.scrollX;
    in.scrollY = canvas.scrollY;
    const auto placement = placeRemoteCursor(in);
    if (!placement || !paintable(*placement)) {
        return std::nullopt;
    }
    return RemoteCursorDrawing{std::move(image), *placement};
}

void paintRemoteCursor(QPainter& painter, const RemoteCursorDrawing& drawing)
{
    const auto& p = drawing.placement;
    ImagePainter(&drawing.image, p.painterOffset.x(), p.painterOffset.y(), p.scale).paint(painter);
}

CursorPaint::CursorPaint(FFI& root, Rx<bool>& zoomCursor, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_zoomCursor(zoomCursor)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The scroll fractions change without a signal from these, hence `followScrollBarsOf`.
    const RxBase* sources[] = {&m_root.cursorModel, &m_root.canvasModel, &m_root.ffiModel.pi(), &zoomCursor};
    for (const RxBase* source : sources) {
        connect(source, &RxBase::changed, this, [this] { refresh(); });
    }
    refresh();
}

void CursorPaint::followScrollBarsOf(const ImagePaint& view)
{
    // After the view's own handler, which stores the fractions first.
    for (const auto* bar : {view.scrollArea().horizontalScrollBar(), view.scrollArea().verticalScrollBar()}) {
        // Slots run in the order they were connected, and the view connected its own in its
        // constructor, so the fractions are fresh here.
        connect(bar, &QScrollBar::valueChanged, this, [this] { refresh(); });
    }
}

void CursorPaint::refresh()
{
    const auto drawing = remoteCursorDrawing(m_root, m_zoomCursor.get());
    const QRect now = drawing ? drawing->bounds() : QRect();
    // The union covers the old place, to wipe it, and the new one. An empty rectangle adds
    // nothing, so appearing and vanishing need no case of their own.
    update(m_shown | now);
    m_shown = now;
}

void CursorPaint::paintEvent(QPaintEvent*)
{
    const auto drawing = remoteCursorDrawing(m_root, m_zoomCursor.get());
    if (!drawing) {
        return;
    }
    QPainter painter(this);
    paintRemoteCursor(painter, *drawing);
}

} // namespace ui::remote_image
