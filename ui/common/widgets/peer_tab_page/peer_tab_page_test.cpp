// The peer tab page over the demo core: the stored options it reads, the tab switch bar, the
// visibility menu, the repair of a hidden current tab, the search bar, the view and sort menus,
// the tag-panel toggle and the refresh spinners.

#include "testing/peer_tab_page_fixture.h"

#include <address_book_panel.h>
#include <log_capture.h>
#include <peer_card.h>
#include <peers_pane_state.h>

#include <QCheckBox>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace ui::testing {
namespace {

using PeerTabPageOptions = PeerTabPageFixture;
using PeerTabSwitchBar = PeerTabPageFixture;
using PeerTabVisibilityMenu = PeerTabPageFixture;
using PeerTabRepair = PeerTabPageFixture;
using PeerSearchBar = PeerTabPageFixture;
using PeerViewSortMenus = PeerTabPageFixture;
using TagPanelToggle = PeerTabPageFixture;
using RefreshSpinnerTest = PeerTabPageFixture;

// In each case where a change is expected, `before` differs from `after`, so a page that ignored
// the option would fail. "5" is a number beyond the three layouts and ends as the list, while "x"
// is no number and leaves the tile layout standing.
TEST_F(PeerTabPageOptions, TheCardLayoutFollowsTheStoredNumberAndATextThatIsNoneLeavesIt)
{
    struct Case
    {
        std::string stored;
        PeerUiType before;
        PeerUiType after;
    };
    const std::vector<Case> cases{
        {"0", PeerUiType::tile, PeerUiType::grid}, {"1", PeerUiType::grid, PeerUiType::tile},
        {"2", PeerUiType::tile, PeerUiType::list}, {"5", PeerUiType::tile, PeerUiType::list},
        {"x", PeerUiType::tile, PeerUiType::tile}, {"", PeerUiType::tile, PeerUiType::tile},
    };
    for (const auto& c : cases) {
        f.core.setOption("local_ui", "peer-card-ui-type", c.stored);
        peerCardUiType(instance()).set(c.before);
        show();
        EXPECT_EQ(peerCardUiType(instance()).get(), c.after) << "\"" << c.stored << "\"";
        // show() builds the new page before the old one is released, so without this reset two
        // pages would be alive at once in the next round.
        page.reset();
    }
}

// The flag belongs to the instance and outlives the page. It is still true when the second page is
// made, so the second half proves that the page writes false instead of leaving the flag as it
// was.
TEST_F(PeerTabPageOptions, AStoredYHidesTheTagPanelAndAnythingElseShowsIt)
{
    f.core.setOption("local", "hideAbTagsPanel", "Y");
    show();
    EXPECT_TRUE(hideAbTagsPanel(instance()).get());
    page.reset();
    f.core.setOption("local", "hideAbTagsPanel", "N");
    show();
    EXPECT_FALSE(hideAbTagsPanel(instance()).get());
}

TEST_F(PeerTabSwitchBar, TheItemsFollowTheShownTabsInTheirOrder)
{
    show();
    EXPECT_EQ(page->switchBar().shownTabs(), (std::vector<int>{0, 1, 2, 3, 4}));
    tabs().setTabVisible(2, false);
    // With tab 2 hidden the bar shows 0, 1, 3, 4. Target 2 names the slot before tab 3, counted
    // before tab 0 is taken out, so the result is 1, 0, 3, 4 and position 0 carries the tooltip of
    // tab 1.
    tabs().reorder(0, 2);
    settle();
    EXPECT_EQ(page->switchBar().shownTabs(), tabs().visibleEnabledOrderedIndexs());
    EXPECT_EQ(page->switchBar().shownTabs(), (std::vector<int>{1, 0, 3, 4}));
    EXPECT_EQ(page->switchBar().tabToolTip(0).toStdString(), tabs().tabTooltip(1));
}

// Covers a step right, a longer move right, a move left, no move and a move to the end. In the
// last case the target is 5, one past the last position, which the model has to accept.
TEST_F(PeerTabSwitchBar, ADropBecomesOneReorderInTheModelsConvention)
{
    struct Case
    {
        int from;
        int to;
        int target;
        std::vector<int> order;
    };
    const std::vector<Case> cases{
        {0, 1, 2, {1, 0, 2, 3, 4}}, {0, 2, 3, {1, 2, 0, 3, 4}}, {3, 1, 1, {0, 3, 1, 2, 4}},
        {2, 2, 2, {0, 1, 2, 3, 4}}, {3, 4, 5, {0, 1, 2, 4, 3}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reorderTarget(c.from, c.to), c.target) << c.from << " to " << c.to;
        // The order option is rewritten before the model is built, so the drop of one case does
        // not become the starting order of the next.
        f.core.setOption("local_ui", "peer-tab-order", "");
        PeerTabModel model(instance());
        // The `ui::` is needed because the alias above gives the fixture the same name in this
        // namespace. The callbacks stay empty since dropped() goes straight to the model and calls
        // neither.
        ui::PeerTabSwitchBar bar(instance(), model, {}, {}, window());
        bar.dropped(c.from, c.to);
        EXPECT_EQ(model.visibleEnabledOrderedIndexs(), c.order) << c.from << " to " << c.to;
        EXPECT_EQ(bar.shownTabs(), c.order);
    }
}

TEST_F(PeerTabSwitchBar, ATapSelectsTheTabEmptiesTheShownListAndStoresTheNumber)
{
    show();
    load(root->recentPeersModel, numbered(3));
    settle();
    // Without a filled list here, the check further down that the recent ids are gone would prove
    // nothing.
    ASSERT_FALSE(tabs().currentTabCachedPeers().empty());
    // The next three checks run before settle(): the current tab, the stored number and the shown
    // view all change within the tap itself.
    page->switchBar().tapAt(1);
    EXPECT_EQ(tabs().currentTab(), 1);
    EXPECT_EQ(uiOption("peer-tab-index"), "1");
    EXPECT_EQ(page->shownView(), page->entries()[1].view);
    // The recent peers were dropped at the switch; only the favourites view hands its own back.
    settle();
    // Ids made by numbered(3) start with "10000000", which is how a leftover recent peer would be
    // recognised. An empty list passes too.
    for (const auto& peer : tabs().currentTabCachedPeers()) {
        EXPECT_FALSE(peer->id.starts_with("10000000")) << peer->id;
    }

    // The current tab again: the same number stored once more.
    f.core.setOption("local_ui", "peer-tab-index", "");
    // The option was overwritten just before, so finding "1" afterwards shows that tapping the
    // current tab is not skipped as a change to the same value.
    page->switchBar().tapAt(1);
    settle();
    EXPECT_EQ(tabs().currentTab(), 1);
    EXPECT_EQ(uiOption("peer-tab-index"), "1");
}

// The load functions of both tabs are replaced by recorders. Tapping 3 gives false, its refresh
// nullopt, tapping 4 false and its refresh nullopt; the last tap, on 0, must add nothing.
TEST_F(PeerTabSwitchBar, ATapLoadsWithTheHintFalseAndARefreshWithoutOne)
{
    std::vector<std::optional<bool>> hints;
    show();
    for (auto tab : {PeerTabIndex::ab, PeerTabIndex::group}) {
        page->entry(tab).load = [&hints](std::optional<bool> hint) { hints.push_back(hint); };
    }
    page->switchBar().tapAt(3);
    settle();
    page->abRefresh().tap();
    page->switchBar().tapAt(4);
    settle();
    page->groupRefresh().tap();
    page->switchBar().tapAt(0);
    settle();
    EXPECT_EQ(hints, (std::vector<std::optional<bool>>{false, std::nullopt, false, std::nullopt}));
    // The recorders hold a reference to the local `hints`, but the page lives until the fixture is
    // destroyed, so they are removed before the vector goes out of scope.
    for (auto tab : {PeerTabIndex::ab, PeerTabIndex::group}) {
        page->entry(tab).load = {};
    }
}

// A fixed index blocks the user's choice but not the repair: once tab 0 is hidden it can't stay
// current, and the first tab still shown, 1, takes its place.
TEST_F(PeerTabSwitchBar, AFixedIndexMakesTapsInertWhileHidingStillMovesTheCurrentTab)
{
    fix("peer-tab-index");
    show();
    page->switchBar().tapAt(2);
    settle();
    EXPECT_EQ(tabs().currentTab(), 0);
    EXPECT_NE(uiOption("peer-tab-index"), "2");
    tabs().setTabVisible(0, false);
    settle();
    EXPECT_EQ(tabs().currentTab(), 1);
    EXPECT_EQ(page->switchBar().shownTabs(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(PeerTabVisibilityMenu, OneSwitchPerEnabledTabInTheStoredOrder)
{
    tabs().reorder(4, 0);
    auto entries = visibilityMenuEntries(tabs(), false);
    std::vector<std::string> texts;
    for (const auto& entry : entries) {
        // The cast is unchecked and holds because visibilityMenuEntries() makes nothing but switch
        // entries.
        texts.push_back(std::static_pointer_cast<MenuEntrySwitchBase>(entry)->text);
    }
    std::vector<std::string> expected;
    for (int tab : tabs().tabOrder()) {
        expected.push_back(tabs().tabTooltip(tab));
    }
    EXPECT_EQ(texts, expected);

    f.core.setOption("local", "disable-discovery-panel", "Y");
    // Built after the option is set, this model has tab 2 disabled. A disabled tab gets no row at
    // all, unlike a hidden one, which keeps an unchecked row.
    PeerTabModel withoutDiscovery(instance());
    const auto fewer = visibilityMenuEntries(withoutDiscovery, false);
    ASSERT_EQ(fewer.size(), 4u);
    for (const auto& entry : fewer) {
        EXPECT_NE(std::static_pointer_cast<MenuEntrySwitchBase>(entry)->text, withoutDiscovery.tabTooltip(2));
    }
}

TEST_F(PeerTabVisibilityMenu, AToggleHidesTheTabAndTheMenuStaysOpen)
{
    show();
    // With the bar not visible no menu is opened, and the null pointer stops the test at the
    // assertion.
    QWidget* menu =
        page->switchBar().isVisible() ? openVisibilityMenu(instance(), tabs(), false, QPoint(40, 40)) : nullptr;
    ASSERT_NE(menu, nullptr);
    settle();
    auto boxes = menu->findChildren<QCheckBox*>("menuSwitchBox");
    ASSERT_EQ(boxes.size(), 5);
    EXPECT_TRUE(boxes[1]->isChecked());
    // The boxes fetched before the click are read again after it, so the test also relies on the
    // open menu keeping its rows rather than building new ones.
    boxes[1]->click();
    settle();
    EXPECT_FALSE(tabs().tabVisible()[1]);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_FALSE(boxes[1]->isChecked());
    EXPECT_EQ(page->switchBar().shownTabs(), (std::vector<int>{0, 2, 3, 4}));
    menu->close();
    settle();
}

TEST_F(PeerTabVisibilityMenu, AFixedOptionLeavesTheEntriesInert)
{
    fix("peer-tab-visible");
    show();
    QWidget* menu = openVisibilityMenu(instance(), tabs(), true, QPoint(40, 40));
    settle();
    for (auto* box : menu->findChildren<QCheckBox*>("menuSwitchBox")) {
        EXPECT_FALSE(box->isEnabled());
    }
    // The greyed boxes alone would not show that the entries are inert. Here setOption() is run
    // directly, past the check box, so the callback's own test of the fixed flag has to keep all
    // five tabs visible.
    for (const auto& entry : visibilityMenuEntries(tabs(), true)) {
        auto toggle = std::static_pointer_cast<MenuEntrySwitchBase>(entry);
        instance().spawn(toggle->setOption(false), "test");
    }
    settle();
    EXPECT_EQ(tabs().visibleEnabledOrderedIndexs(), (std::vector<int>{0, 1, 2, 3, 4}));
    menu->close();
    settle();
}

// Hidden tabs keep their rows in the menu, so five boxes are expected even with nothing shown;
// this is how a user gets the tabs back.
TEST_F(PeerTabVisibilityMenu, WithEveryTabHiddenTheEmptyAreaOpensTheMenu)
{
    show();
    for (int tab = 0; tab < kPeerTabCount; ++tab) {
        tabs().setTabVisible(tab, false);
    }
    settle();
    ASSERT_EQ(page->shownView(), page->emptyArea());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), page->emptyArea()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(page->emptyArea(), &event);
    settle();
    QWidget* menu = nullptr;
    // The page opens this menu itself and hands no pointer to the test, so it is looked up by
    // object name among the visible top-level widgets.
    for (auto* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == "rightMenu" && top->isVisible()) {
            menu = top;
        }
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChildren<QCheckBox*>("menuSwitchBox").size(), 5);
    menu->close();
    settle();
}

TEST_F(PeerTabRepair, AHiddenCurrentTabShowsTheFirstViewThenBecomesTheFirstShownTab)
{
    show();
    tabs().setTabVisible(2, false);
    // These are positions among the shown tabs 0, 1, 3, 4: position 2 holds tab 3, and moving it
    // to the front gives 3, 0, 1, 4. The first shown tab thus differs from the first entry, so the
    // stopgap view and the repaired tab can be told apart.
    tabs().reorder(2, 0);
    settle();
    LogCapture log;
    tabs().setCurrentTab(2);
    EXPECT_EQ(log.count("should not happen! currentTab not in visibleIndexs"), 1u);
    EXPECT_EQ(page->shownView(), page->entries()[0].view);
    // Until the loop runs, the model keeps the hidden tab as current and the page merely shows
    // entry 0 in its place. The repair comes with the settle() below.
    EXPECT_EQ(tabs().currentTab(), 2);
    settle();
    EXPECT_EQ(tabs().currentTab(), tabs().visibleEnabledOrderedIndexs().front());
    EXPECT_EQ(tabs().currentTab(), 3);
    EXPECT_EQ(page->shownView(), page->entries()[3].view);
}

TEST_F(PeerSearchBar, ExpandFocusHintSelectionAndClose)
{
    show();
    auto& bar = page->searchBar();
    EXPECT_FALSE(bar.expanded());
    EXPECT_EQ(bar.field(), nullptr);
    bar.searchButton().tap();
    settle();
    ASSERT_TRUE(bar.expanded());
    QLineEdit* field = bar.field();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_TRUE(field->placeholderText().isEmpty()) << "no hint while focused";
    QTest::keyClicks(field, "100");
    settle();
    EXPECT_EQ(peerSearchText(instance()).get(), "100");
    // Taking the focus away does two things: it brings the hint back and selects the whole text,
    // so that typing after a return replaces the old search.
    page->setFocus();
    settle();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->placeholderText(), "Search ID");
    EXPECT_EQ(field->selectedText(), "100");
    field->setFocus();
    settle();
    EXPECT_EQ(field->selectedText(), "100");

    // Closing has to empty both the search text and the controller behind the field, not just fold
    // the bar.
    bar.closeButton()->tap();
    settle();
    EXPECT_FALSE(bar.expanded());
    EXPECT_TRUE(peerSearchText(instance()).get().isEmpty());
    EXPECT_TRUE(peerSearchTextController(instance()).text().isEmpty());
}

TEST_F(PeerSearchBar, TheTextFiltersEveryTab)
{
    show();
    load(root->recentPeersModel, numbered(12));
    settle();
    page->searchBar().searchButton().tap();
    // Of the twelve ids 100000000 to 100000011, the last two begin with the typed text.
    QTest::keyClicks(page->searchBar().field(), "10000001");
    settle();
    auto* recent = static_cast<BasePeersView*>(page->entries()[0].view);
    EXPECT_EQ(recent->shown().rowCount(), 2) << "100000010 and 100000011";
    page->switchBar().tapAt(1);
    settle();
    // The favourites arrive after the text was typed, so this also checks that a list loaded later
    // is filtered, not just the one on screen at the time.
    load(root->favoritePeersModel, numbered(12));
    settle();
    auto* favorites = static_cast<BasePeersView*>(page->entries()[1].view);
    EXPECT_EQ(favorites->shown().rowCount(), 2);
    EXPECT_TRUE(page->searchBar().expanded());
}

// A choice here closes the popup, whereas the sort menu below stays open after one.
TEST_F(PeerViewSortMenus, TheViewMenuStoresTheLayoutAndCloses)
{
    show();
    page->viewDropdown().openMenu();
    settle();
    ASSERT_NE(openPopup(), nullptr);
    const auto& rows = page->viewDropdown().rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0]->radio().isChecked());
    rows[2]->radio().click();
    settle();
    EXPECT_EQ(peerCardUiType(instance()).get(), PeerUiType::list);
    EXPECT_EQ(uiOption("peer-card-ui-type"), "2");
    EXPECT_EQ(openPopup(), nullptr);
    EXPECT_EQ(page->viewDropdown().iconPath(), peerUiTypeIconPath(PeerUiType::list));
}

