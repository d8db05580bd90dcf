/*
 * Shows the group model's peers that pass a filter built from the search text and the selection.
 * Each watched change builds the new filter first and refilters the cards after it, so that the
 * cards are judged by the new state.
 */
#include "my_group_peer_view.h"

namespace ui {

GroupPeerFilter groupPeerFilter(const GroupModel& model)
{
    return GroupPeerFilter(model.deviceGroups.get(), model.users.get(), model.searchAccessibleItemNameText.get(),
                           model.selectedAccessibleItemName.get(), model.isSelectedDeviceGroup.get());
}

MyGroupPeerView::MyGroupPeerView(UiInstance& instance, GroupModel& model, QWidget* parent)
    : MyGroupPeerView(instance, model, std::make_shared<std::unique_ptr<GroupPeerFilter>>(), parent)
{}

// The base class takes its predicate before m_filter is initialised, so the public constructor
// makes the holder first and both share it. updateFilter swaps the filter inside; until its first
// call every peer passes.
MyGroupPeerView::MyGroupPeerView(UiInstance& instance, GroupModel& model,
                                 std::shared_ptr<std::unique_ptr<GroupPeerFilter>> filter, QWidget* parent)
    : BasePeersView(
          instance, PeerTabIndex::group, model.peersModel,
          [filter](const Peer& peer) { return !*filter || (*filter)->pass(peer); }, parent)
    , m_model(model)
    , m_filter(std::move(filter))
{
    setObjectName("myGroupPeerView");
    for (RxBase* value :
         std::initializer_list<RxBase*>{&model.searchAccessibleItemNameText, &model.selectedAccessibleItemName,
                                        &model.isSelectedDeviceGroup, &model.users, &model.deviceGroups}) {
        connect(value, &RxBase::changed, this, [this] {
            updateFilter();
            refilter();
        });
    }
    updateFilter();
}

bool MyGroupPeerView::filter(const GroupModel& model, const Peer& peer)
{
    return groupPeerFilter(model).pass(peer);
}

void MyGroupPeerView::updateFilter()
{
    *m_filter = std::make_unique<GroupPeerFilter>(groupPeerFilter(m_model));
}

} // namespace ui
