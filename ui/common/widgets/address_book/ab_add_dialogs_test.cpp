// The Add-Tag and Add-ID dialogs as a user fills them in, against the scripted account server:
// how the typed text becomes names, the refused "Untagged", the id without its spaces, the
// password row and warning outside the personal book, the note's limit and the errors shown.

#include "ab_add_dialogs.h"
#include "testing/ab_panel_fixture.h"

#include <fake_api_server.h>
#include <task_runner.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace ui {
namespace {

using testing::Book;
using Json = nlohmann::ordered_json;
using Names = std::vector<std::string>;

class AbAddDialogs : public testing::AbServedPanelFixture
{
protected:
    // The book of `kind` with its tags, served by the account server under its guid.
    std::shared_ptr<BaseAb> served(Book kind, Names tags = {})
    {
        auto book = useBook(kind, tags);
        Json list = Json::array();
        for (const auto& t : tags) {
            list.push_back({{"name", t}, {"color", 0xFF2F628C}});
        }
        server->setState(
            {{"ab", {{"books", {{book->sharedProfile()->guid, {{"peers", Json::array()}, {"tags", list}}}}}}}});
        return book;
    }
    Json sent(const std::shared_ptr<BaseAb>& book, const std::string& route)
    {
        return server->requestsTo(route + book->sharedProfile()->guid);
    }
    Names addedTags(const std::shared_ptr<BaseAb>& book)
    {
        Names names;
        for (const auto& request : sent(book, "/api/ab/tag/add/")) {
            names.push_back(Json::parse(request["body"].get<std::string>())["name"]);
        }
        return names;
    }
    void addTag(const QString& text)
    {
        abAddTag(instance());
        settle();
        ASSERT_NE(part<QPlainTextEdit>("tagNames"), nullptr);
        part<QPlainTextEdit>("tagNames")->setPlainText(text);
        press("OK");
    }
    void addId(const QString& id)
    {
        addIdToCurrentAb(instance());
        settle();
        ASSERT_NE(part<QLineEdit>("id"), nullptr);
        part<QLineEdit>("id")->setText(id);
    }
    QString idError() { return part<QLabel>("idError") ? part<QLabel>("idError")->text() : QString(); }
};

class AbAddTagDialog : public AbAddDialogs
{};

TEST_F(AbAddTagDialog, TheTextIsSplitIntoNamesAndEmptyOnesAreDropped)
{
    const std::vector<std::pair<QString, Names>> table{{"a, b;c  d", {"a", "b", "c", "d"}}, {",a,", {"a"}}};
    for (const auto& [typed, names] : table) {
        server->reset();
        server->setState({{"tokens", {{"tok-panel", "ann"}}}});
        auto book = served(Book::personal);
        addTag(typed);
        EXPECT_EQ(dialog(), nullptr) << "closed without waiting";
        ASSERT_TRUE(waitFor([&] { return addedTags(book).size() == names.size(); })) << typed.toStdString();
        EXPECT_EQ(addedTags(book), names);
    }
}

TEST_F(AbAddTagDialog, UntaggedIsRefusedWithTheToastAndTheDialogStaysWithoutItsProgressBar)
{
    auto book = served(Book::personal);
    addTag("x Untagged");
    EXPECT_EQ(toasts(), Names{"Tag name cannot be \"Untagged\""});
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(part<QPlainTextEdit>("tagNames")->toPlainText(), "x Untagged");
    EXPECT_FALSE(part<QProgressBar>("progress")->isVisibleTo(dialog()));
    settle();
    EXPECT_TRUE(addedTags(book).empty());
}

TEST_F(AbAddTagDialog, TheTranslatedUntaggedIsRefusedTooAndOnlySpacesCloseWithNothingAdded)
{
    auto book = served(Book::personal);
    f.core.answer("translate", "Sans");
    addTag("x Sans");
    EXPECT_EQ(toasts(), Names{"Tag name cannot be \"Sans\""});
    press("Cancel");
    addTag("   \n ");
    EXPECT_EQ(dialog(), nullptr);
    settle();
    EXPECT_TRUE(addedTags(book).empty());
}

class AbAddIdDialog : public AbAddDialogs
{};

TEST_F(AbAddIdDialog, TheIdIsSentWithoutSpacesTheAliasTrimmedAndThePasswordAsTyped)
{
    auto book = served(Book::sharedReadWrite, {"work", "home"});
    addId("123 456 789");
    part<QLineEdit>("alias")->setText("  Office  ");
    ASSERT_NE(part<QLineEdit>("password"), nullptr);
    part<QLineEdit>("password")->setText(" pw ");
    part<QPlainTextEdit>("note")->setPlainText("second floor");
    part<AddressBookTag>("addressBookTag:home")->click();
    part<AddressBookTag>("addressBookTag:work")->click();
    EXPECT_NE(part<QWidget>("shareWarning"), nullptr);
    press("OK");
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    const Json added = sent(book, "/api/ab/peer/add/");
    ASSERT_EQ(added.size(), 1u);
    const Json body = Json::parse(added[0]["body"].get<std::string>());
    EXPECT_EQ(body["id"], "123456789");
    EXPECT_EQ(body["alias"], "Office");
    EXPECT_EQ(body["password"], " pw ");
    EXPECT_EQ(body["note"], "second floor");
    EXPECT_EQ(body["tags"], Json::array({"home", "work"})) << "in the order tapped";
}

TEST_F(AbAddIdDialog, AnEmptyIdClosesAndAPresentOneIsRefused)
{
    auto book = served(Book::personal);
    addId("");
    press("OK");
    EXPECT_EQ(dialog(), nullptr);
    book->peers.set({makePeer("123456789")});
    addId("123 456 789");
    press("OK");
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(idError(), "ID already exists");
    EXPECT_FALSE(part<QProgressBar>("progress")->isVisibleTo(dialog()));
    settle();
    EXPECT_TRUE(sent(book, "/api/ab/peer/add/").empty());
}

TEST_F(AbAddIdDialog, ThePersonalBookHasNoPasswordRowNoWarningAndABookWithoutTagsNoTagsLabel)
{
    served(Book::personal);
    addId("1");
    EXPECT_EQ(part<QLineEdit>("password"), nullptr);
    EXPECT_EQ(part<QWidget>("shareWarning"), nullptr);
    EXPECT_EQ(part<QLabel>("tagsLabel"), nullptr);
    press("Cancel");
    served(Book::personal, {"work"});
    addId("1");
    EXPECT_NE(part<QLabel>("tagsLabel"), nullptr);
}

TEST_F(AbAddIdDialog, TheNoteStopsAtThreeHundredCharacters)
{
    served(Book::personal);
    addId("1");
    auto* note = part<QPlainTextEdit>("note");
    note->setPlainText(QString(320, 'n'));
    EXPECT_EQ(note->toPlainText().size(), 300);
}

TEST_F(AbAddIdDialog, TheModelsErrorIsShownUnchangedAndAFullBookOpensNoDialog)
{
    auto book = served(Book::sharedReadWrite);
    server->scenario({{"method", "POST"},
                      {"path", "/api/ab/peer/add/guid-team"},
                      {"status", 200},
                      {"body", {{"error", "Peer exists in <b>another</b> book"}}}});
    addId("42");
    press("OK");
    ASSERT_TRUE(waitFor([&] { return !idError().isEmpty(); }));
    EXPECT_EQ(idError(), "Peer exists in <b>another</b> book");
    EXPECT_EQ(part<QLabel>("idError")->textFormat(), Qt::PlainText);
    EXPECT_EQ(part<QLineEdit>("id")->text(), "42") << "the fields as typed";
    press("Cancel");

    root->abModel.maxPeerOneAb = 1;
    book->peers.set({makePeer("7")});
    addIdToCurrentAb(instance());
    settle();
    EXPECT_EQ(dialog(), nullptr);
}

} // namespace
} // namespace ui
