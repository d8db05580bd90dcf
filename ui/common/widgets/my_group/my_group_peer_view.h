#pragma once

// The group tab's peers view: the group model's accessible peers as cards, narrowed by the
// panel's search text and its selected device group or user. A change of either, or of the
// users and device groups the search reads, filters the shown cards again at once.

#include "my_group_rules.h"

#include <group_model.h>
#include <peers_view.h>

#include <memory>

namespace ui {

class MyGroupPeerView : public BasePeersView
{
public:
    MyGroupPeerView(UiInstance& instance, GroupModel& model, QWidget* parent = nullptr);

    // Whether `peer` passes the model's search and selection as they are now.
    static bool filter(const GroupModel& model, const Peer& peer);

private:
    MyGroupPeerView(UiInstance& instance, GroupModel& model, std::shared_ptr<std::unique_ptr<GroupPeerFilter>> filter,
                    QWidget* parent);
    void updateFilter();

    GroupModel& m_model;
    std::shared_ptr<std::unique_ptr<GroupPeerFilter>> m_filter;
};

// The filter of the model's search and selection as they are now.
GroupPeerFilter groupPeerFilter(const GroupModel& model);

} // namespace ui
