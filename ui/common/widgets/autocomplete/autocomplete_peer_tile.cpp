/*
 * Draws one suggestion row of the remote-ID field and reports a click on it.
 * autocompleteTileContent turns a peer into ready texts, colours and flags, and
 * paintAutocompletePeerTile draws such a content into a rectangle. The widget joins the two: it
 * builds the content in its constructor, then paints from it, so painting does not read the peer.
 * Only the theme and the hover flag are looked up again at each paint.
 */
#include "autocomplete_peer_tile.h"

#include <ffi.h>
#include <input_formatters.h>
#include <peer_card.h>
#include <shared_assets.h>
#include <tag_painter.h>
#include <text_helpers.h>
#include <theme.h>
#include <translate_options.h>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <map>

namespace ui {

namespace {

constexpr int kAvatarWidth = 42;
constexpr int kIconSize = 30;
constexpr int kRadius = 5;
constexpr int kDotRadius = 4;
constexpr double kTagRadius = 3;
// The two dot colours are written as 0xAARRGGBB: an opaque green for online and an opaque orange
// for offline.
constexpr QRgb kOnline = 0xFF4CAF50;
constexpr QRgb kOffline = 0xFFF5853B;

QFont pixelFont(QFont font, int px, int weight)
{
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The platform's picture at one size, parsed once per size.
const QImage& platformIcon(const QString& platform, int side)
{
    // The images stay for the life of the program, and a std::map does not move its entries, so
    // the returned reference stays valid when others are added. There is no lock: painting has to
    // stay on one thread.
    static std::map<std::pair<QString, int>, QImage> cache;
    auto& image = cache[{platform, side}];
    if (image.isNull()) {
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // An empty platform keeps the transparent image, which is not null and so is cached like
        // the others.
        if (!platform.isEmpty()) {
            QPainter p(&image);
            QSvgRenderer svg(QStringLiteral(":/") + platformImageAsset(platform));
            svg.render(&p, QRectF(0, 0, side, side));
        }
    }
    return image;
}

} // namespace

AutocompleteTileContent autocompleteTileContent(UiInstance& instance, const Peer& peer)
{
    AutocompleteTileContent c;
    const QString id = QString::fromStdString(peer.id);
    // Without an alias the formatted id is the title and there is no suffix. With one, the alias
    // is the title and the unformatted id follows in brackets.
    if (peer.alias.empty()) {
        c.title = formatID(id);
    } else {
        c.title = QString::fromStdString(peer.alias);
        c.idSuffix = "(" + id + ")";
    }
    // The "@" appears only between two parts: "ann" and "pc" give "ann@pc", while "pc" alone stays
    // "pc".
    const bool both = !peer.username.empty() && !peer.hostname.empty();
    c.userLine = QString::fromStdString(peer.username + (both ? "@" : "") + peer.hostname);
    c.platform = QString::fromStdString(peer.platform);
    // Built from the id and the platform, so a change of alias does not alter the colour.
    c.avatarColor = str2color(id + c.platform, 0x7F);
    c.online = peer.online;
    FFI* root = globalFFI(instance);
    for (const auto& tag : frontN(peer.tags)) {
        // Without a global FFI an invalid colour is added, which keeps one entry for each tag that
        // frontN returns. The tooltip below names all the tags.
        c.tagColors.push_back(root ? QColor::fromRgba(root->abModel.getCurrentAbTagColor(tag)) : QColor());
    }
    if (!peer.tags.empty()) {
        QStringList tags;
        for (const auto& tag : peer.tags) {
            tags << QString::fromStdString(tag);
        }
        c.tooltip = QString::fromStdString(translate(instance, "Tags")) + ": " + tags.join(", ");
    }
    return c;
}

void paintAutocompletePeerTile(QPainter& painter, const QRect& rect, const AutocompleteTileContent& content,
                               UiInstance& instance, bool hovered)
{
    const WindowTheme& theme = MyTheme::current(instance);
    const QRect row(rect.left() + AutocompletePeerTile::kMargin, rect.top(),
                    rect.width() - 2 * AutocompletePeerTile::kMargin, AutocompletePeerTile::kRowHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath whole;
    whole.addRoundedRect(row, kRadius, kRadius);
    // One rounded clip shapes both fills, the avatar and the background, which are plain
    // rectangles. It is switched off before the texts are drawn.
    painter.setClipPath(whole);
    const QRect avatar(row.left(), row.top(), kAvatarWidth, row.height());
    painter.fillRect(avatar, content.avatarColor);
    QColor background = theme.palette.color(QPalette::Window);
    if (hovered) {
        background = background.darker(106);
    }
    // QRect::right() is the last pixel inside, hence the + 1: an avatar starting at 10 covers 10
    // to 51, and the background starts at 52.
    painter.fillRect(QRect(avatar.right() + 1, row.top(), row.width() - kAvatarWidth, row.height()), background);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The icon is rendered in device pixels, 60 a side at a ratio of 2, and still takes up 30 in
    // the layout. Setting the ratio affects this copy, not the cached image.
    QImage icon = platformIcon(content.platform, int(kIconSize * ratio));
    icon.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(avatar.center().x() - kIconSize / 2.0 + 0.5, avatar.center().y() - kIconSize / 2.0 + 0.5),
                      icon);
    painter.setClipping(false);

    const QColor text = theme.palette.color(QPalette::WindowText);
    QColor secondary = text;
    secondary.setAlphaF(0.6f);
    const int left = avatar.right() + 1 + 8;
    const int right = row.right() - 8;
    const int line1 = row.top() + 4;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(content.online ? kOnline : kOffline));
    painter.drawEllipse(QPointF(left + kDotRadius, line1 + 10), kDotRadius, kDotRadius);
    const int titleLeft = left + 2 * kDotRadius + 8;
    const QFont titleFont = pixelFont(painter.font(), 14, QFont::Medium);
    const QFont smallFont = pixelFont(painter.font(), 11, QFont::Normal);
    const int suffixWidth =
        content.idSuffix.isEmpty() ? 0 : QFontMetrics(smallFont).horizontalAdvance(content.idSuffix) + 4;
    // Room for the whole suffix is set aside first, so a long alias is shortened before the id is.
    // In a very narrow row the result would be negative, so it stops at 0.
    const int titleRoom = std::max(0, right - titleLeft - suffixWidth);
    const QFontMetrics titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(content.title, Qt::ElideRight, titleRoom);
    painter.setFont(titleFont);
    painter.setPen(text);
    painter.drawText(QRect(titleLeft, line1, titleRoom, 20), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!content.idSuffix.isEmpty()) {
        painter.setFont(smallFont);
        painter.setPen(secondary);
        // Measured from the shortened title, so the suffix sits 4 pixels after the visible text
        // instead of at the right edge.
        const int at = titleLeft + titleMetrics.horizontalAdvance(title) + 4;
        painter.drawText(QRect(at, line1, std::max(0, right - at), 20), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(smallFont).elidedText(content.idSuffix, Qt::ElideRight, std::max(0, right - at)));
    }
    painter.setFont(smallFont);
    painter.setPen(secondary);
    // Starts at left, under the dot, and not under the title.
    painter.drawText(QRect(left, line1 + 20, right - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(smallFont).elidedText(content.userLine, Qt::ElideRight, right - left));
    if (!content.tagColors.empty()) {
        TagPainter(content.tagColors, kTagRadius).paint(painter, QPointF(row.right() + 1 - 10, row.top() + 5));
    }
    painter.restore();
}

AutocompletePeerTile::AutocompletePeerTile(UiInstance& instance, std::function<void()> onSelect, Peer peer,
                                           QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_onSelect(std::move(onSelect))
    , m_peer(std::move(peer))
    , m_content(autocompleteTileContent(instance, m_peer))
{
    setObjectName("autocompletePeerTile");
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Escaped, because a Qt tooltip shows text that looks like markup as rich text.
    setToolTip(m_content.tooltip.toHtmlEscaped());
}

void AutocompletePeerTile::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the tile does not count, so a press can be called off by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onSelect) {
        // The callback may delete this tile with its list.
        auto onSelect = m_onSelect;
        // Calls the local copy and returns without touching a member, since the tile may no longer
        // exist.
        onSelect();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AutocompletePeerTile::enterEvent(QEnterEvent* event)
{
    // The flag only darkens the background, so a repaint is enough.
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AutocompletePeerTile::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void AutocompletePeerTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAutocompletePeerTile(painter, rect(), m_content, m_instance, m_hovered);
}

} // namespace ui
