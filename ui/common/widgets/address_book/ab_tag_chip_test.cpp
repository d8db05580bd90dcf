// The tag chip as a user sees it (colours of the box, dot and label, "Untagged"), and its menu:
// Rename with its validator, Change Color through the picker, Delete at once. The edits reach
// the scripted account server.

#include "testing/ab_panel_fixture.h"

#include <fake_api_server.h>
#include <task_runner.h>

#include <QLineEdit>

namespace ui {
namespace {

using testing::Book;
using Json = nlohmann::ordered_json;

// Gives the tests one book known to both the local model and the scripted server, so an edit made
// through a chip's menu can be checked by the request it causes.
class AbTagChip : public testing::AbServedPanelFixture
{
protected:
    // A shared read/write book with the tags "work" (red) and "home" (no colour), on the server too.
    std::shared_ptr<BaseAb> teamBook()
    {
        auto book = useBook(Book::sharedReadWrite, {"work", "home"});
        // Only "work" gets a colour here, as ARGB with the alpha first; "home" is left out so that
        // its chip has to fall back to a derived one.
        book->tagColors.set(TagColors{{"work", 0xFFFF0000}});
        server->setState({{"ab",
                           {{"books",
                             {{"guid-team",
                               {{"peers", Json::array()},
                                {"tags", Json::array({{{"name", "work"}, {"color", 0xFFFF0000}},
                                                      {{"name", "home"}, {"color", 0}}})}}}}}}}});
        return book;
    }
    // The requests recorded for exactly this route; an empty result means no such call was made.
    Json sent(const std::string& route) { return server->requestsTo(route); }
    MenuEntries menuOf(const std::string& tag) { return abTagChipEntries(instance(), tag); }
    QLabel* dialogText(const QString& text)
    {
        // Without a dialog the loop runs over an empty list and the result is null. isVisibleTo
        // leaves out a label that is hidden inside the dialog, so a message that exists but isn't
        // shown doesn't count.
        for (auto* label : dialog() ? dialog()->findChildren<QLabel*>() : QList<QLabel*>()) {
            if (label->text() == text && label->isVisibleTo(dialog())) {
                return label;
            }
        }
        return nullptr;
    }
};

TEST_F(AbTagChip, SelectedAndUnselectedColoursOfTheBoxTheDotAndTheLabel)
{
    auto book = teamBook();
    show();
    const auto& scheme = MyTheme::current(instance()).scheme;
    AddressBookTag* work = chip("work");
    EXPECT_EQ(work->boxColour(), scheme.surface);
    EXPECT_EQ(work->dotColour(), QColor(0xFFFF0000));
    EXPECT_EQ(work->labelColour(), scheme.onSurface);
    // Selecting swaps the roles: the tag's colour moves from the dot to the box, and dot and label
    // turn white.
    work->click();
    EXPECT_TRUE(work->isChosen());
    EXPECT_EQ(work->boxColour(), QColor(0xFFFF0000));
    EXPECT_EQ(work->dotColour(), QColor(Qt::white));
    EXPECT_EQ(work->labelColour(), QColor(Qt::white));

    // A tag without a stored colour takes the palette's, for the dot and the selected box alike.
    AddressBookTag* home = chip("home");
    // The expected colour is asked from the model, so the test doesn't depend on which palette
    // entry the name gets.
    const QColor derived = QColor::fromRgba(root->abModel.getCurrentAbTagColor("home"));
    EXPECT_TRUE(derived.isValid());
    EXPECT_EQ(home->dotColour(), derived);
    home->click();
    EXPECT_EQ(home->boxColour(), derived);
}

TEST_F(AbTagChip, UntaggedIsTranslatedWithoutADotAndWithoutAMenuEvenWhenWritable)
{
    useBook(Book::personal, {"work"});
    f.core.answer("translate", "Sans étiquette");
    show();
    AddressBookTag* untagged = chip("Untagged");
    ASSERT_NE(untagged, nullptr);
    EXPECT_EQ(untagged->label(), "Sans étiquette");
    EXPECT_FALSE(untagged->dotColour().isValid());
    EXPECT_FALSE(untagged->hasMenu());
    // Setting a handler must not give this chip a menu, and the handler fails the test if the
    // right click below reaches it.
    untagged->setMenuHandler([](QPoint) { ADD_FAILURE() << "a menu on Untagged"; });
    EXPECT_FALSE(untagged->hasMenu());
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(4, 4), untagged->mapToGlobal(QPoint(4, 4)));
    // sendEvent delivers before it returns, so a wrongly opened menu would already have been
    // reported here.
    QApplication::sendEvent(untagged, &right);
    EXPECT_EQ(chip("work")->label(), "work") << "other names are shown as they are";
}

TEST_F(AbTagChip, AChipOutlivingItsBooksSelectionPaintsUnselected)
{
    // Held by pointer so that the list can be destroyed while the chip is still alive.
    auto selection = std::make_unique<RxList<std::string>>();
    selection->set({"work"});
    AddressBookTag chip(instance(), "work", *selection, {}, window());
    chip.show();
    EXPECT_TRUE(chip.isChosen());
    selection.reset();
    EXPECT_FALSE(chip.isChosen());
    // Painting happens at once and not through a later event, so the paint code runs within the
    // test, after the selection is gone.
    chip.repaint();
}

TEST_F(AbTagChip, ARightClickAsksForTheMenuAtThePress)
{
    useBook(Book::personal, {"work"});
    show();
    std::vector<QPoint> asked;
    AddressBookTag* work = chip("work");
    work->setMenuHandler([&asked](QPoint at) { asked.push_back(at); });
    const QPoint global = work->mapToGlobal(QPoint(5, 6));
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(5, 6), global);
    QApplication::sendEvent(work, &right);
    // Exactly one request, and at the global position, not at the chip's own (5, 6).
    EXPECT_EQ(asked, std::vector<QPoint>{global});
    EXPECT_EQ(labels(menuOf("work")), (std::vector<std::string>{"Rename", "Change Color", "Delete"}));
}

