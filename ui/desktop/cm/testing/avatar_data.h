#pragma once

// A small PNG avatar as a data URI, made with Qt's own writer.

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <string>

namespace ui::testing {

inline std::string pngAvatarUri(QColor colour = QColor(0xE0, 0x8A, 0x3C))
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(24, 18), 9, 9);
    painter.drawEllipse(QRect(8, 30, 32, 28));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

} // namespace ui::testing
