#pragma once

// The recent peers and the account's devices as list models for `QListView`s, drawn by
// `VarnoPeerTile` as their delegate. A load updates the rows in place, so the list keeps its
// scroll position and the page keeps its widgets.

#include <peer.h>
#include <peer_tile.h>
#include <ui_instance.h>

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class PeerListModel : public QAbstractListModel
{
public:
    enum Role
    {
        SubtitleRole = Qt::UserRole + 1,
        PlatformRole,
        OnlineRole,
        IdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    // Same ids in the same order: the rows change in place; otherwise the model resets.
    void setPeers(std::vector<Peer> peers);
    // Each row's online flag from `onlines`, false for an id it has none of.
    void applyOnline(const std::map<std::string, bool>& onlines);

    const std::vector<Peer>& peers() const { return m_peers; }
    bool online(int row) const { return m_online.at(std::size_t(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Peer> m_peers;
    std::vector<bool> m_online;
};

// The tile options of a row; the actions are the list's.
struct PeerTileActions
{
    std::function<void(const Peer&)> connect;
    std::function<void(const Peer&)> rename;
    QString connectLabel, renameLabel;
};

// Paints each row as the peer tile would, with the segmented list's corners and 2 px gaps, without
// a widget per row: a scroll paints many rows.
class PeerTileDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kTileHeight = 64, kGap = 2;

    PeerTileDelegate(UiInstance& instance, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const PeerTileLayout& layoutFor(QSize size, bool withSubtitle) const;

    UiInstance& m_instance;
    // The tile's layout at the rows' size, with and without a subtitle: made again on a resize.
    mutable std::optional<PeerTileLayout> m_layouts[2];
};

// The tile of row `row` with its actions (for the click menu and for tests).
PeerTileOptions peerTileOptions(const PeerListModel& model, int row, const PeerTileActions& actions);

// A list of peer tiles: a click opens the tile's menu over the row.
class PeerListView : public QListView
{
public:
    PeerListView(UiInstance& instance, PeerListModel* model, PeerTileActions actions, QWidget* parent = nullptr);

    // The tile a click on `row` shows with its menu open, at `position` in the viewport.
    VarnoPeerTile* openTile(int row, QPointF position);
    VarnoPeerTile* shownTile() const { return m_tile; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    UiInstance& m_instance;
    PeerListModel* m_model;
    PeerTileActions m_actions;
    QPointer<VarnoPeerTile> m_tile;
};

} // namespace ui
