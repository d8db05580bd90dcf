/*
 * Keeps the state of the peer tabs and the multi-selection of peers, and writes the tab choices
 * back to the core. The constructor asks the core for the flags and stored texts, and
 * PeerTabState::read turns them into a state that is valid whatever was stored. Later changes edit
 * that state, store the visibility or order as JSON, and then announce themselves through
 * notify(). The selection is held twice, as a list in the order of picking and as a set of ids for
 * quick lookup, and the two must change together. The shown peers arrive through the scheduler,
 * and Shift ranges are positions in that list.
 */
#include "peer_tab_model.h"

#include <platform_ffi.h>
#include <translate_options.h>
#include <ui_log.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "peer_tab";
// Indexed by tab number, so the order must follow PeerTabIndex. The texts are translation keys,
// passed to translate() in tabTooltip.
constexpr std::array<const char*, kPeerTabCount> kTabNames{"Recent sessions", "Favorites", "Discovered", "Address book",
                                                           "Accessible devices"};

// A failed call gives the same empty text as an option without a value, and PeerTabState::read
// then keeps the default.
std::string localUiOption(UiInstance& instance, const std::string& key)
{
    auto value = callCore(instance, [&](auto& core) { return core.getLocalUiOption(key); });
    return value ? *value : std::string();
}

// A failed call counts as false. The constructor asks "is it disabled?", so a tab stays enabled
// when the core gives no answer.
bool coreFlag(CoreResult<bool> answer)
{
    return answer && *answer;
}

} // namespace

// The three texts are decoded one by one, so a bad one does not spoil the others. The current tab
// comes last because its correction needs the final flags and order.
PeerTabState PeerTabState::read(std::array<bool, kPeerTabCount> enabled, std::string_view visible,
                                std::string_view order, std::string_view index)
{
    PeerTabState state;
    state.tabEnabled = enabled;
    // An empty text is the normal case of nothing stored. Parsing it would throw and log a warning
    // on a first run.
    if (!visible.empty()) {
        try {
            const auto json = nlohmann::json::parse(visible);
            if (!json.is_array()) {
                throw std::runtime_error("not a list");
            }
            // A list of another length is skipped without a log line. An entry that is no boolean
            // keeps its default of true, so [false,true,1,true,true] hides only tab 0.
            if (json.size() == kPeerTabCount) {
                for (int i = 0; i < kPeerTabCount; ++i) {
                    if (json[i].is_boolean()) {
                        state.tabVisible[i] = json[i].get<bool>();
                    }
                }
            }
        } catch (const std::exception& e) {
            log::warn(kLogTarget, std::string("failed to get peer tab visible list:") + e.what());
        }
    }
    if (!order.empty()) {
        try {
            const auto json = nlohmann::json::parse(order);
            if (!json.is_array()) {
                throw std::runtime_error("not a list");
            }
            if (json.size() == kPeerTabCount) {
                // Filled apart from the state, so an entry that throws halfway leaves the default
                // order whole.
                std::array<int, kPeerTabCount> stored{};
                for (int i = 0; i < kPeerTabCount; ++i) {
                    if (!json[i].is_number_integer()) {
                        throw std::runtime_error("entry " + std::to_string(i) + " is no integer");
                    }
                    // Out of range counts as a repeat: the sorted check below then refuses it.
                    const auto value = json[i].get<std::int64_t>();
                    stored[i] = value >= 0 && value < kPeerTabCount ? int(value) : -1;
                }
                // Five numbers sorted to 0,1,2,3,4 are a permutation. [0,1,1,3,4] is not, and the
                // default stays. The rest of the code uses the entries of tabOrder as array
                // indexes without checking them, so nothing else may get in.
                auto sorted = stored;
                std::sort(sorted.begin(), sorted.end());
                if (sorted == std::array<int, kPeerTabCount>{0, 1, 2, 3, 4}) {
                    state.tabOrder = stored;
                }
            }
        } catch (const std::exception& e) {
            log::warn(kLogTarget, std::string("failed to get peer tab order list: ") + e.what());
        }
    }
    int tab = 0;
    // The number must fill the whole text: for "3x" the parse stops before the x, and the result
    // is tab 0. An empty text is an error for from_chars and gives 0 as well.
    const auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), tab);
    if (ec != std::errc() || end != index.data() + index.size() || tab < 0 || tab >= kPeerTabCount) {
        tab = 0;
    }
    state.currentTab = tab;
    state.trySetCurrentTabToFirstVisibleEnabled();
    return state;
}