TEST_F(PeerViewSortMenus, AFixedLayoutDisablesTheRadios)
{
    fix("peer-card-ui-type");
    show();
    page->viewDropdown().openMenu();
    settle();
    for (const auto& row : page->viewDropdown().rows()) {
        EXPECT_FALSE(row->isEnabled());
    }
    // No row can be chosen, so nothing closes the popup and the test does it by hand.
    openPopup()->close();
    settle();
}

TEST_F(PeerViewSortMenus, TheSortMenuIsHiddenOnRecentStaysOpenAndStoresTheKey)
{
    show();
    EXPECT_FALSE(shown(page->sortDropdown()));
    page->switchBar().tapAt(1);
    settle();
    // The sort button is hidden on the recent tab, so the test has to move to the favourites
    // before it can open the menu.
    EXPECT_TRUE(shown(page->sortDropdown()));
    page->sortDropdown().openMenu();
    settle();
    const auto& rows = page->sortDropdown().rows();
    ASSERT_EQ(rows.size(), PeerSortType::values.size());
    rows[3]->radio().click();
    settle();
    EXPECT_EQ(peerSort(instance()).get(), "Status");
    EXPECT_EQ(uiOption("peer-sorting"), "Status");
    ASSERT_NE(openPopup(), nullptr) << "the menu stays open";
    EXPECT_TRUE(rows[3]->radio().isChecked());
    EXPECT_FALSE(rows[0]->radio().isChecked());
    openPopup()->close();
    settle();
}

