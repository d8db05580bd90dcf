/*
 * Connects one session root to a widget: model changes come in as signals and lead to a repaint or
 * to syncTextures, while input events go out to the input model. A frame reaches the screen in one
 * of two ways, painted here from the image model or by child texture views that syncTextures keeps
 * in step with the displays, and both ways raise the same frame count. The root is shared with the
 * tasks spawned here, so it can outlive the page, and the destructor therefore detaches the page
 * from it before queueing the close.
 */
#include "remote_preview_page.h"

#include <cursor_paint.h>
#include <image_painter.h>
#include <input/qt_input_events.h>
#include <translate_options.h>
#include <ui_log.h>

#include <host_services.h>
#include <texture_registry.h>
#include <texture_view.h>

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::remote";

// Takes the pointer by value so that the coroutine itself holds the root while it is suspended; a
// reference could dangle once the page is gone.
Task<void> closeSession(std::shared_ptr<FFI> root)
{
    co_await root->close();
}

Task<void> fitToView(std::shared_ptr<FFI> root)
{
    co_await root->canvasModel.updateViewStyle();
}

} // namespace

RemotePreviewPage::RemotePreviewPage(UiInstance& instance, const std::string& peerId, SessionStart options,
                                     QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_ffi(FFI::create(instance))
    , m_tag(sessionRootTag(helpers::ConnType::RemoteDesktop, peerId))
{
    setObjectName("remotePreview");
    setProperty("paintedFrames", 0);
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a button is down, and the hover branch of
    // mouseMoveEvent would not run.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    instance.registry().put<FFI>(m_tag, m_ffi);
    m_ffi->canvasModel.attachViewport(this);
    QObject::connect(&m_ffi->imageModel, &RxBase::changed, this, [this] { update(); });
    QObject::connect(&m_ffi->canvasModel, &RxBase::changed, this, [this] {
        update();
        syncTextures();
    });
    QObject::connect(&m_ffi->imageModel, &RxBase::changed, this, [this] { syncTextures(); });
    QObject::connect(&m_ffi->ffiModel.pi(), &RxBase::changed, this, [this] { syncTextures(); });
    QObject::connect(&m_ffi->ffiModel.pi().displays, &RxBase::changed, this, [this] { syncTextures(); });
    QObject::connect(&m_ffi->cursorModel, &RxBase::changed, this, [this] { placeCursor(); });
    // Made before the session starts, because placeCursor and resizeEvent use it without a null
    // check.
    m_cursor = new remote_image::CursorPaint(*m_ffi, m_zoomCursor, this);
    m_cursor->setObjectName("remoteCursor");
    m_cursor->hide();
    // Starts last, when the signals are connected and the viewport attached, so changes made
    // during the start are seen. A failure is only logged; the page stays up without a frame.
    if (auto started = m_ffi->start(peerId, std::move(options)); !started) {
        log::error(kLogTarget, "session of " + peerId + " not started: " + started.error().message);
    }
}

RemotePreviewPage::~RemotePreviewPage()
{
    // Removes the entry only while it is still this page's root; another root put under the same
    // tag stays registered.
    if (m_instance.registry().find<FFI>(m_tag) == m_ffi) {
        m_instance.registry().remove<FFI>(m_tag);
    }
    // The root may live on in the close task, so it must not keep a pointer to this page as its
    // viewport.
    m_ffi->canvasModel.attachViewport(nullptr);
    m_ffi->imageModel.disposeImage();
    // The task keeps the root until it closed; an instance that is ending takes no task, and its
    // core session ends with the core.
    m_instance.spawn(closeSession(m_ffi), "close session");
}

void RemotePreviewPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const auto& image = m_ffi->imageModel.image();
    if (!image || image->isNull() || width() <= 0 || height() <= 0) {
        // The texture views show the frames.
        if (!m_textureViews.empty()) {
            // The background is already filled around the views, and their paints are counted in
            // eventFilter, not here.
            return;
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(translate(m_instance, "Connecting...")));
        return;
    }
    const auto& canvas = m_ffi->canvasModel;
    // The offsets below are divided by the scale, so zero must not get through. Only the
    // background shows then, and no frame is counted.
    if (canvas.scale <= 0) {
        return;
    }
    // The painter takes canvas units, view pixels divided by the scale.
    ImagePainter(&*image, canvas.x / canvas.scale, canvas.y / canvas.scale, canvas.scale).paint(painter);
    countPaintedFrame();
}

void RemotePreviewPage::countPaintedFrame()
{
    ++m_paintedFrames;
    setProperty("paintedFrames", m_paintedFrames);
}

// The texture views' paints count as the page's frames.
bool RemotePreviewPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        countPaintedFrame();
    }
    // The base class returns false, so the view still receives its paint event after it was
    // counted. Two views painting once each add two.
    return QWidget::eventFilter(watched, event);
}

