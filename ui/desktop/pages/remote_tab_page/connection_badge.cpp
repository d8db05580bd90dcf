/*
 * Builds the picture and the tooltip text of a connection badge from plain values. The asset name
 * chosen from the connection type goes to `svgPixmap`, which renders it through the shared pixmap
 * cache, while the tooltip text is composed raw and has to pass through `plainTextTooltip` before
 * it is shown.
 */
#include "connection_badge.h"

#include <text_helpers.h>

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace ui {

namespace {

constexpr qsizetype kFingerprintLine = 40;

} // namespace

QString fingerprintTooltipText(const QString& fingerprint)
{
    if (fingerprint.isEmpty()) {
        return QStringLiteral("N/A");
    }
    if (fingerprint.size() <= kFingerprintLine) {
        return fingerprint;
    }
    // Index 39 is the 40th character. With a blank there, a text of 50 splits into 39 and 10
    // characters; without one, into 40 and 10.
    const qsizetype last = kFingerprintLine - 1;
    if (fingerprint.at(last) == QLatin1Char(' ')) {
        return fingerprint.left(last) + QLatin1Char('\n') + fingerprint.mid(kFingerprintLine);
    }
    return fingerprint.left(kFingerprintLine) + QLatin1Char('\n') + fingerprint.mid(kFingerprintLine);
}

QString connectionBadgeAsset(const ConnectionType& type)
{
    return QStringLiteral("assets/") + QString::fromStdString(type.secure.get() + type.direct.get()) +
           QStringLiteral(".svg");
}

QString connectionBadgeTooltip(UiInstance& instance, const ConnectionType& type, const QString& fingerprint)
{
    return getConnectionText(instance, type.secure.get() == "secure", type.direct.get().empty(),
                             QString::fromStdString(type.streamType.get())) +
           QLatin1Char('\n') + translatedText(instance, "Fingerprint") + QStringLiteral(":\n") +
           fingerprintTooltipText(fingerprint);
}

QPixmap svgPixmap(const QString& asset, int size, qreal ratio)
{
    // Drawn once per size and ratio: every tab and window shows the same few.
    const QString key = QStringLiteral("varno-svg:%1:%2:%3").arg(asset).arg(size).arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    // Size 18 at ratio 1.5 gives 27 x 27 device pixels.
    pixmap = QPixmap(QSize(size, size) * ratio);
    pixmap.fill(Qt::transparent);
    {
        // The scope ends the painter before the pixmap is changed and cached.
        QPainter painter(&pixmap);
        QSvgRenderer(QStringLiteral(":/") + asset).render(&painter);
    }
    // Set only after the drawing, so that the painter worked in device pixels and the picture
    // fills them all.
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QString plainTextTooltip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace ui
