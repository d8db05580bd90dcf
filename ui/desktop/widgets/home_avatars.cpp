/*
 * Paints the round avatars of the home page with QPainter, taking the colours from the window's
 * scheme at paint time. The setters store a value and request a repaint, so the picture is worked
 * out from the current fields. The platform widget delegates to a free function that list rows can
 * call with their own painter, which keeps both looking alike.
 */
#include "home_avatars.h"

#include "home_panels.h"

#include <icon_glyph.h>
#include <icon_set.h>

#include <QPainter>
#include <QSvgRenderer>

#include <map>
#include <memory>

namespace ui {

VarnoAccountAvatar::VarnoAccountAvatar(UiInstance& instance, const QString& name, int size, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_name(name)
    , m_size(size)
{
    setFixedSize(size, size);
}

void VarnoAccountAvatar::setName(const QString& name)
{
    m_name = name;
    update();
}

QString VarnoAccountAvatar::initial() const
{
    // A character outside the basic plane takes two UTF-16 units, so a leading high surrogate
    // takes both; cutting after one would leave half a character. Upper-casing can lengthen the
    // result, as "ß" becomes "SS".
    return m_name.isEmpty() ? QString() : m_name.left(m_name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

void VarnoAccountAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = homeScheme(m_instance);
    if (m_name.isEmpty()) {
        // A size of 40 gives a glyph of 30; the product is truncated to a whole number.
        if (auto font = IconGlyph::font(int(m_size * 0.75))) {
            painter.setFont(*font);
            painter.setPen(scheme.onSurfaceVariant);
            painter.drawText(rect(), Qt::AlignCenter, IconGlyph::text(icons::kPerson));
        }
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.primaryContainer);
    painter.drawEllipse(rect());
    QFont font = this->font();
    // Sizes of 32 and more take the small title style, smaller ones the medium label style.
    font.setPixelSize(m_size >= 32 ? 16 : 12);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(scheme.onPrimaryContainer);
    painter.drawText(rect(), Qt::AlignCenter, initial());
}

QColor onlineDotColor(bool dark)
{
    return dark ? QColor::fromRgba(0xFF5CC48C) : QColor::fromRgba(0xFF1E7F4F);
}

VarnoPlatformAvatar::VarnoPlatformAvatar(UiInstance& instance, const QString& platform, bool online, QColor ringColor,
                                         QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_platform(platform)
    , m_online(online)
    , m_ring(std::move(ringColor))
{
    setFixedSize(40, 40);
}

void VarnoPlatformAvatar::setOnline(bool online)
{
    m_online = online;
    update();
}

void VarnoPlatformAvatar::setRingColor(QColor ring)
{
    m_ring = std::move(ring);
    update();
}

QString VarnoPlatformAvatar::pictureAsset() const
{
    return platformPictureAsset(m_platform);
}

QColor VarnoPlatformAvatar::dotColor() const
{
    const auto& scheme = homeScheme(m_instance);
    // Only the online colour depends on the brightness; offline uses the scheme's outline colour
    // in both modes.
    return m_online ? onlineDotColor(scheme.brightness == Brightness::dark) : scheme.outline;
}

void VarnoPlatformAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPlatformAvatar(painter, rect(), m_instance, m_platform, m_online, m_ring);
}

QString platformPictureAsset(const QString& platform)
{
    // The comparisons are exact and case-sensitive, so "windows" or an empty platform falls
    // through to the empty result and gets the generic icon.
    if (platform == QLatin1String("Windows")) {
        return "assets/win.svg";
    }
    if (platform == QLatin1String("Mac OS")) {
        return "assets/mac.svg";
    }
    if (platform == QLatin1String("Linux")) {
        return "assets/linux.svg";
    }
    if (platform == QLatin1String("Android")) {
        return "assets/android.svg";
    }
    return {};
}

void paintPlatformAvatar(QPainter& painter, const QRectF& rect, UiInstance& instance, const QString& platform,
                         bool online, const QColor& ring)
{
    // The painter belongs to the caller and may go on to draw other things, so its pen, brush,
    // font and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = homeScheme(instance);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.secondaryContainer);
    painter.drawEllipse(rect);
    const QString asset = platformPictureAsset(platform);
    if (asset.isEmpty()) {
        if (auto font = IconGlyph::font(20)) {
            painter.setFont(*font);
            painter.setPen(scheme.onSecondaryContainer);
            painter.drawText(rect, Qt::AlignCenter, IconGlyph::text(icons::kDevices));
        }
    } else {
        // Parsed once per picture: list rows paint many avatars per frame (GUI thread only).
        static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
        // The first lookup of an asset inserts a null pointer, which the next lines fill; later
        // calls reuse that renderer for the life of the program.
        auto& svg = renderers[asset];
        if (!svg) {
            svg = std::make_unique<QSvgRenderer>(":/" + asset);
        }
        // The picture is centred for a 40-wide rect: 11 + 18 + 11 = 40. The offsets are fixed, so
        // another size would put it off centre.
        svg->render(&painter, QRectF(rect.topLeft() + QPointF(11, 11), QSizeF(18, 18)));
    }
    // A 12-point dot whose 2-point ring is the background it sits on.
    const QRectF dot(rect.x() + rect.width() - 12, rect.y() + rect.height() - 12, 12, 12);
    painter.setBrush(ring);
    painter.drawEllipse(dot);
    painter.setBrush(online ? onlineDotColor(scheme.brightness == Brightness::dark) : scheme.outline);
    // In a rect at 0,0 the ring spans 28 to 40 on both axes and the inner dot 30 to 38, leaving 8
    // points of status colour.
    painter.drawEllipse(dot.adjusted(2, 2, -2, -2));
    painter.restore();
}

} // namespace ui
