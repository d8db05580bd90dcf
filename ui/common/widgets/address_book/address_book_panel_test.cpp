// The address-book panel as a user sees it: its states, the book selector, the permission row,
// the tag chips and their selection per book, and the tag header's menu with its switches and
// the web console.

#include "ab_book_selector.h"
#include "address_book_peers_view.h"
#include "testing/ab_panel_fixture.h"

#include <account_notices.h>
#include <custom_alert_dialog.h>
#include <network_error_view.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace ui {
namespace {

using testing::Book;
using Names = std::vector<std::string>;

class AbPanelStates : public testing::AbPanelFixture
{};

TEST_F(AbPanelStates, SignedOutShowsOnlyLoginWhichOpensTheLoginDialogAndANetworkErrorTheSharedView)
{
    useBook(Book::personal, {"work"});
    // An empty user name means signed out, even though a book with tags is already in the model.
    root->userModel.userName.set("");
    auto& ab = show();
    // `shownState()` is the page in view, so it is compared with the parent of a widget known to
    // lie on that page.
    EXPECT_EQ(ab.shownState(), ab.loginButton()->parentWidget());
    EXPECT_EQ(ab.loginButton()->text(), "Login");
    ab.loginButton()->click();
    settle();
    EXPECT_NE(dialog(), nullptr) << "the login dialog";

    root->userModel.userName.set("ann");
    // The user is signed in by now, so the error alone must bring up the shared view; clearing it
    // must lead back to the panel without another sign-in.
    root->userModel.networkError.set("connection refused");
    update();
    EXPECT_EQ(ab.shownState(), ab.networkError());

    root->userModel.networkError.set("");
    update();
    EXPECT_EQ(ab.shownState(), ab.sidePanel()->parentWidget());
}

TEST_F(AbPanelStates, ALanguageChangeTranslatesTheTagHeaderTheChipsAndThePermissionRowAgain)
{
    useBook(Book::personal, {"work"});
    auto& ab = show();
    // From here on every translation reads "T", so whatever is translated anew shows "T" and
    // whatever is stored text keeps its own.
    f.core.answer("translate", "T");
    QEvent change(QEvent::LanguageChange);
    // Sent to the window, not to the panel: Qt passes a language change on to child widgets, and
    // that is how it reaches the panel's `changeEvent`.
    QApplication::sendEvent(window(), &change);
    update();
    auto* title = ab.findChild<QWidget*>("abTagHeader")->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text().toStdString(), "T");
    // The chip is still found by its stored name "Untagged"; only its label is translated.
    ASSERT_NE(chip("Untagged"), nullptr);
    EXPECT_EQ(chip("Untagged")->label().toStdString(), "T");
    EXPECT_EQ(chip("work")->label().toStdString(), "work") << "tag names are not translated";
    EXPECT_EQ(ab.permissionRow()->findChild<QLabel*>("abPermission:cloud_off")->toolTip().toStdString(), "T");
}

TEST_F(AbPanelStates, TheProgressBarShowsOnlyWhileAnEmptyBookLoadsAndTheBannersHideMeanwhile)
{
    auto book = useBook(Book::personal);
    // Both errors are set before loading starts, so the hidden banners below are hidden by the
    // loading and not for want of a message.
    book->pullError.set("pull failed");
    book->pushError.set("push failed");
    book->abLoading.set(true);
    auto& ab = show();
    EXPECT_TRUE(shown(ab.progressBar()));
    EXPECT_FALSE(shown(ab.pullBanner()));
    EXPECT_FALSE(shown(ab.pushBanner()));

    // One tag and no peers is enough for the book to count as not empty, so the bar goes although
    // loading continues.
    book->tags.set({"work"});
    update();
    EXPECT_FALSE(shown(ab.progressBar())) << "a loading book with tags";

    book->abLoading.set(false);
    update();
    EXPECT_FALSE(shown(ab.progressBar()));
    // Nothing sets the errors again after loading: the banners return with the messages that were
    // there all along.
    ASSERT_TRUE(shown(ab.pullBanner()));
    EXPECT_EQ(ab.pullBanner()->text().text(), "pull failed");
    ASSERT_TRUE(shown(ab.pushBanner()));
    EXPECT_EQ(ab.pushBanner()->text().text(), "push failed");
}

