#pragma once

// The address-book tab's peers view: the current book's peers (the model's peer list) as cards,
// filtered by the current book's selected tags, in union or, with the model's flag, in
// intersection. A change of the selection, of the flag or of the current book filters again.

#include <ab_model.h>
#include <peers_view.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

class TagFilter;

class AddressBookPeersView : public BasePeersView
{
public:
    AddressBookPeersView(UiInstance& instance, AbModel& model, QWidget* parent = nullptr);
    ~AddressBookPeersView() override;

    static bool _hitTag(const std::vector<std::string>& selected, const std::vector<std::string>& peerTags,
                        bool intersection);

private:
    AddressBookPeersView(UiInstance& instance, AbModel& model, std::shared_ptr<std::unique_ptr<TagFilter>> filter,
                         QWidget* parent);
    void followCurrentBook();
    void updateFilter();

    AbModel& m_model;
    // Shared with the filter the base view calls; rebuilt when the selection or the flag changes.
    std::shared_ptr<std::unique_ptr<TagFilter>> m_filter;
    QMetaObject::Connection m_selection;
};

} // namespace ui
