// The address-book tab as a user sees it, into <build>/screenshots/address_book_*.png: a personal
// book with tags selected, a shared read-only book, legacy mode, the signed-out state, both add
// dialogs and a tag chip's menu.

#include "ab_add_dialogs.h"
#include "address_book_peers_view.h"
#include "testing/ab_panel_fixture.h"

#include <popup_menu.h>
#include <screenshot.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ui {
namespace {

using testing::Book;

// Adds peers and a capture helper to the panel fixture. The single test leads one panel through
// its states, so each picture builds on what the steps before it left behind, and their order
// matters.
class AbPanelScreenshots : public testing::AbPanelFixture
{
protected:
    // Believable peers carrying the book's tags.
    void fill(const std::shared_ptr<BaseAb>& book)
    {
        const auto peer = [](std::string id, std::string alias, std::string platform, std::vector<std::string> tags) {
            auto p = makePeer(id, alias, platform);
            p->tags = std::move(tags);
            return p;
        };
        // With "Berlin" and "Office" selected, four of these peers pass in union and only "Meeting
        // room" passes in intersection. The Android peer has neither alias nor tags, so a
        // selection of named tags hides it.
        book->peers.set({peer("512384907", "Anna's laptop", "Mac OS", {"Design", "Berlin"}),
                         peer("741852963", "Front desk", "Windows", {"Office"}),
                         peer("220450981", "Build server", "Linux", {"Servers", "Berlin"}),
                         peer("306118425", "", "Android", {}),
                         peer("664201337", "Meeting room", "Windows", {"Office", "Berlin"})});
        // "Berlin" is left without a colour of its own here.
        book->tagColors.set(TagColors{{"Design", 0xFFE91E63}, {"Office", 0xFF3F51B5}, {"Servers", 0xFF009688}});
        // The peers view lists the model's peers, not the book's, so the book's list has to be
        // copied there as well.
        root->abModel.peersModel.peers.set(book->peers.get());
    }
    void shoot(const std::string& name, QWidget* widget = nullptr)
    {
        settle();
        // The card list lays its rows out on a timer of its own.
        if (panel) {
            panel->peersView()->cards().doItemsLayout();
        }
        // Without a widget the whole window is captured, not just the panel.
        const std::string path = testing::screenshot(widget ? *widget : *window(), name);
        // An expectation rather than an assertion, so one failed picture does not stop the later
        // ones.
        EXPECT_FALSE(path.empty()) << name;
    }
};

TEST_F(AbPanelScreenshots, TheTabsStatesDialogsAndAChipMenu)
{
    auto personal = useBook(Book::personal, {"Berlin", "Design", "Office", "Servers", "A tag with a very long name"});
    // The owner "bob" is not the signed-in "ann", and the share rule grants reading only.
    auto team = std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(),
                                     AbProfile{"guid-team", "Support team", "bob", {}, ShareRule::read}, false);
    team->tags.set({"Office", "Berlin"});
    root->abModel.addressbooks.set({personal, team});
    fill(personal);
    personal->selectedTags.set({"Berlin", "Office"});
    show();
    shoot("address_book_personal_tags_selected");

    root->abModel.currentName.set("Support team");
    // The model has one peer list, so this replaces the personal book's peers in it.
    fill(team);
    update();
    shoot("address_book_shared_read_only");

    useBook(Book::legacy, {"Home", "Work"});
    root->abModel.legacyMode.set(true);
    fill(root->abModel.currentBook());
    update();
    shoot("address_book_legacy");

    // Legacy mode is switched off again before the shared book is set up, or the next pictures
    // would still be taken in it.
    root->abModel.legacyMode.set(false);
    useBook(Book::sharedReadWrite, {"Berlin", "Office"});
    fill(root->abModel.currentBook());
    update();
    abAddTag(instance());
    settle();
    // The text mixes a comma and a semicolon, both of which splitTagNames takes as separators.
    part<QPlainTextEdit>("tagNames")->setPlainText("Paris, Lisbon; Remote");
    shoot("address_book_add_tag_dialog");
    press("Cancel");

    addIdToCurrentAb(instance());
    settle();
    part<QLineEdit>("id")->setText("123456789");
    part<QLineEdit>("alias")->setText("Reception");
    part<AddressBookTag>("addressBookTag:Office")->click();
    shoot("address_book_add_id_dialog");
    press("Cancel");

    // The empty rectangle anchors the menu to a point 10 pixels inside the chip, in screen
    // coordinates.
    showAbMenu(instance(), *chip("Office"), abTagChipEntries(instance(), "Office"),
               QRect(chip("Office")->mapToGlobal(QPoint(10, 10)), QSize(0, 0)));
    settle();
    // The menu is a top-level window, so it is looked for among the application's windows; hidden
    // menus are passed over.
    PopupMenuWindow* menu = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* m = qobject_cast<PopupMenuWindow*>(top); m && m->isVisible()) {
            menu = m;
        }
    }
    // An assertion, because the pointer is dereferenced below.
    ASSERT_NE(menu, nullptr);
    shoot("address_book_chip_menu", menu);
    menu->dismiss();
    settle();

    // An empty user name stands for signed out; the fixture had set "ann".
    root->userModel.userName.set("");
    update();
    shoot("address_book_signed_out");
}

} // namespace
} // namespace ui