std::vector<int> PeerTabState::visibleEnabledOrderedIndexs() const
{
    std::vector<int> tabs;
    for (int tab : tabOrder) {
        if (tabVisible[tab] && tabEnabled[tab]) {
            tabs.push_back(tab);
        }
    }
    return tabs;
}

// When no tab is shown the current one stays as it was, so currentTab remains a valid number even
// then.
void PeerTabState::trySetCurrentTabToFirstVisibleEnabled()
{
    const auto shown = visibleEnabledOrderedIndexs();
    if (!shown.empty() && std::find(shown.begin(), shown.end(), currentTab) == shown.end()) {
        currentTab = shown.front();
    }
}

PeerTabModel::PeerTabModel(UiInstance& instance)
    : m_instance(instance)
{
    const auto local =
        callCore(instance, [](auto& core) { return core.mainGetLocalOption("disable-discovery-panel"); });
    const bool noAccount = coreFlag(callCore(instance, [](auto& core) { return core.isDisableAccount(); }));
    std::array<bool, kPeerTabCount> enabled{true, true, true, true, true};
    // Only the exact text "Y" turns the discovery tab off; a failed read leaves it on.
    enabled[int(PeerTabIndex::lan)] = !(local && *local == "Y");
    // With accounts disabled the address book and group tabs both go, and their own flags are not
    // asked for.
    enabled[int(PeerTabIndex::ab)] =
        !(noAccount || coreFlag(callCore(instance, [](auto& core) { return core.isDisableAb(); })));
    enabled[int(PeerTabIndex::group)] =
        !(noAccount || coreFlag(callCore(instance, [](auto& core) { return core.isDisableGroupPanel(); })));
    m_state = PeerTabState::read(enabled, localUiOption(instance, "peer-tab-visible"),
                                 localUiOption(instance, "peer-tab-order"), localUiOption(instance, "peer-tab-index"));
}

PeerTabModel::~PeerTabModel() = default;

// Indexed by tab number, unlike visibleEnabledOrderedIndexs, which lists the shown tabs in display
// order.
std::array<bool, kPeerTabCount> PeerTabModel::isVisibleEnabled() const
{
    std::array<bool, kPeerTabCount> shown{};
    for (int i = 0; i < kPeerTabCount; ++i) {
        shown[i] = m_state.tabVisible[i] && m_state.tabEnabled[i];
    }
    return shown;
}

void PeerTabModel::setCurrentTab(int tab)
{
    if (tab != m_state.currentTab) {
        m_state.currentTab = tab;
        notify();
    }
}

std::string PeerTabModel::tabTooltip(int tab) const
{
    if (tab < 0 || tab >= kPeerTabCount) {
        return std::to_string(tab);
    }
    return translate(m_instance, kTabNames[tab]);
}

void PeerTabModel::setTabVisible(int tab, bool visible)
{
    if (tab < 0 || tab >= kPeerTabCount || m_state.tabVisible[tab] == visible) {
        return;
    }
    m_state.tabVisible[tab] = visible;
    // Taken after the flag has changed, so a tab just hidden is no longer in it.
    const auto shown = visibleEnabledOrderedIndexs();
    if (tab == m_state.currentTab && !visible) {
        m_state.trySetCurrentTabToFirstVisibleEnabled();
    } else if (visible && shown.size() == 1) {
        m_state.currentTab = tab;
    }
    // A failed store is ignored: the change holds for this run.
    (void)callCore(m_instance, [&](auto& core) {
        // All five flags are stored, including those of disabled tabs, since read() ignores a list
        // of any other length.
        return core.setLocalUiOption("peer-tab-visible", nlohmann::json(m_state.tabVisible).dump());
    });
    notify();
}

// The arguments count shown tabs only, while tabOrder holds hidden ones too, so both ends are
// translated into tab numbers and then into places in tabOrder. With tabs 0, 2, 4 shown,
// reorder(0, 3) becomes target position 2, which is tab 4, and 0,1,2,3,4 turns into 1,2,3,4,0.
void PeerTabModel::reorder(int oldIndex, int newIndex)
{
    const auto shown = visibleEnabledOrderedIndexs();
    const int count = int(shown.size());
    if (oldIndex < 0 || oldIndex >= count) {
        return;
    }
    if (oldIndex < newIndex) {
        --newIndex;
    }
    // Checked after the step above, so a move to the right may name the position just past the
    // last tab.
    if (newIndex < 0 || newIndex >= count) {
        return;
    }
    const int moved = shown[oldIndex];
    const int target = shown[newIndex];
    auto& order = m_state.tabOrder;
    const auto i = std::find(order.begin(), order.end(), moved) - order.begin();
    // Both places are found before the removal. Inserting at the target's old place puts the tab
    // after the target on a move to the right and before it on a move to the left. The place is at
    // most 4, the length of the shortened copy, so the insert stays in bounds.
    const auto j = std::find(order.begin(), order.end(), target) - order.begin();
    std::vector<int> copy(order.begin(), order.end());
    copy.erase(copy.begin() + i);
    copy.insert(copy.begin() + j, moved);
    std::copy(copy.begin(), copy.end(), order.begin());
    (void)callCore(m_instance,
                   [&](auto& core) { return core.setLocalUiOption("peer-tab-order", nlohmann::json(order).dump()); });
    notify();
}

