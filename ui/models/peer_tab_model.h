#pragma once

// The peer tabs of the connection pane: which of the five lists exist, are shown and in which
// order, the one shown, and the multi-selection of peers in it with its Shift-range anchor. The
// tab choices live in the local UI options; the selection lives only here.
//
// GUI thread. Every session root makes one; the window-wide root's is the one the views read.

#include <peer.h>
#include <rx.h>
#include <ui_instance.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ui {

// The tab numbers 0..4, also the stored options' values.
enum class PeerTabIndex
{
    recent,
    fav,
    lan,
    ab,
    group,
};
inline constexpr int kPeerTabCount = 5;

// The card layouts of the peer views, by their stored index.
enum class PeerUiType
{
    grid,
    tile,
    list,
};

// The sort keys: each text is at once the stored "peer-sorting" value and its translation key.
struct PeerSortType
{
    static constexpr std::array<std::string_view, 4> values{"Remote ID", "Remote Host", "Username", "Status"};
};

// The tab state the constructor reads from the three stored options; the fuzz target checks
// that anything stored gives a permutation and a tab within range.
struct PeerTabState
{
    int currentTab = 0;
    std::array<bool, kPeerTabCount> tabEnabled{true, true, true, true, true};
    std::array<bool, kPeerTabCount> tabVisible{true, true, true, true, true};
    std::array<int, kPeerTabCount> tabOrder{0, 1, 2, 3, 4};

    // The stored texts over the defaults; an invalid one leaves its default, the visibility and
    // order decoding failures with their log lines.
    static PeerTabState read(std::array<bool, kPeerTabCount> enabled, std::string_view visible, std::string_view order,
                             std::string_view index);

    std::vector<int> visibleEnabledOrderedIndexs() const;
    // Moves the current tab to the first shown one when it is not shown and some tab is.
    void trySetCurrentTabToFirstVisibleEnabled();
};

// Its changes are announced through RxBase::changed.
class PeerTabModel : public RxBase
{
public:
    // Reads "peer-tab-visible", "peer-tab-order" and "peer-tab-index" and the flags that
    // disable tabs; notifies nobody.
    explicit PeerTabModel(UiInstance& instance);
    ~PeerTabModel() override;

    int currentTab() const { return m_state.currentTab; }
    bool isCurrentTab(PeerTabIndex tab) const { return m_state.currentTab == int(tab); }
    const std::array<bool, kPeerTabCount>& tabEnabled() const { return m_state.tabEnabled; }
    const std::array<bool, kPeerTabCount>& tabVisible() const { return m_state.tabVisible; }
    const std::array<int, kPeerTabCount>& tabOrder() const { return m_state.tabOrder; }
    std::array<bool, kPeerTabCount> isVisibleEnabled() const;
    std::vector<int> visibleEnabledOrderedIndexs() const { return m_state.visibleEnabledOrderedIndexs(); }

    // Notifies only on a change; the tab page stores "peer-tab-index" itself.
    void setCurrentTab(int tab);
    void setCurrentTab(PeerTabIndex tab) { setCurrentTab(int(tab)); }
    // The translated tab name; any other number as its decimal text.
    std::string tabTooltip(int tab) const;
    void setTabVisible(int tab, bool visible);
    // Positions in visibleEnabledOrderedIndexs; a move to the right names the position before
    // which the tab is dropped, counted before its removal.
    void reorder(int oldIndex, int newIndex);

    bool multiSelectionMode() const { return m_multiSelectionMode; }
    // Leaving the mode forgets the selection and the anchor; always notifies.
    void setMultiSelectionMode(bool on);
    const PeerList& selectedPeers() const { return m_selectedPeers; }
    // A toggle, or with Shift held the range from the anchor; only in multi-selection mode.
    void select(const std::shared_ptr<Peer>& peer);
    // Constant time: the cards ask it for every card they paint.
    bool isPeerSelected(const std::string& id) const { return m_selectedIds.contains(id); }
    // The shown peers become the selection; the anchor stays.
    void selectAll();
    const std::string& lastSelectedId() const { return m_lastSelectedId; }

    bool shiftDown() const { return m_shiftDown; }
    // Notifies a change only in multi-selection mode, where the cards outline the anchor.
    void setShiftDown(bool down);

    const PeerList& currentTabCachedPeers() const { return m_currentTabCachedPeers; }
    // Applied on the next turn of the loop, so a view may call it while it builds; notifies only
    // when the list's emptiness changes.
    void setCurrentTabCachedPeers(PeerList peers);

private:
    void notify() { Q_EMIT changed(); }
    void selectOne(const std::shared_ptr<Peer>& peer);
    void selectRange(std::size_t from, std::size_t to, bool deselect);

    UiInstance& m_instance;
    PeerTabState m_state;
    bool m_multiSelectionMode = false;
    PeerList m_selectedPeers;
    std::unordered_set<std::string> m_selectedIds;
    PeerList m_currentTabCachedPeers;
    bool m_shiftDown = false;
    std::string m_lastSelectedId;
    // The deferred list changes run only while the model lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
