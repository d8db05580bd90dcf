/*
 * Shows a session's picture in a scroll area, either as one decoded frame or as a texture per
 * display, and sets the local mouse cursor over it. Changes in the models lead to `relayout`,
 * which picks between scroll bars and a plain offset, sizes the picture and binds the texture
 * sinks, or to `updateLocalCursor`. Painting goes from the inner widget back to `paintPicture`,
 * which reads the models afresh. Sinks report new frames from other threads, and these reports are
 * merged into one queued repaint. The canvas model holds pointers to this view's scroll axes and
 * the sinks hold callbacks into it, so the destructor has to undo both first.
 */
#include "image_paint.h"

#include <canvas_view.h>
#include <cursor_registry.h>
#include <ffi.h>
#include <image_painter.h>
#include <texture_registry.h>

#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace ui::remote_image {

namespace {

// 12 px grey thumbs with round ends on nothing and no arrows. Drawn here rather than by a sheet
// of the bars' own, which cost every page a style-sheet polish of both bars.
class TransientThumbStyle final : public QProxyStyle
{
public:
    // Serves as the bar's extent, and its half as the radius of the thumb's round ends.
    static constexpr int kThickness = 12;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        // The scroll area lays transient bars over its viewport instead of beside it, so a bar
        // that appears takes no room from the picture.
        if (hint == SH_ScrollBar_Transient) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ScrollBarExtent) {
            return kThickness;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        // The cast gives null for an option of another type; such calls go to the base style.
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        if (control != CC_ScrollBar || !bar) {
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
        const QRect groove = bar->rect;
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const int length = horizontal ? groove.width() : groove.height();
        // The thumb takes the page's share of the whole bar, at least the platform's least length.
        int thumb = length;
        if (bar->maximum != bar->minimum) {
            // 64-bit, since page step times length or the range itself could overflow an int. For
            // a range of 400, a page of 400 and a 400 px bar the thumb is 400 × 400 / 800 = 200
            // px.
            const qint64 range = qint64(bar->maximum) - bar->minimum;
            thumb = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
            // The cap comes last: on a bar shorter than the least thumb, the thumb is as long as
            // the bar and the travel below does not turn negative.
            thumb = std::min(std::max(thumb, pixelMetric(PM_ScrollBarSliderMin, bar, widget)), length);
        }
        // The thumb travels over what it leaves free. In the same example that is 200 px, so
        // position 100 of 400 starts it at 50.
        const int start =
            sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb, bar->upsideDown);
        const QRect slider = horizontal ? QRect(groove.left() + start, groove.top(), thumb, groove.height())
                                        : QRect(groove.left(), groove.top() + start, groove.width(), thumb);
        QRect rect;
        switch (part) {
        case SC_ScrollBarGroove:
            rect = groove;
            break;
        case SC_ScrollBarSlider:
            rect = slider;
            break;
        case SC_ScrollBarSubPage:
            rect = QRect(groove.topLeft(), horizontal ? slider.bottomLeft() : slider.topRight());
            break;
        case SC_ScrollBarAddPage:
            rect = QRect(horizontal ? slider.topRight() : slider.bottomLeft(), groove.bottomRight());
            break;
        default: // no arrows
            break;
        }
        // Mirrors the part within the groove for right-to-left layouts.
        return visualRect(bar->direction, groove, rect);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (control != CC_ScrollBar || !qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QPainterPath thumb;
        // Uses the same rectangle the style reports for the slider, so the thumb seen and the
        // thumb reported agree. The groove is left unpainted and the picture shows through.
        thumb.addRoundedRect(subControlRect(control, option, SC_ScrollBarSlider, widget), kThickness / 2.0,
                             kThickness / 2.0);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(thumb, QColor(128, 128, 128));
        painter->restore();
    }
};

class PictureWidget final : public QWidget
{
public:
    // Keeps a reference only. The view deletes the scroll area, and this widget with it, in its
    // own destructor, so the owner is there for every paint.
    PictureWidget(const ImagePaint& owner)
        : m_owner(owner)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_owner.paintPicture(painter);
    }

private:
    const ImagePaint& m_owner;
};

std::vector<DisplayGeometry> displayGeometries(const PeerInfo& pi)
{
    std::vector<DisplayGeometry> out;
    for (const auto& d : pi.displays.get()) {
        out.push_back({d.x, d.y, double(d.width), double(d.height), d.scale});
    }
    return out;
}

