#include "home_avatars.h"

#include "home_panels.h"

#include <icon_glyph.h>
#include <icon_set.h>

#include <QPainter>
#include <QSvgRenderer>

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
    return m_name.isEmpty() ? QString() : m_name.left(m_name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

void VarnoAccountAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = homeScheme(m_instance);
    if (m_name.isEmpty()) {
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
    if (m_platform == QLatin1String("Windows")) {
        return "assets/win.svg";
    }
    if (m_platform == QLatin1String("Mac OS")) {
        return "assets/mac.svg";
    }
    if (m_platform == QLatin1String("Linux")) {
        return "assets/linux.svg";
    }
    if (m_platform == QLatin1String("Android")) {
        return "assets/android.svg";
    }
    return {};
}

QColor VarnoPlatformAvatar::dotColor() const
{
    const auto& scheme = homeScheme(m_instance);
    return m_online ? onlineDotColor(scheme.brightness == Brightness::dark) : scheme.outline;
}

void VarnoPlatformAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& scheme = homeScheme(m_instance);
    painter.setPen(Qt::NoPen);
    painter.setBrush(scheme.secondaryContainer);
    painter.drawEllipse(rect());
    const QString asset = pictureAsset();
    if (asset.isEmpty()) {
        if (auto font = IconGlyph::font(20)) {
            painter.setFont(*font);
            painter.setPen(scheme.onSecondaryContainer);
            painter.drawText(rect(), Qt::AlignCenter, IconGlyph::text(icons::kDevices));
        }
    } else {
        QSvgRenderer svg(":/" + asset);
        svg.render(&painter, QRectF(11, 11, 18, 18));
    }
    // A 12-point dot whose 2-point ring is the background it sits on.
    const QRectF dot(width() - 12, height() - 12, 12, 12);
    painter.setBrush(m_ring);
    painter.drawEllipse(dot);
    painter.setBrush(dotColor());
    painter.drawEllipse(dot.adjusted(2, 2, -2, -2));
}

} // namespace ui