void PeerTabModel::setMultiSelectionMode(bool on)
{
    m_multiSelectionMode = on;
    if (!on) {
        m_selectedPeers.clear();
        m_selectedIds.clear();
        m_lastSelectedId.clear();
    }
    notify();
}

void PeerTabModel::selectOne(const std::shared_ptr<Peer>& peer)
{
    // Peers are matched by id and not by pointer, because a reloaded list may hold new objects for
    // the same ids.
    if (m_selectedIds.erase(peer->id) > 0) {
        std::erase_if(m_selectedPeers, [&](const auto& p) { return p->id == peer->id; });
    } else {
        m_selectedIds.insert(peer->id);
        m_selectedPeers.push_back(peer);
    }
}

// Both ends are included and must be positions in m_currentTabCachedPeers with from <= to;
// select() sees to that.
void PeerTabModel::selectRange(std::size_t from, std::size_t to, bool deselect)
{
    if (deselect) {
        // The removed ids are collected first, so the selected list is walked once and not once
        // per peer.
        std::unordered_set<std::string> range;
        for (std::size_t p = from; p <= to; ++p) {
            const auto& id = m_currentTabCachedPeers[p]->id;
            if (m_selectedIds.erase(id) > 0) {
                range.insert(id);
            }
        }
        std::erase_if(m_selectedPeers, [&](const auto& p) { return range.contains(p->id); });
        return;
    }
    for (std::size_t p = from; p <= to; ++p) {
        const auto& peer = m_currentTabCachedPeers[p];
        // A peer already selected keeps its place: with b, c, d selected, a range from a to d
        // gives b, c, d, a.
        if (m_selectedIds.insert(peer->id).second) {
            m_selectedPeers.push_back(peer);
        }
    }
}

void PeerTabModel::select(const std::shared_ptr<Peer>& peer)
{
    if (!m_multiSelectionMode || !peer) {
        return;
    }
    const auto position = [this](const std::string& id) -> std::ptrdiff_t {
        const auto& list = m_currentTabCachedPeers;
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->id == id; });
        return it == list.end() ? -1 : it - list.begin();
    };
    const auto c = position(peer->id);
    // The anchor is kept as an id and looked up on each click, since the shown list may have
    // changed meanwhile. If it is gone, the click is a plain toggle.
    const auto a = m_lastSelectedId.empty() ? -1 : position(m_lastSelectedId);
    if (!m_shiftDown || c < 0 || a < 0) {
        selectOne(peer);
    } else {
        // The clicked peer decides for the whole range: if it was selected, the range is cleared,
        // otherwise it is added. min and max allow a click on either side of the anchor.
        selectRange(std::size_t(std::min(c, a)), std::size_t(std::max(c, a)), isPeerSelected(peer->id));
    }
    m_lastSelectedId = peer->id;
    notify();
}

void PeerTabModel::selectAll()
{
    m_selectedPeers = m_currentTabCachedPeers;
    m_selectedIds.clear();
    for (const auto& peer : m_selectedPeers) {
        m_selectedIds.insert(peer->id);
    }
    notify();
}

void PeerTabModel::setShiftDown(bool down)
{
    if (down == m_shiftDown) {
        return;
    }
    m_shiftDown = down;
    if (m_multiSelectionMode) {
        notify();
    }
}

void PeerTabModel::setCurrentTabCachedPeers(PeerList peers)
{
    // The callback holds only a weak reference to m_alive, which goes away with the model. It has
    // to be tested before any member is touched, because `this` may no longer point to a living
    // object. The lambda is mutable so that the captured list can be moved out.
    m_instance.scheduler().singleShot(0,
                                      [this, alive = std::weak_ptr<bool>(m_alive), peers = std::move(peers)]() mutable {
                                          if (alive.expired()) {
                                              return;
                                          }
                                          const bool wasEmpty = m_currentTabCachedPeers.empty();
                                          m_currentTabCachedPeers = std::move(peers);
                                          if (wasEmpty != m_currentTabCachedPeers.empty()) {
                                              notify();
                                          }
                                      });
}

} // namespace ui
