#include "remote_preview_page.h"

#include <image_painter.h>
#include <input/qt_input_events.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::remote";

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
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    instance.registry().put<FFI>(m_tag, m_ffi);
    m_ffi->canvasModel.attachViewport(this);
    QObject::connect(&m_ffi->imageModel, &RxBase::changed, this, [this] { update(); });
    QObject::connect(&m_ffi->canvasModel, &RxBase::changed, this, [this] { update(); });
    if (auto started = m_ffi->start(peerId, std::move(options)); !started) {
        log::error(kLogTarget, "session of " + peerId + " not started: " + started.error().message);
    }
}

RemotePreviewPage::~RemotePreviewPage()
{
    if (m_instance.registry().find<FFI>(m_tag) == m_ffi) {
        m_instance.registry().remove<FFI>(m_tag);
    }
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
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(translate(m_instance, "Connecting...")));
        return;
    }
    const auto& canvas = m_ffi->canvasModel;
    if (canvas.scale <= 0) {
        return;
    }
    // The painter takes canvas units, view pixels divided by the scale.
    ImagePainter(&*image, canvas.x / canvas.scale, canvas.y / canvas.scale, canvas.scale).paint(painter);
    ++m_paintedFrames;
    setProperty("paintedFrames", m_paintedFrames);
}

void RemotePreviewPage::key(QKeyEvent& event)
{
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
    // An instance that is ending takes no task; its page is going too.
    m_instance.spawn(fitToView(m_ffi), "fit to view");
}

QSizeF RemotePreviewPage::logicalSize() const
{
    return window()->size();
}

double RemotePreviewPage::devicePixelRatio() const
{
    return devicePixelRatioF();
}

void RemotePreviewPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