TEST_F(AbTagChip, RenameRefusesAnEmptyOrTakenNameAndAnUnchangedOneChangesNothing)
{
    teamBook();
    ASSERT_TRUE(choose(menuOf("work"), "Rename"));
    // The dialog rebuilds its field after each refusal.
    const auto edit = [this] { return dialog() ? dialog()->findChild<QLineEdit*>() : nullptr; };
    ASSERT_NE(edit(), nullptr);
    EXPECT_EQ(edit()->text(), "work");
    // Two spaces count as empty after trimming, and "home" is the other tag of teamBook, so it is
    // taken.
    const std::vector<std::pair<QString, QString>> refused{
        {"", "Can not be empty"}, {"  ", "Can not be empty"}, {"home", "Already exists"}};
    for (const auto& [typed, message] : refused) {
        edit()->setText(typed);
        press("Save");
        EXPECT_NE(dialogText(message), nullptr) << typed.toStdString();
        ASSERT_NE(dialog(), nullptr) << "the dialog stays";
    }
    // Trimmed, this is the tag's own name: the validator lets it pass and the dialog closes, but
    // no rename is started.
    edit()->setText("  work ");
    press("Save");
    // Lets pending work finish first; otherwise the check for no request could pass merely because
    // it came too early.
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(sent("/api/ab/tag/rename/guid-team").empty()) << "the same name after trimming";
}

TEST_F(AbTagChip, CancelOfThePickerMakesNoCallAndAnotherColourIsStored)
{
    teamBook();
    ASSERT_TRUE(choose(menuOf("work"), "Change Color"));
    // No answer has been set on the picker yet, so this first round plays the cancel.
    ASSERT_EQ(picker->starts.size(), 1u);
    EXPECT_EQ(picker->starts[0], QColor(0xFFFF0000)) << "the tag's colour to start";
    settle();
    EXPECT_TRUE(sent("/api/ab/tag/update/guid-team").empty()) << "cancel";

    picker->answer = QColor(0xFFFF0000);
    ASSERT_TRUE(choose(menuOf("work"), "Change Color"));
    settle();
    EXPECT_TRUE(sent("/api/ab/tag/update/guid-team").empty()) << "the same colour";

    picker->answer = QColor(0xFF00FF00);
    ASSERT_TRUE(choose(menuOf("work"), "Change Color"));
    // The request arrives some time after the click, so the test waits for it before reading its
    // body.
    ASSERT_TRUE(waitFor([&] { return !sent("/api/ab/tag/update/guid-team").empty(); }));
    // The recorded body is itself a string of JSON and needs a parse of its own. The colour in it
    // is a plain number, 0xFF00FF00, alpha included.
    const Json body = Json::parse(sent("/api/ab/tag/update/guid-team")[0]["body"].get<std::string>());
    EXPECT_EQ(body["name"], "work");
    EXPECT_EQ(body["color"], 0xFF00FF00);
}

TEST_F(AbTagChip, DeleteAsksNothingAndDeletesTheTag)
{
    teamBook();
    ASSERT_TRUE(choose(menuOf("home"), "Delete"));
    EXPECT_EQ(dialog(), nullptr) << "no confirmation";
    ASSERT_TRUE(waitFor([&] { return !sent("/api/ab/tag/guid-team").empty(); }));
    EXPECT_EQ(sent("/api/ab/tag/guid-team")[0]["method"], "DELETE");
    // The body is a bare array of tag names, not an object.
    EXPECT_EQ(Json::parse(sent("/api/ab/tag/guid-team")[0]["body"].get<std::string>()), Json::array({"home"}));
}

} // namespace
} // namespace ui
