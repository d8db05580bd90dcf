/*
 * Draws peer cards inside an item view and turns the pointer's events on them into selecting,
 * connecting, a menu or a tooltip. The list model hands over a row's shared peer under kPeerRole;
 * painting, clicks and tooltips read it from the index and then place the card's parts with the
 * same geometry function, so what is drawn and what reacts agree. A press leaves its index and a
 * long-press timer in the delegate's state, and the release or double click after it decides what
 * the gesture was. Painting puts a card together from images cached in that state. A change of the
 * tab model repaints the view, and a change of layout makes it ask for the sizes again.
 */
#include "peer_card_delegate.h"

#include "peer_card.h"
#include "peer_card_menus.h"
#include "tag_painter.h"

#include <ffi.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <shared_assets.h>
#include <theme.h>
#include <translate_options.h>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <QToolTip>

#include <cmath>
#include <map>
#include <tuple>

namespace ui {
namespace {

constexpr int kGridWidth = 220;
constexpr int kGridHeight = 140;
constexpr int kGridClipRadius = 14;
// Radius of the hover border alone; the fills under it are rounded by kGridClipRadius.
constexpr int kGridBorderRadius = 16;
constexpr int kTileWidth = 220;
constexpr int kTileHeight = 42;
constexpr int kListHeight = 45;
// Taken off the view's width for a list card, and added to the fallback width in State::viewWidth
// so that the two cancel out.
constexpr int kListMargin = 12;
constexpr int kTileRadius = 5;
// The pen is centred on its path, so paint insets the border by half of this, 1, to keep the whole
// stroke inside the card.
constexpr int kBorderWidth = 2;
// The strip under the grid's avatar area, which is left with 140 - 40 = 100 of the height.
constexpr int kGridFooter = 40;
constexpr int kMoreRadius = 14;
constexpr int kDotRadius = 3;
constexpr QRgb kSelectedBlue = 0xFF2F628C;
constexpr QRgb kOnline = 0xFF4CAF50;
constexpr QRgb kOffline = 0xFFF5853B;

// Where everything of one card lies, for painting and for the pointer alike.
struct CardGeometry
{
    QRect card;
    QRect avatar;
    QRect icon;
    QRect keyBadge;
    QRect dot;
    QRect title;
    QRect userLine;
    QRect note;
    QRect trailing;
    // The right end of the tag strip's top edge; the strip reaches leftwards from here by its own
    // width.
    QPointF tagAnchor;
    // This default and the three after it are the grid's values; the tile and list branch of
    // geometryOf replaces all four.
    double tagRadius = 4;
    int titlePx = 14;
    int userPx = 12;
    int notePx = 10;
};

// Starts at the cell's top left but takes its size from cardSize, so a larger cell leaves space
// that belongs to no card. QRect::right() and bottom() name the last pixel inside, left + width -
// 1, which is why several sums below carry a + 1.
CardGeometry geometryOf(PeerUiType type, const QRect& cell, int viewWidth)
{
    CardGeometry g;
    g.card = QRect(cell.topLeft(), PeerCardDelegate::cardSize(type, viewWidth));
    const QRect& c = g.card;
    if (type == PeerUiType::grid) {
        g.avatar = QRect(c.left(), c.top(), c.width(), c.height() - kGridFooter);
        // With the card at 0,0 its centre x is 219 / 2 = 109, so the icon runs from 80 to 139 with
        // 80 free pixels on both sides.
        g.icon = QRect(c.center().x() - 29, g.avatar.top() + 6, 60, 60);
        g.keyBadge = QRect(g.icon.left() - 2, g.icon.top() + 2, 12, 12);
        g.userLine = QRect(c.left() + 8, g.icon.bottom() + 3, c.width() - 16, 16);
        g.note = QRect(c.left() + 8, g.userLine.bottom() + 1, c.width() - 16, 13);
        // The footer's middle line: 139 - 20 + 1 = 120 for a card at 0,0. The more-button, the dot
        // and the title are all centred on it.
        const int footer = c.bottom() - kGridFooter / 2 + 1;
        g.trailing = QRect(c.right() - 6 - 2 * kMoreRadius + 1, footer - kMoreRadius, 2 * kMoreRadius, 2 * kMoreRadius);
        g.dot = QRect(c.left() + 10, footer - kDotRadius, 2 * kDotRadius, 2 * kDotRadius);
        // Fills the space between the dot and the trailing control: for a card at 0,0 it starts at
        // 15 + 6 = 21 and is 186 - 15 - 10 = 161 wide, which leaves 4 pixels before the control at
        // 186.
        g.title = QRect(g.dot.right() + 6, footer - 10, g.trailing.left() - g.dot.right() - 10, 20);
        g.tagAnchor = QPointF(c.right() - 6, c.top() + 6);
        g.tagRadius = 4;
        return g;
    }
    // Tile and list share this branch and differ only in height and width, so the positions are
    // derived from h.
    const int h = c.height();
    g.avatar = QRect(c.left(), c.top(), h, h);
    g.icon = QRect(g.avatar.center().x() - 14, g.avatar.center().y() - 14, 30, 30);
    g.keyBadge = QRect(g.avatar.left() + 3, g.avatar.top() + 3, 8, 8);
    g.trailing =
        QRect(c.right() - 4 - 2 * kMoreRadius + 1, c.center().y() - kMoreRadius + 1, 2 * kMoreRadius, 2 * kMoreRadius);
    const int left = g.avatar.right() + 9;
    const int row1 = c.top() + h / 2 - 18;
    g.dot = QRect(left, row1 + 10 - kDotRadius, 2 * kDotRadius, 2 * kDotRadius);
    g.title = QRect(g.dot.right() + 6, row1, g.trailing.left() - g.dot.right() - 10, 20);
    g.userLine = QRect(left, row1 + 20, g.trailing.left() - left - 4, 16);
    // The note's own start depends on the user line's drawn width; see paintNote.
    g.note = g.userLine;
    g.tagAnchor = QPointF(g.trailing.left() - 2, c.top() + 4);
    g.tagRadius = 3;
    g.titlePx = 13;
    g.userPx = 11;
    g.notePx = 11;
    return g;
}

QFont pixelFont(QFont font, int px, int weight = QFont::Normal)
{
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Multiplies the alpha the colour already has, so a translucent colour gets fainter still instead
// of being set to a fixed value.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

// Plain text, elided on one line.
void drawLine(QPainter& painter, const QRect& rect, const QString& text, Qt::Alignment align)
{
    // Measures with the font set on the painter, so the caller must set the font before calling.
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, int(align | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// A tooltip shows the text as typed, never as markup.
QString plainTooltip(const QString& text)
{
    // The surrounding tag makes Qt read the string as rich text, so the text itself must be
    // escaped or a "<" in it would start markup. The pre style keeps line breaks and runs of
    // spaces.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

} // namespace

enum Corner
{
    // One bit per corner, so that several fit in one Corners value.
    TopLeft = 1,
    TopRight = 2,
    BottomLeft = 4,
    BottomRight = 8,
};
// Only the flags type is declared, not its operators: TopLeft | TopRight is a plain int, and
// callers wrap it in Corners() themselves.
Q_DECLARE_FLAGS(Corners, Corner)

struct PeerCardDelegate::State
{
    State(UiInstance& instance, PeerTabIndex tab, QAbstractItemView& view)
        : instance(instance)
        , tab(tab)
        , view(&view)
    {}

    UiInstance& instance;
    PeerTabIndex tab;
    // Goes null by itself when the view is destroyed, so users of it test it first.
    QPointer<QAbstractItemView> view;
    // The global point of the last pointer-down on a more-button, where its menu opens.
    QPoint menuPosition;
    // The card whose more-button took the press. A persistent index follows its row when rows move
    // and turns invalid on a model reset, so a press on a replaced list matches no card.
    QPersistentModelIndex pressedMore;
    // The card whose body took the press; a release counts as a tap only on the same one.
    QPersistentModelIndex pressed;
    TimerHandle longPress;
    // Set when the timer has already selected the peer, so that the release which follows does not
    // select a second time.
    bool longPressed = false;
    std::map<std::pair<QString, int>, QImage> icons;
    // Tag strips by colours, radius and pixel ratio: many peers share their tags.
    std::map<std::tuple<std::vector<QRgb>, int, int>, QImage> tagStrips;
    // Discs of twice the corner radius by colour, radius and pixel ratio, whose quarters round the
    // corners: filled rectangles and four small images cost a fraction of an antialiased path.
    std::map<std::tuple<QRgb, int, int>, QImage> discs;
    // The more-button, plain and hovered.
    std::map<std::tuple<QRgb, QRgb, int>, QImage> moreButtons;
    QMetaObject::Connection tabModelChanged;
    QMetaObject::Connection uiTypeChanged;

    // Null when the instance has no global FFI object; callers check before use.
    PeerTabModel* tabModel() const
    {
        FFI* root = globalFFI(instance);
        return root ? &root->peerTabModel : nullptr;
    }
    PeerUiType uiType() const { return peerCardUiType(instance).get(); }
    // Without a view this gives 220 + 12 = 232, from which cardSize makes a list card 220 wide.
    int viewWidth() const { return view ? view->viewport()->width() : kGridWidth + kListMargin; }

    const QImage& platformIcon(const QString& platform, int px, qreal ratio)
    {
        const int side = int(px * ratio);
        auto& image = icons[{platform, side}];
        if (image.isNull()) {
            image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // An empty asset name leaves the image transparent, and the blank image is cached like
            // any other, so the lookup is not repeated.
            const QString asset = platformImageAsset(platform);
            if (!asset.isEmpty()) {
                QSvgRenderer svg(QStringLiteral(":/") + asset);
                QPainter p(&image);
                svg.render(&p, QRectF(0, 0, side, side));
            }
            // Set only after the drawing, so the SVG is rendered in device pixels over the full
            // side. The other caches set the ratio first and draw in logical units.
            image.setDevicePixelRatio(ratio);
        }
        return image;
    }

    // Returns a reference into the cache. It holds until a later call clears the map, so draw the
    // strip at once and don't keep it.
    const QImage& tagStrip(const std::vector<QColor>& colors, double radius, qreal ratio)
    {
        std::vector<QRgb> key;
        for (const auto& color : colors) {
            key.push_back(color.rgba());
        }
        // Bounds the cache by dropping everything past 512 entries. This has to come before the
        // lookup, or the reference about to be returned would dangle.
        if (tagStrips.size() > 512) {
            tagStrips.clear();
        }
        auto& image = tagStrips[{key, int(radius), int(ratio * 100)}];
        if (image.isNull()) {
            const TagPainter painter(colors, radius);
            const QSize size(int(std::ceil(painter.width())) + 1, int(2 * radius) + 1);
            image = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            // The painter is given the last column of the image as its anchor, and paint later
            // puts that column on tagAnchor.
            painter.paint(p, QPointF(size.width() - 1, 0));
        }
        return image;
    }

    // As with tagStrip, the reference is good only until a later call clears the cache.
    const QImage& disc(const QColor& color, int radius, qreal ratio)
    {
        if (discs.size() > 1024) {
            discs.clear();
        }
        auto& image = discs[{color.rgba(), radius, int(ratio * 100)}];
        if (image.isNull()) {
            image = QImage(QSize(2 * radius, 2 * radius) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(0, 0, 2 * radius, 2 * radius));
        }
        return image;
    }

    // `rect` in `color` with the named corners rounded by `radius`.
    void fillRounded(QPainter& painter, const QRect& rect, const QColor& color, int radius, Corners corners)
    {
        // The rectangle must be at least 2 * radius in both directions, or the bands below get
        // negative sizes. For the grid's avatar, 220 × 100 with radius 14, they are 192 × 14, 220
        // × 72 and 192 × 14, and the four 14 × 14 corners fill the rest.
        const int r = radius;
        const int left = rect.left(), top = rect.top(), w = rect.width(), h = rect.height();
        // Every pixel once: the colour may be translucent.
        painter.fillRect(QRect(left + r, top, w - 2 * r, r), color);
        painter.fillRect(QRect(left, top + r, w, h - 2 * r), color);
        painter.fillRect(QRect(left + r, top + h - r, w - 2 * r, r), color);
        const QImage& image = disc(color, r, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
        const qreal d = image.devicePixelRatio();
        const auto quarter = [&](Corner corner, int x, int y, int sx, int sy) {
            if (corners.testFlag(corner)) {
                // The source rectangle counts the image's own pixels, hence the factor d. With
                // radius 14 at ratio 2 the disc is 56 pixels wide and its top right quarter starts
                // at 28,0.
                painter.drawImage(QRectF(x, y, r, r), image, QRectF(sx * d, sy * d, r * d, r * d));
            } else {
                // A corner that stays square still has to be filled, since the bands leave it out.
                painter.fillRect(QRect(x, y, r, r), color);
            }
        };
        quarter(TopLeft, left, top, 0, 0);
        quarter(TopRight, left + w - r, top, r, 0);
        quarter(BottomLeft, left, top + h - r, 0, r);
        quarter(BottomRight, left + w - r, top + h - r, r, r);
    }

    // Both colours are part of the key, so the plain and the hovered button, and those of another
    // theme, get images of their own.
    const QImage& moreButton(const QColor& fill, const QColor& dots, qreal ratio)
    {
        auto& image = moreButtons[{fill.rgba(), dots.rgba(), int(ratio * 100)}];
        if (image.isNull()) {
            const int side = 2 * kMoreRadius;
            image = QImage(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(QRectF(0, 0, side, side));
            p.setBrush(dots);
            for (int i = -1; i <= 1; ++i) {
                // Three dots one above the other, at y = 9, 14 and 19 of the 28 high image.
                p.drawEllipse(QPointF(kMoreRadius, kMoreRadius + 5.0 * i), 1.8, 1.8);
            }
        }
        return image;
    }
};

void PeerCardListModel::setPeers(PeerList peers)
{
    // The swap must lie between begin and end. The reset invalidates persistent indexes, including
    // the presses the delegate remembers, so a gesture begun on the old list does not act on the
    // new one.
    beginResetModel();
    m_peers = std::move(peers);
    endResetModel();
}

int PeerCardListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_peers.size());
}

QVariant PeerCardListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_peers.size())) {
        return {};
    }
    const auto& peer = m_peers[std::size_t(index.row())];
    if (role == kPeerRole) {
        return QVariant::fromValue(peer);
    }
    if (role == Qt::DisplayRole) {
        // Reads through the pointer without a check, so the list must not hold null peers.
        return QString::fromStdString(peer->id);
    }
    return {};
}

PeerCardDelegate::PeerCardDelegate(UiInstance& instance, PeerTabIndex tab, QAbstractItemView& view)
    : QStyledItemDelegate(&view)
    , m_state(std::make_unique<State>(instance, tab, view))
{
    // Lets the view receive moves with no button held; the hover attribute on the viewport makes
    // it repaint as the pointer enters and leaves.
    view.setMouseTracking(true);
    view.viewport()->setAttribute(Qt::WA_Hover);
    if (PeerTabModel* model = m_state->tabModel()) {
        // The view is the context object, so the connection also ends with the view whose
        // reference the lambda holds.
        m_state->tabModelChanged =
            QObject::connect(model, &RxBase::changed, &view, [&view] { view.viewport()->update(); });
    }
    // The invalid index stands for no single row; views connect to this signal and lay their items
    // out again, asking sizeHint for the new size.
    m_state->uiTypeChanged =
        QObject::connect(&peerCardUiType(instance), &RxBase::changed, this, [this] { Q_EMIT sizeHintChanged({}); });
}

PeerCardDelegate::~PeerCardDelegate()
{
    // The timer's callback holds this delegate's pointer, so it must not fire after this point.
    m_state->longPress.cancel();
    // This connection is bound to the view, not to the delegate, and would otherwise go on after
    // the delegate is replaced.
    QObject::disconnect(m_state->tabModelChanged);
    QObject::disconnect(m_state->uiTypeChanged);
}

QSize PeerCardDelegate::cardSize(PeerUiType type, int viewWidth)
{
    switch (type) {
    case PeerUiType::grid:
        return {kGridWidth, kGridHeight};
    case PeerUiType::tile:
        return {kTileWidth, kTileHeight};
    case PeerUiType::list:
        break;
    }
    // A view 480 wide gives a card 468 wide. The lower limit of 42 keeps the width positive in a
    // very narrow view.
    return {std::max(viewWidth - kListMargin, kTileHeight), kListHeight};
}

QSize PeerCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return cardSize(m_state->uiType(), m_state->viewWidth());
}

void PeerCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto peer = index.data(kPeerRole).value<std::shared_ptr<Peer>>();
    // A row without a peer is left blank.
    if (!peer) {
        return;
    }
    UiInstance& instance = m_state->instance;
    const PeerUiType type = m_state->uiType();
    const bool grid = type == PeerUiType::grid;
    const CardGeometry g = geometryOf(type, option.rect, m_state->viewWidth());
    const PeerCardContent content = peerCardContent(instance, *peer, m_state->tab);
    const WindowTheme& theme = MyTheme::current(instance);
    const QColor background = orElse(theme.scheme.surfaceContainerLow, theme.scheme.surface);
    const QColor text = theme.palette.color(QPalette::WindowText);
    const QFont base = option.font;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (grid) {
        // Starts one pixel below the avatar area's last row, so the two fills meet without
        // overlapping.
        const QRect footer(g.card.left(), g.avatar.bottom() + 1, g.card.width(), g.card.height() - g.avatar.height());
        m_state->fillRounded(*painter, g.avatar, content.avatarColor, kGridClipRadius, Corners(TopLeft | TopRight));
        m_state->fillRounded(*painter, footer, background, kGridClipRadius, Corners(BottomLeft | BottomRight));
    } else {
        const QRect body(g.avatar.right() + 1, g.card.top(), g.card.width() - g.avatar.width(), g.card.height());
        m_state->fillRounded(*painter, g.avatar, content.avatarColor, kTileRadius, Corners(TopLeft | BottomLeft));
        m_state->fillRounded(*painter, body, background, kTileRadius, Corners(TopRight | BottomRight));
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawImage(g.icon.topLeft(),
                       m_state->platformIcon(QString::fromStdString(peer->platform), g.icon.width(), ratio));
    if (content.keyBadge) {
        if (auto font = IconGlyph::font(g.keyBadge.height())) {
            painter->setFont(*font);
            painter->setPen(Qt::white);
            painter->drawText(g.keyBadge, Qt::AlignCenter, IconGlyph::text(icons::kKey));
            // The dot is drawn next and must have no outline, so the badge's pen is taken off
            // again.
            painter->setPen(Qt::NoPen);
        }
    }
    if (!content.tagColors.empty()) {
        const QImage& strip = m_state->tagStrip(content.tagColors, g.tagRadius, ratio);
        // Moves the strip left by its width less 1, so that its last column lands on the anchor:
        // with an anchor at 213, a strip 40 wide starts at 174.
        painter->drawImage(QPointF(g.tagAnchor.x() - strip.deviceIndependentSize().width() + 1, g.tagAnchor.y()),
                           strip);
    }

    // The online dot and the title.
    painter->setBrush(QColor::fromRgba(peer->online ? kOnline : kOffline));
    painter->drawEllipse(g.dot);
    painter->setPen(text);
    painter->setFont(pixelFont(base, g.titlePx, QFont::Medium));
    drawLine(*painter, g.title, content.title, Qt::AlignLeft);

    // The user line and the note.
    if (grid) {
        // In the grid these two lines lie on the avatar colour, hence white; in the other layouts
        // they lie on the theme's background and use its text colour.
        painter->setPen(withAlpha(Qt::white, 0.7));
        painter->setFont(pixelFont(base, g.userPx));
        drawLine(*painter, g.userLine, content.userLine, Qt::AlignHCenter);
        if (!content.note.isEmpty()) {
            painter->setPen(withAlpha(Qt::white, 0.38));
            painter->setFont(pixelFont(base, g.notePx));
            drawLine(*painter, g.note, content.note, Qt::AlignHCenter);
        }
    } else {
        painter->setPen(withAlpha(text, 0.6));
        painter->setFont(pixelFont(base, g.userPx));
        const auto& metrics = painter->fontMetrics();
        // Measured after the font is set, so it matches what is drawn. The limit keeps a long user
        // line within its rectangle, where drawLine elides it.
        const int userWidth = std::min(metrics.horizontalAdvance(content.userLine), g.userLine.width());
        drawLine(*painter, QRect(g.userLine.topLeft(), QSize(userWidth, g.userLine.height())), content.userLine,
                 Qt::AlignLeft);
        if (!content.note.isEmpty()) {
            const int gap = type == PeerUiType::list ? 32 : 4;
            const int start = g.userLine.left() + userWidth + (content.userLine.isEmpty() ? 0 : gap);
            drawLine(*painter, QRect(start, g.userLine.top(), g.userLine.right() - start, g.userLine.height()),
                     content.note, Qt::AlignLeft);
        }
    }

    // The trailing control: the more-button, or the check box in multi-selection mode.
    const PeerTabModel* tabs = m_state->tabModel();
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (tabs && tabs->multiSelectionMode()) {
        // The 28 pixel control shrinks to a 16 pixel box: in the first grid card from 186..214 to
        // 192..208 across.
        const QRectF box = QRectF(g.trailing).adjusted(6, 6, -6, -6);
        const bool selected = tabs->isPeerSelected(peer->id);
        painter->setPen(QPen(selected ? QColor::fromRgba(kSelectedBlue) : withAlpha(text, 0.6), 1.6));
        painter->setBrush(selected ? QBrush(QColor::fromRgba(kSelectedBlue)) : QBrush(Qt::NoBrush));
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
        if (selected) {
            painter->setPen(QPen(Qt::white, 2));
            const QPointF o = box.topLeft();
            painter->drawPolyline(QPolygonF({o + QPointF(4, 8.5), o + QPointF(7, 11.5), o + QPointF(12.5, 5.5)}));
        }
        // Marks the peer selected last, the anchor, while Shift is held.
        if (tabs->shiftDown() && tabs->lastSelectedId() == peer->id) {
            painter->setPen(QPen(QColor::fromRgba(kSelectedBlue), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(box.adjusted(-1.5, -1.5, 1.5, 1.5));
        }
    } else {
        // The option tells only that the pointer is over the card, not where, so the position is
        // read from the cursor at the time of painting.
        const QPoint cursor = option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
        const bool overMore = hovered && g.trailing.contains(cursor);
        const QColor scaffold = theme.palette.color(QPalette::Window);
        painter->drawImage(g.trailing.topLeft(), m_state->moreButton(overMore ? scaffold : background,
                                                                     overMore ? text : withAlpha(text, 0.5), ratio));
    }

    if (hovered) {
        const double radius = grid ? kGridBorderRadius : kTileRadius;
        painter->setPen(QPen(theme.scheme.primary, kBorderWidth));
        painter->setBrush(Qt::NoBrush);
        // Comes after everything else so that no fill covers the border.
        painter->drawRoundedRect(QRectF(g.card).adjusted(1, 1, -1, -1), radius, radius);
    }
    painter->restore();
}

bool PeerCardDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    const auto peer = index.data(kPeerRole).value<std::shared_ptr<Peer>>();
    if (!peer) {
        return false;
    }
    State& s = *m_state;
    const CardGeometry g = geometryOf(s.uiType(), option.rect, s.viewWidth());
    PeerTabModel* tabs = s.tabModel();
    const bool selecting = tabs && tabs->multiSelectionMode();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The cell may be larger than the card; a press beside the card does nothing here.
        if (mouse->button() != Qt::LeftButton || !g.card.contains(mouse->position().toPoint())) {
            return false;
        }
        // In selection mode the check box stands in this place, so a press on it goes on as a
        // press on the body.
        if (!selecting && g.trailing.contains(mouse->position().toPoint())) {
            s.menuPosition = mouse->globalPosition().toPoint();
            s.pressedMore = index;
            return true;
        }
        s.pressed = index;
        s.longPressed = false;
        // Ends a timer left from an earlier press, which would otherwise select that press's peer.
        s.longPress.cancel();
        // The lambda keeps its own shared pointer to the peer, so the record lives until the timer
        // has run, even if the list is replaced meanwhile.
        s.longPress = s.instance.scheduler().singleShot(kLongPressMs, [this, peer] {
            m_state->longPressed = true;
            if (PeerTabModel* model = m_state->tabModel()) {
                model->select(peer);
            }
        });
        // Not taken: the view must see the press for its double click.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        // Checked before the tap, since a press on the more-button sets no body press and starts
        // no timer.
        if (s.pressedMore.isValid()) {
            // Letting go over another card opens no menu, but the release is still taken and
            // selects nothing.
            const bool same = s.pressedMore == index;
            s.pressedMore = QPersistentModelIndex();
            if (same && s.view) {
                auto card = BasePeerCard::make(s.instance, peer, s.tab);
                s.instance.spawn(card->showPeerMenu(*s.view, s.menuPosition), "peer card menu");
            }
            return true;
        }
        s.longPress.cancel();
        // Both must hold: a press on one card released on another is no tap, nor is a hold of 500
        // ms or more, whose timer has already selected the peer.
        const bool tap = s.pressed == index && !s.longPressed;
        s.pressed = QPersistentModelIndex();
        if (tap && tabs) {
            // There is no test for the mode here; the tab model is asked either way, and the
            // gesture tests expect it to select nothing outside the mode.
            tabs->select(peer);
        }
        return tap;
    }
    case QEvent::MouseButtonDblClick: {
        s.longPress.cancel();
        // A double click arrives as press, release, double click, release. Clearing the press
        // keeps the last release from counting as a second tap, which in selection mode would undo
        // the first.
        s.pressed = QPersistentModelIndex();
        if (!selecting) {
            s.instance.spawn(connectInPeerTab(s.instance, peer, s.tab), "peer card connect");
        }
        return true;
    }
    default:
        return false;
    }
}

