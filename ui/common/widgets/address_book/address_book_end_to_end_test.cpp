// The panel against the scripted account server through the real address-book model: adding a
// tag, renaming it (its colour goes with it), recolouring it, adding an id with a tag and
// deleting a peer each reach the server's books and show in the panel after the re-pull.

#include "ab_add_dialogs.h"
#include "ab_tag_menu.h"
#include "address_book_panel.h"
#include "address_book_peers_view.h"

#include <ab_fixture.h>
#include <address_book_tag.h>
#include <custom_alert_dialog.h>
#include <user_model.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ui {
namespace {

using Names = std::vector<std::string>;

class PickColour final : public ColorPicker
{
public:
    // Ignores the parent and the starting colour and returns what the test stored, so `colour` has
    // to be set before the entry that opens the picker is run.
    QColor pick(QWidget*, QColor) override { return colour; }
    QColor colour;
};

class AbPanelEndToEnd : public testing::AbFixture
{
protected:
    void SetUp() override
    {
        AbFixture::SetUp();
        setColorPicker(*f.instance, picker);
        // One book with one peer and one tag: the peer "100000001" carries "old", whose colour
        // 0xFF0000FF is opaque blue in ARGB order.
        serve({{"pg",
                {{"peers", Json::array({peer("100000001", {{"tags", Json::array({"old"})}})})},
                 {"tags", Json::array({{{"name", "old"}, {"color", 0xFF0000FF}}})}}}});
        // The list is pulled before the panel is made, so the panel's first build already has a
        // book to show.
        pullList();
        f.instance->window()->show();
        panel = std::make_unique<AddressBook>(*f.instance, QMargins(12, 0, 3, 0), f.instance->window());
        panel->setGeometry(0, 0, 800, 600);
        panel->show();
        turn();
    }
    void TearDown() override
    {
        // The panel holds references into the instance and is a child of its window. Resetting it
        // first takes it out of the window's children, so it is neither deleted twice nor left
        // using a destroyed instance.
        panel.reset();
        AbFixture::TearDown();
    }
    // What is due now; virtual time stays, so no request's timeout fires early.
    void turn()
    {
        // The order matters: due work changes the models, posted events deliver what follows from
        // it, and the rebuild then shows the result. Deferred deletes are asked for by type,
        // because outside an event loop the plain call leaves them queued.
        f.scheduler->runPending();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        panel->rebuildNow();
    }
    bool waitFor(const std::function<bool()>& done)
    {
        return testing::pumpUntil(*f.scheduler, [&] {
            turn();
            return done();
        });
    }
    Json serverBook() { return server->state()["ab"]["books"]["pg"]; }
    Names serverTags()
    {
        Names names;
        // The book is copied into a local first. Looping over `serverBook()["tags"]` directly
        // would leave the loop on a part of a destroyed temporary.
        const Json book = serverBook();
        for (const auto& tag : book["tags"]) {
            names.push_back(tag["name"]);
        }
        return names;
    }
    std::uint32_t serverColour(const std::string& name)
    {
        const Json book = serverBook();
        for (const auto& tag : book["tags"]) {
            if (tag["name"] == name) {
                return tag["color"];
            }
        }
        // A missing tag gives 0, which is fully transparent and so can't equal the opaque colour a
        // test waits for.
        return 0;
    }
    Names serverPeers()
    {
        Names ids;
        const Json book = serverBook();
        for (const auto& p : book["peers"]) {
            ids.push_back(p["id"]);
        }
        return ids;
    }
    Names chips()
    {
        Names names;
        for (auto* chip : panel->tagChips()) {
            names.push_back(chip->name());
        }
        return names;
    }
    Names shownPeers()
    {
        Names ids;
        // Reads what the view shows after the tag filter, not the book's whole peer list.
        for (const auto& p : panel->peersView()->shown().peers()) {
            ids.push_back(p->id);
        }
        return ids;
    }
    CustomAlertDialog* dialog() { return f.instance->window()->findChild<CustomAlertDialog*>(); }
    template <class W>
    W* part(const QString& name)
    {
        return dialog() ? dialog()->findChild<W*>(name) : nullptr;
    }
    void press(const QString& label)
    {
        auto* button = dialog() ? dialog()->findChild<QPushButton*>("dialogButton:" + label) : nullptr;
        ASSERT_NE(button, nullptr) << label.toStdString();
        button->click();
        turn();
    }
    // Finds a menu entry by its visible text: each entry's label is built without a parent, read
    // and freed again, and the action of the matching one is run. No menu is opened.
    void chipEntry(const std::string& tag, const std::string& label)
    {
        for (const auto& entry : abTagChipEntries(*f.instance, tag)) {
            auto button = std::dynamic_pointer_cast<MenuEntryButton>(entry);
            std::unique_ptr<QWidget> child(button->childBuilder(MenuTextStyle{}));
            if (qobject_cast<QLabel*>(child.get())->text().toStdString() == label) {
                button->action();
                turn();
                return;
            }
        }
        ADD_FAILURE() << label;
    }