// The bad key is set before the page exists. Making the page corrects both the live value and the
// stored option.
TEST_F(PeerViewSortMenus, AnInvalidSortKeyBecomesRemoteIdStored)
{
    peerSort(instance()).set("Colour");
    show();
    EXPECT_EQ(peerSort(instance()).get(), "Remote ID");
    EXPECT_EQ(uiOption("peer-sorting"), "Remote ID");
}

TEST_F(TagPanelToggle, ShownStoresYHiddenStoresEmptyOrNOnACustomClient)
{
    show();
    tabs().setCurrentTab(PeerTabIndex::ab);
    settle();
    ASSERT_TRUE(shown(page->tagToggle()));
    EXPECT_TRUE(page->tagToggle().highlighted()) << "shown panel";
    page->tagToggle().tap();
    settle();
    EXPECT_EQ(localOption("hideAbTagsPanel"), "Y");
    EXPECT_TRUE(hideAbTagsPanel(instance()).get());
    EXPECT_FALSE(page->tagToggle().highlighted());
    page->tagToggle().tap();
    settle();
    EXPECT_EQ(localOption("hideAbTagsPanel").value_or(""), "");
    // value_or() above treats a missing option and an emptied one alike, so the last recorded call
    // is checked to show that a write took place.
    EXPECT_EQ(f.core.callsOf({"mainSetLocalOption"}).back(), "mainSetLocalOption(hideAbTagsPanel, )");
    EXPECT_FALSE(hideAbTagsPanel(instance()).get());
}