bool PeerCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    const auto peer = index.data(kPeerRole).value<std::shared_ptr<Peer>>();
    // Help events other than tooltips, and rows without a peer, get the base class's handling.
    if (!peer || !view || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const CardGeometry g = geometryOf(m_state->uiType(), option.rect, m_state->viewWidth());
    const PeerCardContent content = peerCardContent(m_state->instance, *peer, m_state->tab);
    const QPoint at = event->pos();
    // The whole card's text, replaced below when the pointer is over a part with a text of its
    // own.
    QString text = peerCardTooltip(m_state->instance, *peer);
    // Grows the 6 pixel dot to a 14 pixel target that is easier to hit.
    if (g.dot.adjusted(-4, -4, 4, 4).contains(at)) {
        text = QString::fromStdString(translate(m_state->instance, peer->online ? "Online" : "Offline"));
    } else if (g.userLine.contains(at) && !content.userLine.isEmpty()) {
        text = content.userLine;
    } else if (g.note.contains(at) && !content.note.isEmpty() && m_state->uiType() == PeerUiType::grid) {
        // Only in the grid does the note have a rectangle of its own; elsewhere geometryOf gives
        // it the user line's, which does not tell where the note was drawn.
        text = content.note;
    }
    if (text.isEmpty()) {
        // Removes a tooltip still showing from another place when there is nothing to say here.
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), plainTooltip(text), view);
    }
    return true;
}

} // namespace ui