// Safe to call repeatedly: it works out which displays should have a view, drops the other views,
// then creates, rebinds or moves the remaining ones.
void RemotePreviewPage::syncTextures()
{
    auto& textures = m_ffi->textureModel;
    const auto& pi = m_ffi->ffiModel.pi();
    // While the display list is empty nothing is recorded, so the texture model is still told once
    // the displays arrive.
    if (m_textureDisplay != pi.currentDisplay && !pi.displays.empty()) {
        m_textureDisplay = pi.currentDisplay;
        textures.updateCurrentDisplay(pi.currentDisplay);
    }
    const bool allDisplays = pi.currentDisplay == -1;
    std::set<int> shown;
    if (m_ffi->imageModel.useTextureRender() || allDisplays) {
        const int count = int(pi.displays.size());
        // A current display of 1 gives the range 1 to 1, and -1 with two displays gives 0 to 1.
        // The check inside skips an index the list no longer has, such as 1 after that display was
        // unplugged, and displays without a control.
        for (int i = allDisplays ? 0 : pi.currentDisplay; i < (allDisplays ? count : pi.currentDisplay + 1); ++i) {
            if (i >= 0 && i < count && textures.hasControl(i)) {
                shown.insert(i);
            }
        }
    }
    for (auto it = m_textureViews.begin(); it != m_textureViews.end();) {
        if (shown.contains(it->first)) {
            ++it;
            continue;
        }
        delete it->second.view;
        it = m_textureViews.erase(it);
    }
    const auto rect = m_ffi->ffiModel.displaysRect();
    const auto& canvas = m_ffi->canvasModel;
    auto& host = m_instance.host();
    for (const int display : shown) {
        auto& control = textures.ensureControl(display);
        // This method runs on many signals, so each texture id is connected once; otherwise every
        // run would add another connection.
        if (!m_watchedControls.contains(&control.textureId)) {
            m_watchedControls.insert(&control.textureId);
            QObject::connect(&control.textureId, &RxBase::changed, m_controlWatch.get(), [this] { syncTextures(); });
            // Forgets the address when the object dies, so that a new one allocated at the same
            // place gets connected too.
            QObject::connect(&control.textureId, &QObject::destroyed, m_controlWatch.get(),
                             [this](QObject* gone) { m_watchedControls.erase(gone); });
        }
        // Creates the entry if there is none, so an entry can exist without a view until its
        // texture is available.
        auto& bound = m_textureViews[display];
        const std::int64_t id = control.textureId.get();
        // A view stays bound to the sink it was made with, so a changed id or texture kind needs a
        // new view.
        if (bound.view && (bound.textureId != id || bound.gpu != control.isGpuTexture)) {
            delete bound.view;
            bound.view = nullptr;
        }
        if (!bound.view && id >= 0) {
            auto& registry = control.isGpuTexture ? host.gpuTextures() : host.pixelBufferTextures();
            if (auto sink = registry.sinkOf(id)) {
                bound = {id, control.isGpuTexture, new host::TextureView(std::move(sink), this)};
                // Mouse events pass through to the page, which hands them to the session.
                bound.view->setAttribute(Qt::WA_TransparentForMouseEvents);
                bound.view->installEventFilter(this);
                // A child added to a parent that is already visible stays hidden until it is
                // shown.
                bound.view->show();
            }
        }
        const auto& d = pi.displays[std::size_t(display)];
        if (bound.view && rect && canvas.scale > 0) {
            // Display positions are taken relative to the corner of the displays' common
            // rectangle, then scaled and shifted. A display 1280 to the right of that corner, at
            // scale 0.5 with canvas.x 10, starts at 10 + 640 = 650.
            const double s = canvas.scale;
            bound.view->setGeometry(QRectF(canvas.x + (d.x - rect->left()) * s, canvas.y + (d.y - rect->top()) * s,
                                           d.width * s, d.height * s)
                                        .toRect());
        }
    }
    // Views created above are stacked on top of their siblings, so the cursor has to be raised
    // again.
    placeCursor();
}

void RemotePreviewPage::placeCursor()
{
    // Over everything, once the peer sent its cursor.
    const auto& image = m_ffi->cursorModel.image;
    m_cursor->setGeometry(rect());
    m_cursor->setVisible(image && !image->isNull());
    m_cursor->raise();
}

void RemotePreviewPage::key(QKeyEvent& event)
{
    // A key that cannot be converted is not sent, yet it is still accepted, so Qt does not pass it
    // on to the parent widget.
    if (auto converted = KeyEventFromQt(event)) {
        m_ffi->inputModel.handleKeyEvent(*converted);
    }
    // Every key of the remote view is the peer's.
    event.accept();
}

void RemotePreviewPage::keyPressEvent(QKeyEvent* event)
{
    key(*event);
}

void RemotePreviewPage::keyReleaseEvent(QKeyEvent* event)
{
    key(*event);
}

void RemotePreviewPage::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    m_ffi->inputModel.onPointDownImage(PointerEventFromQt(*event));
}

void RemotePreviewPage::mouseReleaseEvent(QMouseEvent* event)
{
    m_ffi->inputModel.onPointUpImage(PointerEventFromQt(*event));
}

void RemotePreviewPage::mouseMoveEvent(QMouseEvent* event)
{
    const PointerEvent pointer = PointerEventFromQt(*event);
    if (pointer.buttons == 0) {
        m_ffi->inputModel.onPointHoverImage(pointer);
    } else {
        m_ffi->inputModel.onPointMoveImage(pointer);
    }
}

void RemotePreviewPage::enterEvent(QEnterEvent*)
{
    m_ffi->inputModel.enterOrLeave(true);
}

void RemotePreviewPage::leaveEvent(QEvent*)
{
    m_ffi->inputModel.enterOrLeave(false);
}

void RemotePreviewPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cursor->setGeometry(rect());
    // An instance that is ending takes no task; its page is going too.
    m_instance.spawn(fitToView(m_ffi), "fit to view");
}

QSizeF RemotePreviewPage::logicalSize() const
{
    // This is the top-level window's size, not the page's: 1280 × 736 where the page itself is
    // 1278 × 706.
    return window()->size();
}

double RemotePreviewPage::devicePixelRatio() const
{
    return devicePixelRatioF();
}

void RemotePreviewPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The "Connecting..." text is translated while painting, so a repaint is enough to change
        // its language.
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
