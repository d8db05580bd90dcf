#include "texture_view.h"

#include <QMetaObject>
#include <QPainter>

namespace host {

TextureView::TextureView(std::shared_ptr<TextureSink> sink, QWidget* parent)
    : QWidget(parent)
    , m_sink(std::move(sink))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Presents come from core threads; the repaint is queued to the view's thread. The destructor
    // clears the callback before the view is gone, and queued calls die with their receiver.
    m_sink->setOnPresent([this] {
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
    });
}

TextureView::~TextureView()
{
    m_sink->setOnPresent(nullptr);
}

void TextureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool painted = m_sink->paintLatest([&](const QImage& frame) { painter.drawImage(rect(), frame); });
    if (!painted) {
        painter.fillRect(rect(), Qt::black);
    }
}

} // namespace host
