/*
 * Builds the tile of a peer as a widget, and can paint the same look without one for list rows.
 * For the second way peerTileLayout lays out a real tile once and records where its parts are and
 * how its texts look; paintPeerTile then draws from that record at a row's place. In the widget a
 * left release stores its position and calls tap, which opens or closes the menu. The background
 * depends on whether the menu is visible, so the menu's signals trigger the repaint and the
 * avatar's new ring colour.
 */
#include "peer_tile.h"

#include "home_avatars.h"

#include <icon_glyph.h>
#include <icon_set.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {
namespace {

// Draws one character of the icon font, centred on a transparent 20 by 20 pixmap. Without the font
// the pixmap stays transparent, so the menu entry has a blank icon and keeps its text.
QIcon glyphIcon(char32_t icon, const QColor& color)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    if (auto font = IconGlyph::font(18)) {
        QPainter painter(&pixmap);
        painter.setFont(*font);
        painter.setPen(color);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, IconGlyph::text(icon));
    }
    return QIcon(pixmap);
}

} // namespace

VarnoPeerTile::VarnoPeerTile(UiInstance& instance, PeerTileOptions options, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_options(std::move(options))
{
    setObjectName("varnoPeerTile");
    setMinimumHeight(64);
    setCursor(Qt::PointingHandCursor);
    const auto& scheme = homeScheme(instance);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);
    // `m_options` is read here because the parameter has been moved from. The menu does not exist
    // yet, so background() takes menuOpen() as false and gives the plain item colour.
    m_avatar = new VarnoPlatformAvatar(instance, m_options.platform, m_options.online, background(), this);
    layout->addWidget(m_avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ElidedLabel(m_options.title, this);
    title->setObjectName("tileTitle");
    QFont titleFont = title->font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    texts->addWidget(title);
    if (!m_options.subtitle.isEmpty()) {
        auto* subtitle = new ElidedLabel(m_options.subtitle, this);
        subtitle->setObjectName("tileSubtitle");
        QFont font = subtitle->font();
        font.setPixelSize(12);
        // Qt 6.4 sets no OpenType features: the digits are Inter's own, not tabular.
        subtitle->setFont(font);
        QPalette palette = subtitle->palette();
        palette.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
        subtitle->setPalette(palette);
        texts->addWidget(subtitle);
    }
    layout->addLayout(texts, 1);

    m_menu = new QMenu(this);
    m_menu->setObjectName("peerTileMenu");
    m_menu->setMinimumWidth(kMenuMinWidth);
    auto* primary = m_menu->addAction(glyphIcon(icons::kLink, scheme.onSurface), m_options.primaryLabel);
    auto* secondary = m_menu->addAction(glyphIcon(icons::kEdit, scheme.onSurface), m_options.secondaryLabel);
    // The callbacks are looked up in `m_options` when the entry is triggered; an empty one is
    // skipped, as calling an empty std::function would throw.
    connect(primary, &QAction::triggered, this, [this] {
        if (m_options.primaryAction) {
            m_options.primaryAction();
        }
    });
    connect(secondary, &QAction::triggered, this, [this] {
        if (m_options.secondaryAction) {
            m_options.secondaryAction();
        }
    });
    // The tint follows the menu.
    auto refresh = [this] {
        m_avatar->setRingColor(background());
        update();
    };
    connect(m_menu, &QMenu::aboutToShow, this, refresh);
    connect(m_menu, &QMenu::aboutToHide, this, [this, refresh] {
        // The menu is still visible while it announces its hiding.
        QMetaObject::invokeMethod(this, refresh, Qt::QueuedConnection);
    });
}

VarnoPeerTile::~VarnoPeerTile() = default;

PeerTileLayout peerTileLayout(UiInstance& instance, QSize size, bool withSubtitle)
{
    // A tile laid out once at this size: the rows then follow its layout exactly.
    PeerTileOptions sample;
    sample.title = QStringLiteral("x");
    // The constructor makes a subtitle label just for a non-empty text, so the placeholder is what
    // gives the sample its second line.
    sample.subtitle = withSubtitle ? QStringLiteral("x") : QString();
    VarnoPeerTile tile(instance, std::move(sample));
    tile.resize(size);
    // The sample is never shown, so the layout has to be run by hand. It comes after resize(), or
    // the rectangles would belong to another size.
    tile.layout()->activate();
    PeerTileLayout layout;
    layout.size = size;
    layout.avatar = tile.findChild<VarnoPlatformAvatar*>()->geometry();
    auto* title = tile.findChild<ElidedLabel*>("tileTitle");
    layout.title = title->geometry();
    layout.titleFont = title->font();
    layout.titleColor = title->palette().color(QPalette::WindowText);
    // Without a subtitle its rectangle stays null and its colour invalid.
    if (auto* subtitle = tile.findChild<ElidedLabel*>("tileSubtitle")) {
        layout.subtitle = subtitle->geometry();
        layout.subtitleFont = subtitle->font();
        layout.subtitleColor = subtitle->palette().color(QPalette::WindowText);
    }
    return layout;
}

// `layout` should come from peerTileLayout for this rectangle's size, with `withSubtitle` matching
// whether the options have a subtitle; otherwise the title sits at the wrong height or the
// subtitle has no room.
void paintPeerTile(QPainter& painter, const QRect& rect, UiInstance& instance, const PeerTileOptions& options,
                   const PeerTileLayout& layout)
{
    const QColor background = varnoItemColor(homeScheme(instance));
    fillRounded(painter, rect, options.radius, background);
    // The recorded rectangles count from the tile's own corner. For a row at (0, 128), a part
    // recorded at (12, 8) is painted at (12, 136).
    const QPoint origin = rect.topLeft();
    paintPlatformAvatar(painter, layout.avatar.translated(origin), instance, options.platform, options.online,
                        background);
    // As the tile's labels draw: plain text, elided at the right, centred in the label's height.
    auto text = [&](const QString& full, const QRect& place, const QFont& font, const QColor& color) {
        painter.setFont(font);
        painter.setPen(color);
        const QString shown = QFontMetrics(font).elidedText(full, Qt::ElideRight, place.width());
        painter.drawText(place.translated(origin), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    };
    text(options.title, layout.title, layout.titleFont, layout.titleColor);
    if (!options.subtitle.isEmpty()) {
        text(options.subtitle, layout.subtitle, layout.subtitleFont, layout.subtitleColor);
    }
}

bool VarnoPeerTile::menuOpen() const
{
    return m_menu && m_menu->isVisible();
}

void VarnoPeerTile::storeTapPosition(QPointF position)
{
    m_tapPosition = position;
}

void VarnoPeerTile::tap()
{
    // Takes the stored position and clears it in one step, before the branch, so a tap that closes
    // the menu uses it up too and the next tap cannot open at an old place.
    const auto position = std::exchange(m_tapPosition, std::nullopt);
    if (menuOpen()) {
        m_menu->close();
        return;
    }
    // With no stored position the menu opens at the centre: (150, 32) for a tile of 300 by 64.
    const QPointF local = position.value_or(QPointF(width() / 2.0, height() / 2.0));
    // popup() returns at once, where exec() would hold the caller until the menu closed. It
    // expects screen coordinates, hence the mapping.
    m_menu->popup(mapToGlobal(local.toPoint()));
}

QColor VarnoPeerTile::background() const
{
    const auto& scheme = homeScheme(m_instance);
    const QColor base = varnoItemColor(scheme);
    return menuOpen() ? lerpColor(base, scheme.primary, 0.10) : base;
}

void VarnoPeerTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    fillRounded(painter, rect(), m_options.radius, background());
}

void VarnoPeerTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that got the press, even when the pointer has left it.
    // Checking the position lets a user drag off the tile to cancel.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    storeTapPosition(event->position());
    tap();
}

} // namespace ui