    // Shared with the instance, so a test can change the colour after the set-up has registered
    // the picker.
    std::shared_ptr<PickColour> picker = std::make_shared<PickColour>();
    std::unique_ptr<AddressBook> panel;
};

TEST_F(AbPanelEndToEnd, TagEditsReachTheServerAndShowAfterTheRePull)
{
    EXPECT_EQ(chips(), (Names{"Untagged", "old"}));

    abAddTag(*f.instance);
    turn();
    part<QPlainTextEdit>("tagNames")->setPlainText("new");
    press("OK");
    ASSERT_TRUE(waitFor([&] { return chips() == Names{"Untagged", "old", "new"}; }));
    EXPECT_EQ(serverTags(), (Names{"old", "new"}));
    // Remembered before the rename, to compare with the colour found under the new name.
    const std::uint32_t colour = model().getCurrentAbTagColor("new");

    chipEntry("new", "Rename");
    ASSERT_NE(dialog(), nullptr);
    // The blanks around the name are there to be trimmed: " fresh " has to arrive as "fresh".
    dialog()->findChild<QLineEdit*>()->setText(" fresh ");
    press("Save");
    ASSERT_TRUE(waitFor([&] { return chips() == Names{"Untagged", "old", "fresh"}; }));
    EXPECT_EQ(serverTags(), (Names{"old", "fresh"}));
    EXPECT_EQ(model().getCurrentAbTagColor("fresh"), colour) << "the colour moves with the name";

    picker->colour = QColor(0xFF00AA00);
    chipEntry("fresh", "Change Color");
    // The server is awaited before the chip, since the chip follows only with the re-pull. The
    // renamed tag is still last, so `back()` is its chip.
    ASSERT_TRUE(waitFor([&] { return serverColour("fresh") == 0xFF00AA00; }));
    ASSERT_TRUE(waitFor([&] { return panel->tagChips().back()->tagColour() == QColor(0xFF00AA00); }));
}

TEST_F(AbPanelEndToEnd, AnIdAddedWithATagAndADeletedPeerShowOnTheServerAndInThePanel)
{
    EXPECT_EQ(shownPeers(), Names{"100000001"});
    addIdToCurrentAb(*f.instance);
    turn();
    // The id is typed in groups and stored without the blanks, as "222333444".
    part<QLineEdit>("id")->setText("222 333 444");
    part<QLineEdit>("alias")->setText("Lab");
    part<AddressBookTag>("addressBookTag:old")->click();
    press("OK");
    // The server is read straight after the dialog has gone, so the id must have reached it by
    // then; only the panel is waited for.
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    EXPECT_EQ(serverPeers(), (Names{"100000001", "222333444"}));
    EXPECT_EQ(serverBook()["peers"][1]["tags"], Json::array({"old"}));
    ASSERT_TRUE(waitFor([&] { return shownPeers().size() == 2; }));

    model().selectedTags().set({"old"});
    turn();
    EXPECT_EQ(shownPeers().size(), 2u) << "both carry the tag";

    run(model().deletePeers({"100000001"}));
    EXPECT_EQ(serverPeers(), Names{"222333444"});
    // The tag "old" is still selected here. The remaining peer carries it too, so the filter
    // doesn't hide it.
    ASSERT_TRUE(waitFor([&] { return shownPeers() == Names{"222333444"}; }));
}

} // namespace
} // namespace ui