// The custom-client answer is scripted before show(). The panel starts hidden, so the single
// toggle shows it, and that is when "N" is stored.
TEST_F(TagPanelToggle, OnACustomClientHiddenStoresN)
{
    f.core.answer("isCustomClient", true);
    hideAbTagsPanel(instance()).set(true);
    f.core.setOption("local", "hideAbTagsPanel", "Y");
    show();
    page->toggleTagPanel();
    settle();
    EXPECT_EQ(localOption("hideAbTagsPanel"), "N");
    EXPECT_FALSE(hideAbTagsPanel(instance()).get());
}

// Drives the logic without a widget or a clock. Three turns are counted, from the rising flag, a
// rotation ending while running and the tap, and each starts one animation, hence three at the
// end.
TEST_F(RefreshSpinnerTest, TheTurnsTable)
{
    bool shownNow = true;
    int animations = 0;
    RefreshSpinner spinner([&] { return shownNow; }, [&] { ++animations; });
    spinner.runningChanged(true);
    EXPECT_EQ(spinner.turns(), 1) << "the flag rising";
    spinner.rotationEnded(true);
    EXPECT_EQ(spinner.turns(), 2) << "a rotation ending while running";
    spinner.rotationEnded(false);
    EXPECT_EQ(spinner.turns(), 2) << "a rotation ending after";
    int ran = 0;
    spinner.tap([&] {
        ++ran;
        EXPECT_EQ(spinner.turns(), 3) << "the turn comes before the action";
    });
    EXPECT_EQ(ran, 1);
    shownNow = false;
    spinner.runningChanged(true);
    EXPECT_EQ(spinner.turns(), 3) << "the button hidden";
    spinner.runningChanged(false);
    EXPECT_EQ(spinner.turns(), 3);
    EXPECT_EQ(animations, 3);
}