std::optional<double> firstShownDisplayScale(const PeerInfo& pi)
{
    const auto& displays = pi.displays.get();
    if (displays.empty()) {
        return std::nullopt;
    }
    // A negative index selects no single display, so the first one stands in. An index past the
    // end, such as 2 with two displays, gives none.
    if (pi.currentDisplay < 0) {
        return displays.front().scale;
    }
    if (std::size_t(pi.currentDisplay) < displays.size()) {
        return displays[std::size_t(pi.currentDisplay)].scale;
    }
    return std::nullopt;
}

} // namespace

// The canvas model's view of one of the area's bars: before = value, inside = pageStep,
// after = maximum - value; attached while that axis scrolls.
class ScrollBarAxis final : public ScrollAxis
{
public:
    ScrollBarAxis(QScrollBar& bar)
        : m_bar(bar)
    {}

    // Written by `relayout`, which knows which axes overflow; the bar itself does not say.
    bool scrolls = false;

    bool attached() const override { return scrolls; }
    double position() const override { return m_bar.value(); }
    double extentBefore() const override { return m_bar.value(); }
    double extentInside() const override { return m_bar.pageStep(); }
    double extentAfter() const override { return m_bar.maximum() - m_bar.value(); }
    // Rounds to the bar's whole steps, 12.6 to 13, and the bar clamps the value to its range.
    void jumpTo(double position) override { m_bar.setValue(int(std::lround(position))); }

private:
    QScrollBar& m_bar;
};