TEST_F(AbPanelStates, ClosingTheBannersClearsThePullErrorsAndEmptiesThePushError)
{
    auto book = useBook(Book::personal);
    book->pullError.set("pull failed");
    book->pushError.set("push failed");
    auto& ab = show();
    // The pull banner is closed first and the push error checked in between, which shows that
    // closing one leaves the other's message alone.
    QTest::mouseClick(&ab.pullBanner()->closeButton(), Qt::LeftButton);
    update();
    EXPECT_EQ(book->pullError.get(), "");
    EXPECT_EQ(book->pushError.get(), "push failed");
    // The banner is asked from the panel again, because the update may have replaced the one that
    // was there before.
    QTest::mouseClick(&ab.pushBanner()->closeButton(), Qt::LeftButton);
    update();
    EXPECT_EQ(book->pushError.get(), "");
    EXPECT_FALSE(shown(ab.pullBanner()));
    EXPECT_FALSE(shown(ab.pushBanner()));
}

TEST_F(AbPanelStates, TheSidePanelIsTwoHundredWideAndHiddenWithTheToggle)
{
    useBook(Book::personal);
    auto& ab = show();
    EXPECT_EQ(ab.sidePanel()->width(), AddressBook::kSidePanelWidth);
    // The flag belongs to the instance and not to the panel, so it is set from outside, as the tab
    // page does it; the panel follows on the next rebuild.
    hideAbTagsPanel(instance()).set(true);
    update();
    EXPECT_FALSE(shown(ab.sidePanel()));
    EXPECT_TRUE(shown(ab.peersView()));
    hideAbTagsPanel(instance()).set(false);
    update();
    EXPECT_TRUE(shown(ab.sidePanel()));
}

class AbBookSelectorWidget : public testing::AbPanelFixture
{
protected:
    // Gives the model one book for each name and makes the first one current, so the list must not
    // be empty.
    void books(const Names& names)
    {
        std::vector<std::shared_ptr<BaseAb>> list;
        for (const auto& name : names) {
            const bool personal = name == kPersonalAddressBookName;
            list.push_back(std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(),
                                                AbProfile{"guid-" + name, name, {}, {}, ShareRule::read}, personal));
        }
        root->abModel.addressbooks.set(list);
        root->abModel.currentName.set(names.front());
    }
    Names shownItems(AbBookSelector& selector)
    {
        Names items;
        for (int i = 0; i < selector.filter().rowCount(); ++i) {
            // Reads the stored name of each row left by the search filter. The separator is a row
            // too and comes out as an empty string.
            items.push_back(selector.filter().index(i, 0).data(Qt::UserRole).toString().toStdString());
        }
        return items;
    }
};

TEST_F(AbBookSelectorWidget, ThePersonalBookComesFirstThenASeparatorThenTheOthersSorted)
{
    // "b" is given before "A" on purpose: the order shown must come from sorting and not from the
    // model's list.
    books({kPersonalAddressBookName, "b", "A"});
    auto& ab = show();
    ASSERT_NE(ab.bookSelector(), nullptr);
    EXPECT_EQ(shownItems(*ab.bookSelector()), (Names{kPersonalAddressBookName, "", "A", "b"}));
    EXPECT_EQ(ab.bookSelector()->height(), AbBookSelector::kHeight);

    // With the personal book alone there is nothing to separate, so the empty row has to go as
    // well.
    books({kPersonalAddressBookName});
    update();
    EXPECT_EQ(shownItems(*ab.bookSelector()), (Names{kPersonalAddressBookName})) << "no separator";
}

TEST_F(AbBookSelectorWidget, AbsentInLegacyModeAndWhileTheCurrentNameIsNoBook)
{
    useBook(Book::legacy);
    root->abModel.legacyMode.set(true);
    auto& ab = show();
    EXPECT_EQ(ab.bookSelector(), nullptr);
    root->abModel.legacyMode.set(false);
    books({kPersonalAddressBookName, "Team"});
    // No book has this name, as when the current one has been removed from the list. The selector
    // must vanish and not show a book that isn't there, then return once the name matches again.
    root->abModel.currentName.set("Gone");
    update();
    EXPECT_EQ(ab.bookSelector(), nullptr);
    root->abModel.currentName.set("Team");
    update();
    EXPECT_NE(ab.bookSelector(), nullptr);
}

TEST_F(AbBookSelectorWidget, TheSearchMatchesStoredNamesLowerCased)
{
    books({kPersonalAddressBookName, "Team Berlin", "berlin ops", "Paris"});
    auto& ab = show();
    auto& selector = *ab.bookSelector();
    selector.openPopup();
    selector.search().setText("BERLIN");
    // Upper-case input finds both spellings. The order also shows that sorting ignores case: by
    // code units "Team Berlin" would come first, since "T" sorts before "b".
    EXPECT_EQ(shownItems(selector), (Names{"berlin ops", "Team Berlin"}));
    // The stored name, not the translated one, is searched.
    selector.search().setText("my address");
    EXPECT_EQ(shownItems(selector), (Names{kPersonalAddressBookName}));
    selector.popup().hide();
}

