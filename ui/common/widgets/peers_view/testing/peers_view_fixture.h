#pragma once

// The peer views' tests: the main window's instance with its window-wide root, believable peers,
// and a bare card list in any layout for the geometry tests.

#include <peer_card_delegate.h>
#include <peers_view.h>
#include <testing/peer_card_fixture.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace ui::testing {

class PeersViewFixture : public PeerCardFixture
{
protected:
    // `count` peers "100000000", "100000001", … in id order.
    static PeerList numbered(int count, const std::string& platform = "Windows")
    {
        PeerList out;
        for (int i = 0; i < count; ++i) {
            out.push_back(makePeer(std::to_string(100000000 + i), "", platform));
        }
        return out;
    }

    // A card list of `peers` in `type`, width × height, without a view around it.
    PeerCardsView& bareCards(PeerUiType type, PeerList peers, int width, int height)
    {
        peerCardUiType(instance()).set(type);
        bare = std::make_unique<PeerCardsView>(window());
        bareModel = std::make_unique<PeerCardListModel>();
        bareModel->setPeers(std::move(peers));
        bare->setModel(bareModel.get());
        bare->setItemDelegate(new PeerCardDelegate(instance(), PeerTabIndex::fav, *bare));
        bare->setFrameShape(QFrame::NoFrame);
        bare->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        bare->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bare->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bare->applyLayout(type);
        bare->setGeometry(0, 0, width, height);
        bare->show();
        settle();
        return *bare;
    }
    // A load event of `list` with `peers`, as the core posts it.
    static void load(Peers& list, const PeerList& peers)
    {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (const auto& p : peers) {
            items.push_back(p->toJson());
        }
        list.updatePeers({{"name", list.loadEvent}, {"peers", items.dump()}});
    }
    // The online queries the core got, as "queryOnlines([id, …])".
    std::vector<std::string> queries() const
    {
        std::vector<std::string> out;
        for (const auto& call : f.core.calls()) {
            if (call.starts_with("queryOnlines(")) {
                out.push_back(call);
            }
        }
        return out;
    }
    QRect rectOf(int row) const { return bare->visualRect(bareModel->index(row)); }

    std::unique_ptr<PeerCardsView> bare;
    std::unique_ptr<PeerCardListModel> bareModel;
};

} // namespace ui::testing