ImagePaint::ImagePaint(FFI& root, ImagePaintFlags flags, TextureRegistries textures, bool camera, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_flags(flags)
    , m_textures(textures)
    , m_camera(camera)
    , m_defaultCursor(preDefaultCursor().cursorData)
    , m_forbiddenCursor(preForbiddenCursor().cursorData)
    , m_thumbStyle(std::make_unique<TransientThumbStyle>())
    , m_scrollArea(new QScrollArea(this))
    , m_picture(new PictureWidget(*this))
{
    // The view sizes the picture itself in `relayout`; a resizable widget would be stretched to
    // the viewport.
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    setScrolledWidget(m_picture);
    for (auto* bar : {m_scrollArea->horizontalScrollBar(), m_scrollArea->verticalScrollBar()}) {
        // A widget does not take ownership of its style, so `m_thumbStyle` keeps it and must
        // outlive both bars.
        bar->setStyle(m_thumbStyle.get());
        // Every move of a bar, by the user or by `jumpTo`, passes through here, which keeps the
        // canvas's scroll fractions in step.
        connect(bar, &QScrollBar::valueChanged, this, [this] { m_root.canvasModel.updateScrollPercent(); });
    }
    m_horizontal = std::make_unique<ScrollBarAxis>(*m_scrollArea->horizontalScrollBar());
    m_vertical = std::make_unique<ScrollBarAxis>(*m_scrollArea->verticalScrollBar());
    // The model gets bare pointers to axes this view owns; the destructor takes them back.
    m_root.canvasModel.attachScrollAxes(m_horizontal.get(), m_vertical.get());
    // Wheel events arrive at the viewport, not at this widget, hence a filter and not an override.
    m_scrollArea->viewport()->installEventFilter(this);

    const RxBase* layoutSources[] = {&m_root.imageModel, &m_root.canvasModel, &m_root.canvasModel.imageOverflow,
                                     &m_root.ffiModel.pi(), &m_root.ffiModel.pi().displays};
    for (const RxBase* source : layoutSources) {
        connect(source, &RxBase::changed, this, [this] { relayout(); });
    }
    // The canvas is in both lists: its scale and view style also decide the cursor's size.
    const RxBase* cursorSources[] = {&m_flags.zoomCursor,      &m_flags.cursorOverImage,
                                     &m_flags.keyboardEnabled, &m_flags.remoteCursorMoved,
                                     &m_root.cursorModel,      &m_root.canvasModel,
                                     &m_root.ffiModel.pi(),    &m_root.inputModel.relativeMouseModeEnabled};
    for (const RxBase* source : cursorSources) {
        connect(source, &RxBase::changed, this, [this] { updateLocalCursor(); });
    }
    relayout();
    updateLocalCursor();
}

ImagePaint::~ImagePaint()
{
    // No present may call into the view once it is going.
    unbindSinks();
    // Detaches only its own axes. If another view has attached its axes since, clearing them would
    // leave that view without scrolling.
    if (m_root.canvasModel.horizontalScrollController() == m_horizontal.get()) {
        m_root.canvasModel.attachScrollAxes(nullptr, nullptr);
    }
    // The viewport's events during the area's own teardown must not reach the filter, which asks
    // the half-destroyed area for its viewport; and the bars go before the style they use.
    m_scrollArea->viewport()->removeEventFilter(this);
    // Takes the bars and the picture along. Left to the base class, the area would be deleted only
    // after this object's members, the thumb style among them, were gone.
    delete m_scrollArea;
}

void ImagePaint::relayout()
{
    const auto& canvas = m_root.canvasModel;
    m_layout = chooseLayout(canvas.imageOverflow.get(), canvas.scrollStyle);
    m_scrollArea->setGeometry(rect());
    QSize pictureSize;
    if (m_layout == PictureLayout::scrollBars) {
        const QSizeF content(canvas.getDisplayWidth() * canvas.scale, canvas.getDisplayHeight() * canvas.scale);
        m_cross = crossScrollLayout(canvas.size, content);
        // Rounds up so a last partial pixel is not cut: 1001 px at scale 0.75 is 750.75 and gives
        // 751. An axis that does not scroll takes the canvas's size instead.
        pictureSize = QSize(int(std::ceil(m_cross.horizontalScroll ? content.width() : canvas.size.width())),
                            int(std::ceil(m_cross.verticalScroll ? content.height() : canvas.size.height())));
    } else {
        // Clears both scroll flags and the spacers left from an earlier layout with bars; the
        // lines below then switch both bars off.
        m_cross = {};
        pictureSize = QSize(int(std::max(0.0, canvas.size.width())), int(std::max(0.0, canvas.size.height())));
    }
    // Set before the resize: a smaller picture may make a bar clamp its value, which calls
    // `updateScrollPercent`, and the axes must describe the new layout by then.
    m_horizontal->scrolls = m_cross.horizontalScroll;
    m_vertical->scrolls = m_cross.verticalScroll;
    m_scrollArea->setHorizontalScrollBarPolicy(m_cross.horizontalScroll ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(m_cross.verticalScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Resizes what the area holds, which after `wrapPicture` is the wrapper and not the picture.
    m_scrollArea->widget()->resize(pictureSize);
    m_picture->update();
    // The shown displays may have changed with the layout's sources; when the sinks are the same,
    // this does nothing.
    bindSinks();
}

void ImagePaint::setScrolledWidget(QWidget* widget)
{
    m_scrollArea->setWidget(widget);
    // Around the picture the page's own background shows (black in a remote-desktop window), not
    // the fill the scroll area gives its viewport and widget.
    widget->setAutoFillBackground(false);
}

void ImagePaint::wrapPicture(const std::function<QWidget*(QWidget* picture)>& wrap)
{
    const QSize size = m_picture->size();
    // Takes the old widget out first, because `setWidget` deletes the one it replaces and the
    // picture would go with it.
    m_scrollArea->takeWidget();
    // The caller must place the picture inside the widget it returns and keep it sized there,
    // since later layouts resize only the wrapper. The returned widget becomes the area's.
    QWidget* wrapper = wrap(m_picture);
    setScrolledWidget(wrapper);
    wrapper->resize(size);
}

std::vector<TextureBox> ImagePaint::shownTextureBoxes(QPointF origin) const
{
    const auto& pi = m_root.ffiModel.pi();
    // Empty when the session paints a decoded frame, so `bindSinks` then lets go of any sinks it
    // held.
    if (chooseRenderer(m_root.imageModel.useTextureRender(), pi.currentDisplay) != Renderer::textures) {
        return {};
    }
    return textureBoxes(displayGeometries(pi), pi.currentDisplay, m_root.ffiModel.displaysRect(), origin,
                        m_root.canvasModel.scale, m_root.ffiModel.isPeerLinux(), m_camera);
}

std::shared_ptr<host::TextureSink> ImagePaint::sinkOf(const TextureControl& control) const
{
    auto* registry = control.isGpuTexture ? m_textures.gpu : m_textures.pixelBuffers;
    const auto id = control.textureId.get();
    // No registry or a negative id gives null; 0 is a valid id.
    return registry && id >= 0 ? registry->sinkOf(id) : nullptr;
}

void ImagePaint::bindSinks()
{
    std::vector<std::shared_ptr<host::TextureSink>> shown;
    // The origin does not matter here: only the control indices are used, not the rectangles.
    for (const auto& box : shownTextureBoxes({})) {
        auto& control = m_root.textureModel.ensureControl(box.controlIndex);
        // `insert` reports true once per id object, so the many calls from `relayout` do not pile
        // up connections.
        if (m_watchedIds.insert(&control.textureId).second) {
            // A new id is a new sink to follow and to paint.
            connect(&control.textureId, &RxBase::changed, this, [this] {
                bindSinks();
                m_picture->update();
            });
            // Forgets a destroyed id. Otherwise a new object at the same address would look
            // watched and never be connected.
            connect(&control.textureId, &QObject::destroyed, this, [this](QObject* gone) { m_watchedIds.erase(gone); });
        }
        if (auto sink = sinkOf(control)) {
            shown.push_back(std::move(sink));
        }
    }
    // The same sinks in the same order need no rebinding, which spares a pan or zoom from
    // resetting every callback.
    if (shown == m_boundSinks) {
        return;
    }
    // The old callbacks go before the new ones are set, so a sink no longer shown stops asking for
    // repaints, and one shown before and after ends up with a callback.
    unbindSinks();
    m_boundSinks = std::move(shown);
    for (const auto& sink : m_boundSinks) {
        // From the core's threads; the repaint runs on the view's.
        sink->setOnPresent([this] { queueRepaint(); });
    }
}

void ImagePaint::unbindSinks()
{
    for (const auto& sink : m_boundSinks) {
        sink->setOnPresent(nullptr);
    }
    m_boundSinks.clear();
}

void ImagePaint::queueRepaint()
{
    // Only the first present since the last repaint request queues a call; the rest return here,
    // so a fast stream cannot fill the event queue. The exchange is atomic because presents come
    // from other threads.
    if (m_repaintQueued.exchange(true)) {
        return;
    }
    // Queued calls die with the picture, and the sinks forget this view before it goes.
    QMetaObject::invokeMethod(
        m_picture,
        [this] {
            // Cleared before the update, so a frame presented from now on can queue a repaint of
            // its own.
            m_repaintQueued = false;
            m_picture->update();
        },
        Qt::QueuedConnection);
}

void ImagePaint::updateLocalCursor()
{
    const auto& canvas = m_root.canvasModel;
    const CursorFlags flags{m_flags.cursorOverImage.get(), canvas.cursorEmbedded(),
                            m_root.inputModel.relativeMouseModeEnabled.get(), m_flags.keyboardEnabled.get(),
                            m_flags.remoteCursorMoved.get()};
    const auto choice = chooseLocalCursor(flags, m_camera);
    AppliedCursor applied{choice, nullptr, 1};
    auto& cursors = m_root.cursorModel;
    // The other choices keep null data and scale 1, so a zoom does not make them look changed in
    // the comparison below.
    if (choice == LocalCursor::custom || choice == LocalCursor::disabled) {
        applied.scale = cursorScale(m_flags.zoomCursor.get(), canvas.lastViewStyle.style == "original", canvas.scale);
        // The view's own copies are held by the view, not the pointer.
        auto own = [](std::optional<CursorData>& data) {
            // Shares an empty owner: the pointer leads to the member's data but neither counts nor
            // frees it. It is valid only as long as this view.
            return data ? std::shared_ptr<CursorData>(std::shared_ptr<void>(), &*data) : nullptr;
        };
        if (choice == LocalCursor::disabled) {
            applied.data = own(m_forbiddenCursor);
        } else {
            // The peer's shape comes first; before there is one, the view's default takes its
            // place.
            applied.data = cursors.currentCursorData ? cursors.currentCursorData : own(m_defaultCursor);
        }
    }
    // The canvas notifies on changes that do not touch the cursor too; this saves building and
    // setting the same cursor again.
    if (m_appliedCursor == applied) {
        return;
    }
    m_appliedCursor = applied;
    switch (choice) {
    case LocalCursor::deferred:
        // Falls back to the cursor of the parent widget.
        unsetCursor();
        return;
    case LocalCursor::hidden:
        setCursor(Qt::BlankCursor);
        return;
    case LocalCursor::defaultPointer:
        setCursor(Qt::ArrowCursor);
        return;
    case LocalCursor::custom:
    case LocalCursor::disabled:
        if (auto built =
                buildCursorOfCache(cursors, cursorRegistry(m_root.instance), applied.data.get(), applied.scale)) {
            setCursor(*built);
        } else {
            // If no cursor could be built, the one from the previous choice must not stay.
            unsetCursor();
        }
        return;
    }
}

void ImagePaint::resizeEvent(QResizeEvent*)
{
    // Only the area follows the widget here; the picture's size follows the canvas's, through
    // `relayout`.
    m_scrollArea->setGeometry(rect());
}

bool ImagePaint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scrollArea->viewport() && event->type() == QEvent::Wheel && m_flags.cursorOverImage.get()) {
        if (onWheelOverImage) {
            onWheelOverImage(static_cast<QWheelEvent&>(*event));
        }
        // Swallowed even without a handler, so the wheel does not scroll the area while the
        // pointer is over the image. Elsewhere the event goes on and the area scrolls.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ImagePaint::paintPicture(QPainter& painter) const
{
    const auto& canvas = m_root.canvasModel;
    const auto& pi = m_root.ffiModel.pi();
    const bool textures = chooseRenderer(m_root.imageModel.useTextureRender(), pi.currentDisplay) == Renderer::textures;
    if (m_layout == PictureLayout::scrollBars) {
        // With bars the scroll area moves the picture, so the canvas offset is not applied; the
        // spacers alone shift the content.
        const QPointF spacer(m_cross.leftSpacer, m_cross.topSpacer);
        if (textures) {
            paintTextures(painter, spacer);
        } else {
            paintFrame(painter, spacer);
        }
        return;
    }
    // Written as a negation so that a NaN size also counts as nothing to paint.
    if (!(canvas.size.width() > 0 && canvas.size.height() > 0)) {
        return;
    }
    if (textures) {
        paintTextures(painter, QPointF(canvas.x, canvas.y));
    } else {
        // No origin is passed: without bars `paintFrame` takes the canvas offset from the model
        // itself.
        paintFrame(painter, {});
    }
}

void ImagePaint::paintFrame(QPainter& painter, QPointF spacer) const
{
    const auto& image = m_root.imageModel.image();
    if (!image) {
        return;
    }
    const auto& canvas = m_root.canvasModel;
    if (m_layout == PictureLayout::scrollBars) {
        painter.save();
        // The spacer is in view pixels, while `ImagePainter` multiplies its offsets by the scale:
        // 25 passed as an offset at scale 2 would land at 50.
        painter.translate(spacer);
        ImagePainter(&*image, 0, 0, canvas.scale).paint(painter);
        painter.restore();
        return;
    }
    const auto& pi = m_root.ffiModel.pi();
    const auto placement = offsetFramePlacement(QPointF(canvas.x, canvas.y), canvas.scale, canvas.size,
                                                m_root.ffiModel.isPeerLinux(), firstShownDisplayScale(pi), m_camera);
    if (placement.box.isEmpty()) {
        return;
    }
    painter.save();
    // Keeps a frame larger than its box from spilling over; the surrounding save and restore drop
    // the clip again.
    painter.setClipRect(QRectF(QPointF(), placement.box));
    ImagePainter(&*image, placement.imageOffset.x(), placement.imageOffset.y(), placement.scale).paint(painter);
    painter.restore();
}

void ImagePaint::paintTextures(QPainter& painter, QPointF origin) const
{
    const bool smooth = m_root.canvasModel.lastViewStyle.style != "original";
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    for (const auto& box : shownTextureBoxes(origin)) {
        // A box without a sink yet is left unpainted; when its texture id changes, `bindSinks`
        // runs and the picture is repainted.
        if (const auto sink = sinkOf(m_root.textureModel.ensureControl(box.controlIndex))) {
            // The frame is stretched to the box, whatever its own size, and used only inside the
            // callback.
            sink->paintLatest([&](const QImage& frame) { painter.drawImage(box.rect, frame); });
        }
    }
    painter.restore();
}

} // namespace ui::remote_image