TEST_F(AbBookSelectorWidget, ChoosingSwitchesTheBookAndStoresItAndAFixedOptionDisablesTheSelector)
{
    books({kPersonalAddressBookName, "Team"});
    auto& ab = show();
    ab.bookSelector()->choose("Team");
    settle();
    EXPECT_EQ(root->abModel.currentName.get(), "Team");
    // The whole list of recorded calls is compared, so choosing a book must store its name exactly
    // once.
    EXPECT_EQ(f.core.callsOf({"setLocalUiOption"}), (Names{"setLocalUiOption(current-ab-name, Team)"}));

    f.core.answer("mainIsOptionFixed", true);
    // Changing the name makes the panel build a new selector, which then finds the option fixed.
    root->abModel.currentName.set(kPersonalAddressBookName);
    update();
    EXPECT_FALSE(ab.bookSelector()->isEnabled());
    // `choose()` is called directly, past the disabled widget, to show that it refuses the change
    // by itself.
    ab.bookSelector()->choose("Team");
    settle();
    EXPECT_EQ(root->abModel.currentName.get(), kPersonalAddressBookName);
}

class AbPermissionRowWidget : public testing::AbPanelFixture
{
protected:
    // The icons of the row with their tooltips.
    std::vector<std::pair<std::string, std::string>> icons()
    {
        std::vector<std::pair<std::string, std::string>> shown;
        // Each icon is a label named after its glyph, so the name tells which icon it is and the
        // tooltip what the user reads.
        for (auto* label : panel->permissionRow()->findChildren<QLabel*>()) {
            shown.emplace_back(label->objectName().toStdString(), label->toolTip().toStdString());
        }
        return shown;
    }
};

TEST_F(AbPermissionRowWidget, EachBookKindShowsItsIconsAndTheOwner)
{
    using Icons = std::vector<std::pair<std::string, std::string>>;
    // Shared by the three shared books below: whatever their rule, the owner's icon comes last.
    const std::pair<std::string, std::string> owner{"abPermission:person", "Owner: bob"};
    useBook(Book::personal);
    show();
    // The personal book shows a single icon, with no owner beside it.
    EXPECT_EQ(icons(), (Icons{{"abPermission:cloud_off", "Personal"}}));
    useBook(Book::sharedRead);
    update();
    EXPECT_EQ(icons(), (Icons{{"abPermission:visibility", "Read-only"}, owner}));
    useBook(Book::sharedReadWrite);
    update();
    EXPECT_EQ(icons(), (Icons{{"abPermission:edit", "Read/Write"}, owner}));
    useBook(Book::sharedFull);
    update();
    EXPECT_EQ(icons(), (Icons{{"abPermission:security", "Full Control"}, owner}));
    // Rule 5 matches no icon and the owner is empty, so the row is still there but has nothing in
    // it.
    auto odd = std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(), AbProfile{"g5", "Odd", "", {}, 5}, false);
    root->abModel.addressbooks.set({odd});
    root->abModel.currentName.set("Odd");
    update();
    EXPECT_EQ(icons(), Icons{}) << "rule 5 and no owner";
    // The owner's name is HTML here. The tooltip must hold it escaped, or Qt would take it for
    // rich text and show a bold "eve".
    auto marked = std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(),
                                       AbProfile{"g6", "Marked", "<b>eve</b>", {}, ShareRule::read}, false);
    root->abModel.addressbooks.set({marked});
    root->abModel.currentName.set("Marked");
    update();
    EXPECT_EQ(icons().back(),
              std::make_pair(std::string("abPermission:person"), std::string("Owner: &lt;b&gt;eve&lt;/b&gt;")))
        << "an owner's markup is shown as text";
    useBook(Book::legacy);
    // Legacy mode leaves the row empty too, whatever the book is.
    root->abModel.legacyMode.set(true);
    update();
    EXPECT_EQ(icons(), Icons{});
}

class AbTagListWidget : public testing::AbPanelFixture
{};

TEST_F(AbTagListWidget, UntaggedComesFirstInBothOrdersAndTheSortFlagSortsByCodeUnits)
{
    // The three names separate the orders: unsorted they stay as stored, and by code units "B"
    // (0x42) comes before "a" (0x61) and "b" (0x62). An order ignoring case would put "a" first.
    useBook(Book::personal, {"b", "a", "B"});
    show();
    EXPECT_EQ(chipNames(), (Names{"Untagged", "b", "a", "B"}));
    root->abModel.sortTags.set(true);
    update();
    EXPECT_EQ(chipNames(), (Names{"Untagged", "B", "a", "b"}));
}

