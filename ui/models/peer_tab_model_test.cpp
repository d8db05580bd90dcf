// The peer tab model against the stand-in core: the stored tab options and their fallbacks, the
// visibility and order changes with what they store, the multi-selection with its Shift ranges,
// and the deferred list of shown peers.

#include "peer_tab_model.h"

#include <app_harness.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

using Tabs = std::vector<int>;

// Prepares a core in which tests set options and answers before they make a model. The model reads
// its options once, in the constructor, so a store() made afterwards has no effect on it.
class PeerTabModelTest : public ::testing::Test
{
protected:
    PeerTabModelTest() { f.init("main"); }

    void store(const char* key, const std::string& value) { f.core.setOption("local_ui", key, value); }
    // The counter is connected once the model is built, and it is shared by all models of a test,
    // so tests that make several in a loop have to keep an eye on it.
    std::unique_ptr<PeerTabModel> make()
    {
        auto model = std::make_unique<PeerTabModel>(*f.instance);
        QObject::connect(model.get(), &RxBase::changed, [this] { ++notified; });
        return model;
    }
    std::optional<nlohmann::json> stored(const char* key)
    {
        // Pending work runs first, so a store still waiting in the scheduler is seen as well. The
        // option must then hold JSON or be absent, as parse throws on an empty text.
        f.scheduler->runUntilIdle();
        auto text = f.core.option("local_ui", key);
        if (!text) {
            return std::nullopt;
        }
        return nlohmann::json::parse(*text);
    }

    testing::InstanceFixture f;
    int notified = 0;
};

