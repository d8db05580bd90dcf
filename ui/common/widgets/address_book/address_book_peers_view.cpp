/*
 * Shows the current address book's peers that pass its selected tags. The base view calls a
 * predicate that reads a shared filter slot; updateFilter refills the slot, and refilter must
 * follow it, or the old selection would stay on show. The model's flag, current name and book list
 * are watched throughout, while the selection watch moves with each followCurrentBook.
 */
#include "address_book_peers_view.h"

#include "address_book_rules.h"

namespace ui {

AddressBookPeersView::AddressBookPeersView(UiInstance& instance, AbModel& model, QWidget* parent)
    : AddressBookPeersView(instance, model, std::make_shared<std::unique_ptr<TagFilter>>(), parent)
{}

// The slot is made before the base class because the predicate goes to the base constructor, when
// m_filter does not exist yet. Both share one pointer, so a filter stored later reaches the
// predicate.
AddressBookPeersView::AddressBookPeersView(UiInstance& instance, AbModel& model,
                                           std::shared_ptr<std::unique_ptr<TagFilter>> filter, QWidget* parent)
    : BasePeersView(
          instance, PeerTabIndex::ab, model.peersModel,
          [filter](const Peer& peer) { return !*filter || (*filter)->hit(peer.tags); }, parent)
    , m_model(model)
    , m_filter(std::move(filter))
{
    setObjectName("addressBookPeersView");
    connect(&model.filterByIntersection, &RxBase::changed, this, [this] {
        updateFilter();
        refilter();
    });
    connect(&model.currentName, &RxBase::changed, this, [this] { followCurrentBook(); });
    connect(&model.addressbooks, &RxBase::changed, this, [this] { followCurrentBook(); });
    followCurrentBook();
}

AddressBookPeersView::~AddressBookPeersView()
{
    disconnect(m_selection);
}

bool AddressBookPeersView::_hitTag(const std::vector<std::string>& selected, const std::vector<std::string>& peerTags,
                                   bool intersection)
{
    return hitTag(selected, peerTags, intersection);
}

void AddressBookPeersView::followCurrentBook()
{
    // Without this, each switch would leave the former book's selection connected as well.
    disconnect(m_selection);
    m_selection = connect(&m_model.selectedTags(), &RxBase::changed, this, [this] {
        updateFilter();
        refilter();
    });
    updateFilter();
    refilter();
}

void AddressBookPeersView::updateFilter()
{
    const auto& selected = m_model.selectedTags().get();
    *m_filter = selected.empty() ? nullptr : std::make_unique<TagFilter>(selected, m_model.filterByIntersection.get());
}

} // namespace ui