TEST_F(AbTagListWidget, ATapTogglesTheSelectionAndEachBookKeepsItsOwn)
{
    auto personal = useBook(Book::personal, {"work", "home"});
    auto team = std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(),
                                     AbProfile{"guid-team", "Team", "bob", {}, ShareRule::readWrite}, false);
    team->tags.set({"ops"});
    root->abModel.addressbooks.set({personal, team});
    show();
    // "home" is tapped before "work" although the book lists it second: the selection keeps the
    // order of the taps.
    chip("home")->click();
    chip("work")->click();
    EXPECT_EQ(personal->selectedTags.get(), (Names{"home", "work"}));
    // The second tap on a chosen chip takes its name out and leaves the rest of the selection as
    // it was.
    chip("home")->click();
    EXPECT_EQ(personal->selectedTags.get(), (Names{"work"}));
    EXPECT_TRUE(chip("work")->isChosen());

    // The chips now belong to the other book, so the tap on "ops" must land in the team's
    // selection and leave the personal one alone.
    root->abModel.currentName.set("Team");
    update();
    EXPECT_EQ(chipNames(), (Names{"Untagged", "ops"}));
    chip("ops")->click();
    EXPECT_EQ(team->selectedTags.get(), (Names{"ops"}));
    root->abModel.currentName.set(kPersonalAddressBookName);
    update();
    EXPECT_EQ(personal->selectedTags.get(), (Names{"work"}));
    // The chip is a new one after two switches, so its chosen state must come from the book's
    // stored selection.
    EXPECT_TRUE(chip("work")->isChosen());
}

TEST_F(AbTagListWidget, ChipsOfAReadOnlyBookHaveNoMenuAndUntaggedNeverHasOne)
{
    // The same tag in a read-only and then a writable book, so the right to write is what makes
    // the menu appear.
    useBook(Book::sharedRead, {"ops"});
    show();
    EXPECT_FALSE(chip("ops")->hasMenu());
    useBook(Book::sharedReadWrite, {"ops"});
    update();
    EXPECT_TRUE(chip("ops")->hasMenu());
    EXPECT_FALSE(chip("Untagged")->hasMenu());
}

TEST_F(AbTagListWidget, ThePeersViewShowsTheSelectedTagsPeersInUnionOrIntersection)
{
    auto book = useBook(Book::personal, {"x", "y"});
    // One peer with both tags, one with a single tag and one with none: union, intersection and
    // "Untagged" then each give a different result.
    auto both = makePeer("100000001");
    both->tags = {"x", "y"};
    auto onlyX = makePeer("100000002");
    onlyX->tags = {"x"};
    auto none = makePeer("100000003");
    book->peers.set({both, onlyX, none});
    // The peers are set in the peers model as well as in the book; nothing is pulled here that
    // would bring them over.
    root->abModel.peersModel.peers.set(book->peers.get());
    auto& ab = show();
    const auto ids = [&] {
        Names shown;
        for (const auto& p : ab.peersView()->shown().peers()) {
            shown.push_back(p->id);
        }
        return shown;
    };
    // With no tag selected nothing is filtered out, not even the peer without tags.
    EXPECT_EQ(ids().size(), 3u);
    book->selectedTags.set({"x", "y"});
    settle();
    EXPECT_EQ(ids(), (Names{"100000001", "100000002"}));
    root->abModel.filterByIntersection.set(true);
    settle();
    EXPECT_EQ(ids(), (Names{"100000001"}));
    // Intersection is still on: "Untagged" alone picks the peer that has no tags.
    book->selectedTags.set({"Untagged"});
    settle();
    EXPECT_EQ(ids(), (Names{"100000003"}));
}

class AbTagHeaderMenu : public testing::AbPanelFixture
{
protected:
    Names menuOf(Book kind)
    {
        useBook(kind, {"work"});
        // Set for every kind and not only for the legacy one, so the table's first row doesn't
        // leave legacy mode on for the rows after it.
        root->abModel.legacyMode.set(kind == Book::legacy);
        return labels(abTagHeaderEntries(instance()));
    }
    void toggleEach(bool custom);
};