TEST_F(RefreshSpinnerTest, TheSpinnersShowOnlyOnTheirTabsAndSpinOnTheGroupLoading)
{
    show();
    for (int tab = 0; tab < kPeerTabCount; ++tab) {
        tabs().setCurrentTab(tab);
        settle();
        EXPECT_EQ(shown(page->abRefresh()), tab == 3) << tab;
        EXPECT_EQ(shown(page->groupRefresh()), tab == 4) << tab;
    }
    // The loop above ended on tab 4, so the group button is on screen; on another tab the rising
    // flag would add no turn.
    auto& refresh = page->groupRefresh();
    root->groupModel.groupLoading.set(true);
    EXPECT_EQ(refresh.spinner().turns(), 1);
    // The end of the rotation is called by hand instead of waiting for the animation. With the
    // flag set it adds a second turn; after the flag drops it adds none, and the angle rests at
    // 180 + 720 = 900 degrees.
    refresh.rotationFinished();
    EXPECT_EQ(refresh.spinner().turns(), 2);
    root->groupModel.groupLoading.set(false);
    refresh.rotationFinished();
    EXPECT_EQ(refresh.spinner().turns(), 2);
    EXPECT_DOUBLE_EQ(refresh.rotation(), 180.0 + 2 * 360.0);
}

} // namespace
} // namespace ui::testing
