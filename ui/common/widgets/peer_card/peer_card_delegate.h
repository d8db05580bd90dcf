#pragma once

// The peer cards of a list view, painted by one delegate in the grid, tile and list layouts, so
// that a thousand cards cost a thousand rows, not a thousand widget trees. The delegate handles
// the card's pointer: the hover border, the more-button's menu, a double click that connects, a
// tap or long press that selects in multi-selection mode, and the tooltips.

#include <peer.h>
#include <peer_tab_model.h>
#include <ui_instance.h>

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <memory>

class QAbstractItemView;

namespace ui {

// The role under which a list model gives a row's peer, a std::shared_ptr<Peer>.
inline constexpr int kPeerRole = Qt::UserRole + 1;

// The plain list model the cards paint: its rows are the shared peer records.
class PeerCardListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setPeers(PeerList peers);
    const PeerList& peers() const { return m_peers; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    PeerList m_peers;
};

class PeerCardDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kLongPressMs = 500;

    // The cards of the list of `tab`, in `view`, which becomes the delegate's parent. The
    // layout follows peerCardUiType; the view repaints when the peer tab model changes.
    PeerCardDelegate(UiInstance& instance, PeerTabIndex tab, QAbstractItemView& view);
    ~PeerCardDelegate() override;

    // Grid 220 × 140, tile 220 × 42, list 45 high and as wide as the view less 12.
    static QSize cardSize(PeerUiType type, int viewWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace ui

Q_DECLARE_METATYPE(std::shared_ptr<ui::Peer>)
