/*
 * Draws one row of the suggestion list and reports a click on it through the callback given at
 * construction. The row keeps its own copy of the peer, so it does not depend on the list it was
 * made from. Its texts are set once; only the hover state changes afterwards, and each change asks
 * for a repaint.
 */
#include "autocomplete_peer_tile.h"

#include <home_avatars.h>
#include <home_panels.h>
#include <input_formatters.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {
namespace {

// The alias wins if there is one. Otherwise user "ann" on host "pc" gives "ann@pc", a host alone
// gives "pc" without the "@", and with neither the line is empty.
QString secondLine(const Peer& peer)
{
    if (!peer.alias.empty()) {
        return QString::fromStdString(peer.alias);
    }
    if (peer.username.empty() || peer.hostname.empty()) {
        return QString::fromStdString(peer.username + peer.hostname);
    }
    return QString::fromStdString(peer.username + "@" + peer.hostname);
}

} // namespace

AutocompletePeerTile::AutocompletePeerTile(UiInstance& instance, std::function<void(const Peer&)> onSelect, Peer peer,
                                           QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_peer(std::move(peer))
{
    setObjectName("autocompletePeerTile");
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    const auto& scheme = homeScheme(instance);
    m_hover = scheme.surfaceContainerHigh;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(10);
    row->addWidget(new VarnoPlatformAvatar(instance, QString::fromStdString(m_peer.platform), m_peer.online,
                                           scheme.surfaceContainer, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* id = plainTextLabel(formatID(QString::fromStdString(m_peer.id)), 14, 600, scheme.onSurface, this);
    id->setObjectName("autocompletePeerId");
    texts->addWidget(id);
    auto* name = plainTextLabel(secondLine(m_peer), 12, 400, scheme.onSurfaceVariant, this);
    name->setObjectName("autocompletePeerName");
    texts->addWidget(name);
    row->addLayout(texts, 1);
}

// Acts on release and only inside the row, so a user can press, move away and let go without
// choosing.
void AutocompletePeerTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onSelect) {
        // The callback may delete this tile with its list.
        auto onSelect = m_onSelect;
        // Copied for the same reason as the callback: the reference passed on must outlive the
        // tile.
        const Peer peer = m_peer;
        onSelect(peer);
        // Leaves without calling the base class, since the tile may no longer exist at this point.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AutocompletePeerTile::enterEvent(QEnterEvent* event)
{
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
    // When not hovered nothing is painted, and the list's own background shows through.
    if (m_hovered) {
        QPainter(this).fillRect(rect(), m_hover);
    }
}

} // namespace ui