TEST_F(PeerTabModelTest, PeerTabModelOptions)
{
    struct Case
    {
        const char* name;
        std::string order;
        std::string visible;
        std::string index;
        bool disableDiscovery;
        Tabs wantOrder;
        Tabs wantShown;
        int wantCurrent;
        // The start of the one expected warning; null means that neither the visibility nor the
        // order may log anything.
        const char* wantLog;
    };
    const Tabs all{0, 1, 2, 3, 4};
    // Faults in the JSON or its types log a line, while a list of the wrong length or with a
    // repeat falls back in silence. 4294967296 is 2^32, which does not fit an int, and it is
    // refused like a repeat. In the hidden tab case the order 4,3,2,1,0 without tab 2 leaves
    // 4,3,1,0, so the stored index 2 gives way to 4. In the last case tab 2 is visible but
    // disabled, and the current tab becomes 0.
    const Case cases[] = {
        {"nothing stored", "", "", "", false, all, all, 0, nullptr},
        {"an order with a repeat", "[0,1,1,3,4]", "", "", false, all, all, 0, nullptr},
        {"an order of four", "[3,2,1,0]", "", "", false, all, all, 0, nullptr},
        {"an order with a text", "[0,\"1\",2,3,4]", "", "", false, all, all, 0, "failed to get peer tab order list: "},
        {"an order out of range", "[0,1,2,3,4294967296]", "", "", false, all, all, 0, nullptr},
        {"an order that is no JSON", "[0,1", "", "", false, all, all, 0, "failed to get peer tab order list: "},
        {"the reversed order", "[4,3,2,1,0]", "", "2", false, {4, 3, 2, 1, 0}, {4, 3, 2, 1, 0}, 2, nullptr},
        {"visible false, true, 1", "", "[false,true,1,true,true]", "2", false, all, {1, 2, 3, 4}, 2, nullptr},
        {"visible of four", "", "[false,false,false,false]", "", false, all, all, 0, nullptr},
        {"visible that is no list", "", "{\"a\":1}", "", false, all, all, 0, "failed to get peer tab visible list:"},
        {"index 7", "", "", "7", false, all, all, 0, nullptr},
        {"index -1", "", "", "-1", false, all, all, 0, nullptr},
        {"index x", "", "", "x", false, all, all, 0, nullptr},
        {"index 3", "", "", "3", false, all, all, 3, nullptr},
        {"index of a hidden tab",
         "[4,3,2,1,0]",
         "[true,true,false,true,true]",
         "2",
         false,
         {4, 3, 2, 1, 0},
         {4, 3, 1, 0},
         4,
         nullptr},
        {"no Discovered tab", "", "[true,true,true,true,true]", "2", true, all, {0, 1, 3, 4}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every option is written for each case, so nothing is left from the case before; an empty
        // text counts as nothing stored.
        store("peer-tab-order", c.order);
        store("peer-tab-visible", c.visible);
        store("peer-tab-index", c.index);
        f.core.setOption("local", "disable-discovery-panel", c.disableDiscovery ? "Y" : "");
        testing::LogCapture log;
        auto model = make();
        EXPECT_EQ(Tabs(model->tabOrder().begin(), model->tabOrder().end()), c.wantOrder);
        EXPECT_EQ(model->visibleEnabledOrderedIndexs(), c.wantShown);
        EXPECT_EQ(model->currentTab(), c.wantCurrent);
        // Without an expected line the search uses the words both warnings begin with and must
        // find none.
        EXPECT_EQ(log.countPrefix(c.wantLog ? c.wantLog : "failed to get peer tab"), c.wantLog ? 1u : 0u);
        EXPECT_EQ(notified, 0);
    }
}

TEST_F(PeerTabModelTest, AccountSwitchesDisableTheirTabs)
{
    f.core.answer("isDisableAb", true);
    f.core.answer("isDisableGroupPanel", false);
    EXPECT_EQ(make()->visibleEnabledOrderedIndexs(), (Tabs{0, 1, 2, 4}));
    // Both tabs go through the account switch alone, as their own flags now say false.
    f.core.answer("isDisableAb", false);
    f.core.answer("isDisableAccount", true);
    EXPECT_EQ(make()->visibleEnabledOrderedIndexs(), (Tabs{0, 1, 2}));
}

TEST_F(PeerTabModelTest, PeerTabModelVisibility)
{
    store("peer-tab-index", "1");
    auto model = make();
    // Tab 1 is the current one, so hiding it moves the current tab to 0, the first still shown.
    model->setTabVisible(1, false);
    EXPECT_EQ(model->currentTab(), 0);
    EXPECT_EQ(stored("peer-tab-visible"), nlohmann::json::parse("[true,false,true,true,true]"));
    EXPECT_EQ(notified, 1);
    // Hiding a hidden tab and naming a tab that does not exist change nothing, so the count stays
    // at 1.
    model->setTabVisible(1, false);
    model->setTabVisible(9, false);
    EXPECT_EQ(notified, 1);

    // The current tab moves on as each one is hidden: 0 to 2, 2 to 3, 3 to 4. Once 4 is hidden as
    // well there is nowhere to go, and it stays 4.
    for (int tab : {0, 2, 3, 4}) {
        model->setTabVisible(tab, false);
    }
    EXPECT_TRUE(model->visibleEnabledOrderedIndexs().empty());
    EXPECT_EQ(model->currentTab(), 4);
    // The only shown tab becomes the current one, so the view does not stay on hidden tab 4.
    model->setTabVisible(2, true);
    EXPECT_EQ(model->currentTab(), 2);
    EXPECT_EQ(stored("peer-tab-visible"), nlohmann::json::parse("[false,false,true,false,false]"));

    // A second shown tab leaves the current one.
    model->setTabVisible(3, true);
    EXPECT_EQ(model->currentTab(), 2);

    // The core refuses the store, yet the change must hold in the model and be announced once.
    f.core.fail("setLocalUiOption", "disk full");
    const int before = notified;
    model->setTabVisible(0, true);
    f.scheduler->runUntilIdle();
    EXPECT_TRUE(model->tabVisible()[0]);
    EXPECT_EQ(notified, before + 1);
}

TEST_F(PeerTabModelTest, PeerTabModelReorder)
{
    // Shown: 0, 2, 4 (1 hidden, 3 disabled).
    f.core.answer("isDisableAb", true);
    store("peer-tab-visible", "[true,false,true,true,true]");
    struct Case
    {
        const char* name;
        int from;
        int to;
        Tabs wantOrder;
    };
    // Positions count the shown tabs 0, 2, 4. "First before the last" drops 0 at position 2, which
    // is 1 after its removal, so it lands behind tab 2: 1,2,0,3,4. Target 4 becomes 3 in the same
    // way and is still past the end, so nothing moves. Hidden tab 1 and disabled tab 3 keep their
    // order relative to the others.
    const Case cases[] = {
        {"first to the end", 0, 3, {1, 2, 3, 4, 0}},  {"first before the last", 0, 2, {1, 2, 0, 3, 4}},
        {"last to the front", 2, 0, {4, 0, 1, 2, 3}}, {"middle one left", 1, 0, {2, 0, 1, 3, 4}},
        {"onto itself", 1, 1, {0, 1, 2, 3, 4}},       {"from out of range", 3, 0, {0, 1, 2, 3, 4}},
        {"to out of range", 0, 4, {0, 1, 2, 3, 4}},   {"from below zero", -1, 1, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the order stored by the previous case, or the new model would start from it.
        store("peer-tab-order", "");
        auto model = make();
        notified = 0;
        model->reorder(c.from, c.to);
        EXPECT_EQ(Tabs(model->tabOrder().begin(), model->tabOrder().end()), c.wantOrder);
        // A drop onto itself leaves the order as it was but still passes through the store and the
        // notification, so it counts as a move here.
        const bool moved = c.wantOrder != Tabs{0, 1, 2, 3, 4} || c.from == c.to;
        EXPECT_EQ(notified, moved ? 1 : 0);
        // Without a move the option still holds the empty text from above, which stored() could
        // not parse.
        if (moved) {
            EXPECT_EQ(stored("peer-tab-order"), nlohmann::json(c.wantOrder));
        }
    }
}

// Each call makes a new object, so two peers with one id are equal to the model only through that
// id.
std::shared_ptr<Peer> peer(const std::string& id)
{
    auto p = std::make_shared<Peer>();
    p->id = id;
    return p;
}

// Starts each test with five shown peers, a to e, in multi-selection mode with no anchor and the
// counter at zero.
class PeerTabModelSelectionTest : public PeerTabModelTest
{
protected:
    void SetUp() override
    {
        model = make();
        for (const char* id : {"a", "b", "c", "d", "e"}) {
            peers.push_back(peer(id));
        }
        model->setCurrentTabCachedPeers(peers);
        // The list is applied on the scheduler's next turn. Without this run the clicks would find
        // no positions, and no range could be formed.
        f.scheduler->runUntilIdle();
        model->setMultiSelectionMode(true);
        notified = 0;
    }
    // The ids are joined in the order of picking, so the checks cover the order of the selection
    // and not just its content.
    std::string selected() const
    {
        std::string ids;
        for (const auto& p : model->selectedPeers()) {
            ids += p->id;
        }
        return ids;
    }
    // In multi-selection mode a click can notify twice: once if the Shift state changes and once
    // for the selection.
    void click(int i, bool shift = false)
    {
        model->setShiftDown(shift);
        model->select(peers[i]);
    }

    // Members of this class are destroyed before those of its base, so the model goes while the
    // instance it refers to still lives.
    std::unique_ptr<PeerTabModel> model;
    PeerList peers;
};

TEST_F(PeerTabModelSelectionTest, PeerTabModelSelection)
{
    // Toggles and ranges both ways.
    click(1);
    EXPECT_EQ(selected(), "b");
    EXPECT_EQ(model->lastSelectedId(), "b");
    // The range runs from anchor b to d. The anchor then moves to d, so the next Shift-click on a
    // covers a to d and adds only a, at the end.
    click(3, true);
    EXPECT_EQ(selected(), "bcd");
    click(0, true);
    EXPECT_EQ(selected(), "bcda");
    // A plain click takes b out again but still makes it the anchor, which the next two clicks
    // rely on.
    click(1);
    EXPECT_EQ(selected(), "cda");
    EXPECT_TRUE(model->isPeerSelected("c"));
    EXPECT_FALSE(model->isPeerSelected("b"));

    // A Shift-click on the anchor toggles it alone.
    click(1, true);
    EXPECT_EQ(selected(), "cdab");
    click(1, true);
    EXPECT_EQ(selected(), "cda");

    // An anchor outside the shown list toggles only the clicked peer.
    model->setShiftDown(false);
    model->select(peer("z"));
    EXPECT_EQ(selected(), "cdaz");
    click(4, true);
    EXPECT_EQ(selected(), "cdaze");

    // After selectAll a Shift-click on a selected peer clears the range, both ends included.
    model->selectAll();
    EXPECT_EQ(selected(), "abcde");
    EXPECT_EQ(model->lastSelectedId(), "e");
    // The anchor is e and c is selected, so c, d and e are cleared and a and b remain.
    click(2, true);
    EXPECT_EQ(selected(), "ab");
    // Nine clicks or selects and one selectAll make ten, and the Shift key changes state five
    // times. The clicks that repeat a held Shift add nothing for the key.
    EXPECT_EQ(notified, 15);
}

TEST_F(PeerTabModelSelectionTest, TheModeGuardsSelectionAndShift)
{
    click(2);
    model->setShiftDown(true);
    // One for the click and one for the Shift key; pressing a key that is already down adds none.
    EXPECT_EQ(notified, 2);
    model->setShiftDown(true);
    EXPECT_EQ(notified, 2);
    model->setShiftDown(false);

    model->setMultiSelectionMode(false);
    EXPECT_TRUE(model->selectedPeers().empty());
    EXPECT_FALSE(model->isPeerSelected("c"));
    EXPECT_EQ(model->lastSelectedId(), "");
    notified = 0;
    // Outside the mode neither the click nor the key notifies, but the key's state is still
    // remembered for when the mode is turned on.
    click(1);
    model->setShiftDown(true);
    EXPECT_TRUE(model->selectedPeers().empty());
    EXPECT_TRUE(model->shiftDown());
    EXPECT_EQ(notified, 0);
}

TEST_F(PeerTabModelTest, PeerTabModelCachedPeers)
{
    auto model = make();
    model->setCurrentTabCachedPeers({peer("a")});
    // The call itself changes nothing; the new list and its notification come with the next turn
    // of the scheduler.
    EXPECT_TRUE(model->currentTabCachedPeers().empty());
    EXPECT_EQ(notified, 0);
    f.scheduler->runUntilIdle();
    ASSERT_EQ(model->currentTabCachedPeers().size(), 1u);
    EXPECT_EQ(notified, 1);

    // One peer replaced by two is a new list, but not a change between empty and filled, so the
    // count stays at 1.
    model->setCurrentTabCachedPeers({peer("b"), peer("c")});
    f.scheduler->runUntilIdle();
    EXPECT_EQ(model->currentTabCachedPeers().size(), 2u);
    EXPECT_EQ(notified, 1);

    model->setCurrentTabCachedPeers({});
    f.scheduler->runUntilIdle();
    EXPECT_TRUE(model->currentTabCachedPeers().empty());
    EXPECT_EQ(notified, 2);

    // A change still pending when the model goes is dropped.
    model->setCurrentTabCachedPeers({peer("d")});
    model.reset();
    // The callback is still queued here and runs after the model is gone; it must return before it
    // touches any member.
    f.scheduler->runUntilIdle();
}

// The expected texts equal the translation keys, so this holds as long as the test core has no
// translation for them. 5 is the first number past the tabs and comes back as its digits.
TEST_F(PeerTabModelTest, TooltipsAreTheTabNames)
{
    auto model = make();
    EXPECT_EQ(model->tabTooltip(0), "Recent sessions");
    EXPECT_EQ(model->tabTooltip(4), "Accessible devices");
    EXPECT_EQ(model->tabTooltip(5), "5");
}

} // namespace
} // namespace ui
