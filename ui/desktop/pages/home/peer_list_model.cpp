/*
 * Keeps a list of peers beside a list of online flags and shows them as painted rows. setPeers and
 * applyOnline feed the model, and their signals make the view read data() again. The painted row
 * and the live tile both take their content from peerTileOptions, so they show the same thing. A
 * left click goes through mouseReleaseEvent to openTile, which puts a real tile over the row and
 * opens its menu. m_peers and m_online share one row index and must keep equal lengths.
 */
#include "peer_list_model.h"

#include "home_helpers.h"

#include <home_panels.h>

#include <QMouseEvent>
#include <QPainter>

namespace ui {

void PeerListModel::setPeers(std::vector<Peer> peers)
{
    // The size test has to come first: this form of std::equal reads as many elements from m_peers
    // as peers has. Order counts, so ids {1, 2} followed by {2, 1} take the reset path.
    const bool sameRows =
        peers.size() == m_peers.size() && std::equal(peers.begin(), peers.end(), m_peers.begin(),
                                                     [](const Peer& a, const Peer& b) { return a.id == b.id; });
    if (sameRows) {
        if (peers != m_peers) {
            m_peers = std::move(peers);
            // At least one row exists here, since two empty lists compare equal and skip the
            // signal. m_online is left alone because each flag still belongs to the same id.
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        }
        return;
    }
    beginResetModel();
    m_peers = std::move(peers);
    // Flags restart at false until the next applyOnline, and are resized before endResetModel
    // because views may read data() as soon as it signals.
    m_online.assign(m_peers.size(), false);
    endResetModel();
}

void PeerListModel::applyOnline(const std::map<std::string, bool>& onlines)
{
    bool changed = false;
    for (std::size_t i = 0; i < m_peers.size(); ++i) {
        auto it = onlines.find(m_peers[i].id);
        const bool online = it != onlines.end() && it->second;
        changed = changed || m_online[i] != online;
        m_online[i] = online;
    }
    if (changed) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {OnlineRole});
    }
}

int PeerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_peers.size());
}

QVariant PeerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Peer& peer = m_peers[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return peerName(peer);
    case SubtitleRole:
        return peerSubtitle(peer);
    case PlatformRole:
        return QString::fromStdString(peer.platform);
    case OnlineRole:
        return bool(m_online[std::size_t(index.row())]);
    case IdRole:
        return QString::fromStdString(peer.id);
    default:
        return {};
    }
}

PeerTileOptions peerTileOptions(const PeerListModel& model, int row, const PeerTileActions& actions)
{
    const auto index = model.index(row);
    PeerTileOptions options;
    options.title = index.data(Qt::DisplayRole).toString();
    options.subtitle = index.data(PeerListModel::SubtitleRole).toString();
    options.platform = index.data(PeerListModel::PlatformRole).toString();
    options.online = index.data(PeerListModel::OnlineRole).toBool();
    options.radius = varnoSegmentRadius(row, model.rowCount());
    options.primaryLabel = actions.connectLabel;
    options.secondaryLabel = actions.renameLabel;
    // A copy, captured by both lambdas, because a later setPeers can replace the model's vector
    // while the tile is still open. The row is not range-checked here, so callers must pass a
    // valid one.
    const Peer peer = model.peers()[std::size_t(row)];
    options.primaryAction = [connect = actions.connect, peer] {
        if (connect) {
            connect(peer);
        }
    };
    options.secondaryAction = [rename = actions.rename, peer] {
        if (rename) {
            rename(peer);
        }
    };
    return options;
}

PeerTileDelegate::PeerTileDelegate(UiInstance& instance, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_instance(instance)
{}

void PeerTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast needs the view's model to be a PeerListModel itself; a proxy model in between would
    // break it.
    const auto* model = static_cast<const PeerListModel*>(index.model());
    const PeerTileOptions tile = peerTileOptions(*model, index.row(), {});
    const QRect rect = option.rect.adjusted(0, 0, 0, -kGap);
    painter->save();
    paintPeerTile(*painter, rect, m_instance, tile, layoutFor(rect.size(), !tile.subtitle.isEmpty()));
    painter->restore();
}

const PeerTileLayout& PeerTileDelegate::layoutFor(QSize size, bool withSubtitle) const
{
    // One slot for each kind, so rows with and without a subtitle in the same list don't displace
    // each other's layout. The returned reference holds until a call with another size refills
    // that slot.
    auto& layout = m_layouts[withSubtitle ? 1 : 0];
    if (!layout || layout->size != size) {
        layout = peerTileLayout(m_instance, size, withSubtitle);
    }
    return *layout;
}

QSize PeerTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), kTileHeight + kGap};
}

PeerListView::PeerListView(UiInstance& instance, PeerListModel* model, PeerTileActions actions, QWidget* parent)
    : QListView(parent)
    , m_instance(instance)
    , m_model(model)
    , m_actions(std::move(actions))
{
    setModel(model);
    setItemDelegate(new PeerTileDelegate(instance, this));
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet("QListView { background: transparent; }");
}

VarnoPeerTile* PeerListView::openTile(int row, QPointF position)
{
    delete m_tile;
    if (row < 0 || row >= m_model->rowCount()) {
        return nullptr;
    }
    // A live tile over the painted row carries the menu and its tint while the menu is open.
    auto* tile = new VarnoPeerTile(m_instance, peerTileOptions(*m_model, row, m_actions), viewport());
    const QRect rect = visualRect(m_model->index(row)).adjusted(0, 0, 0, -PeerTileDelegate::kGap);
    tile->setGeometry(rect);
    tile->show();
    // Deletion is deferred because the menu is still emitting this signal. m_tile is a QPointer
    // and turns null by itself once the tile is gone.
    connect(tile->menu(), &QMenu::aboutToHide, tile, [tile] { tile->deleteLater(); });
    // From viewport to tile coordinates: a click at y 140 on a row whose top is at 132 becomes y
    // 8.
    tile->storeTapPosition(position - rect.topLeft());
    tile->tap();
    m_tile = tile;
    return tile;
}

void PeerListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const auto index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            openTile(index.row(), event->position());
        }
    }
    QListView::mouseReleaseEvent(event);
}

} // namespace ui