TEST_F(AbTagHeaderMenu, TheEntriesPerBook)
{
    // "-" stands for the separator, which appears only together with the web console entry. The
    // legacy book has neither, but is the only one with "Sort tags".
    const Names writable{
        "Add ID", "Add Tag",           "Unselect all tags", "Sync with recent sessions", "Filter by intersection",
        "-",      "ab_web_console_tip"};
    const Names readOnly{"Unselect all tags", "Filter by intersection"};
    const std::vector<std::pair<Book, Names>> table{
        {Book::legacy,
         {"Add ID", "Add Tag", "Unselect all tags", "Sort tags", "Sync with recent sessions",
          "Filter by intersection"}},
        {Book::personal, writable},
        {Book::sharedRead, readOnly},
        {Book::sharedReadWrite, writable},
        {Book::sharedFull, writable},
        {Book::placeholder, readOnly},
    };
    for (const auto& [kind, expected] : table) {
        EXPECT_EQ(menuOf(kind), expected) << int(kind);
    }
}

// Each switch writes "Y", then "N" in a custom client or "" otherwise, and sets its flag at once.
void AbTagHeaderMenu::toggleEach(bool custom)
{
    f.core.answer("isCustomClient", custom);
    useBook(Book::legacy, {"work"});
    root->abModel.legacyMode.set(true);
    struct Case
    {
        std::string label;
        std::string key;
        // Null for the recent-sessions switch, for which only the stored option and the switch's
        // own state are checked.
        Rx<bool>* flag;
    };
    const std::vector<Case> cases{
        {"Sort tags", "sync-ab-tags", &root->abModel.sortTags},
        {"Filter by intersection", "filter-ab-by-intersection", &root->abModel.filterByIntersection},
        {"Sync with recent sessions", "sync-ab-with-recent-sessions", nullptr}};
    for (const auto& c : cases) {
        // Fetched anew in each round, so a switch isn't judged by entries made before an earlier
        // one changed its option.
        auto entries = abTagHeaderEntries(instance());
        auto toggle = entry<MenuEntrySwitch>(entries, c.label);
        ASSERT_NE(toggle, nullptr) << c.label;
        EXPECT_TRUE(toggle->isEnabled());
        EXPECT_TRUE(toggle->options.dismissOnClicked);
        // `setOption` only takes effect when its task runs, so it is spawned and settled before
        // anything is checked.
        instance().spawn(toggle->setOption(true));
        settle();
        EXPECT_EQ(f.core.option("local", c.key), "Y") << c.label;
        EXPECT_TRUE(toggle->curOption().get()) << c.label;
        if (c.flag) {
            EXPECT_TRUE(c.flag->get()) << c.label;
        }
        instance().spawn(toggle->setOption(false));
        settle();
        // An option never written and one written as "" both count as the default here; a custom
        // client must have the explicit "N".
        EXPECT_EQ(f.core.option("local", c.key).value_or(""), custom ? "N" : "") << c.label;
        if (c.flag) {
            EXPECT_FALSE(c.flag->get()) << c.label;
        }
    }
    f.core.answer("mainIsOptionFixed", true);
    // Built after the options are reported as fixed, since these new entries are the ones that
    // must come out disabled.
    auto entries = abTagHeaderEntries(instance());
    for (const auto& c : cases) {
        EXPECT_FALSE(entry<MenuEntrySwitch>(entries, c.label)->isEnabled()) << c.label;
    }
}

TEST_F(AbTagHeaderMenu, EachSwitchWritesYOrTheDefaultAndSetsItsFlagAtOnce)
{
    toggleEach(false);
}

TEST_F(AbTagHeaderMenu, EachSwitchWritesNWhenOffInACustomClient)
{
    toggleEach(true);
}

TEST_F(AbTagHeaderMenu, TheWebConsoleOpensAnHttpsAddressAndIgnoresAnFtpOne)
{
    useBook(Book::personal);
    for (const std::string address :
         {"https://console.example", "http://console.example:21114", "ftp://files.example"}) {
        f.core.answer("mainGetApiServer", address);
        // Choosing the entry must succeed for all three addresses. The ftp one is dropped later,
        // when it would be opened, and so is missing from the list below.
        ASSERT_TRUE(choose(abTagHeaderEntries(instance()), "ab_web_console_tip"));
    }
    // Both web schemes are let through and a port is kept; an address without a path gains a
    // trailing slash.
    EXPECT_EQ(opener->opened, (Names{"https://console.example/", "http://console.example:21114/"}));
}

TEST_F(AbTagHeaderMenu, UnselectAllTagsClearsTheCurrentBooksSelection)
{
    auto book = useBook(Book::personal, {"work"});
    // "Untagged" is selected as well, to show that it is cleared along with the real tags.
    book->selectedTags.set({"work", "Untagged"});
    ASSERT_TRUE(choose(abTagHeaderEntries(instance()), "Unselect all tags"));
    EXPECT_TRUE(book->selectedTags.get().empty());
}

} // namespace
} // namespace ui
