// The address-book dialogs over the window-wide root's address-book model: which books are
// offered, the typed name that must match, the note's limit, the shared password's buttons and
// warning, and the tags chosen in the order tapped. The books' requests go to the scripted
// account server, which keeps what they change.

#include "address_book_dialogs.h"

#include <address_book_tag.h>
#include <api_server_suite.h>
#include <dialog_fixture.h>
#include <task_runner.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

namespace ui {
namespace {

// Each test builds its books with book(), fills their peers and tags, calls serve() where the
// server must know them, then opens a dialog and drives it through object names. serve() copies
// the state of that moment, so it comes after the books are filled.
class AddressBookDialogs : public testing::WithApiServer<testing::DialogFixture>
{
protected:
    using Json = nlohmann::ordered_json;

    void SetUp() override
    {
        ASSERT_TRUE(server->running());
        serveSignedIn("tok-dialogs");
    }

    AbModel& model() { return root->abModel; }
    std::shared_ptr<Ab> book(const std::string& name, bool canWrite = true)
    {
        const int rule = canWrite ? ShareRule::readWrite : ShareRule::read;
        // The guid counts the books already there: the first becomes guid-0, the next guid-1. It
        // stays unique only while books are added and none is removed between calls.
        const std::string guid = "guid-" + std::to_string(model().addressbooks.get().size());
        auto b = std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(), AbProfile{guid, name, {}, {}, rule},
                                      name == kPersonalAddressBookName);
        auto books = model().addressbooks.get();
        books.push_back(b);
        model().addressbooks.set(books);
        return b;
    }
    // The server takes the books' peers and tags as they are now.
    void serve()
    {
        Json books = Json::object();
        for (const auto& b : model().addressbooks.get()) {
            Json peers = Json::array();
            for (const auto& p : b->peers.get()) {
                peers.push_back(p->toJson());
            }
            Json tags = Json::array();
            for (const auto& tag : b->tags.get()) {
                tags.push_back({{"name", tag}, {"color", 0xFF2F628C}});
            }
            // Keyed by the same guid that sentTo() puts at the end of a route.
            books[b->sharedProfile()->guid] = {{"peers", peers}, {"tags", tags}};
        }
        server->setState({{"ab", {{"books", books}}}});
    }
    // Until the server answered and what the answer closes is gone.
    bool waitFor(const std::function<bool()>& done)
    {
        return testing::pumpUntil(*f.scheduler, [&] {
            settle();
            return done();
        });
    }
    Json sentTo(const std::shared_ptr<Ab>& b, const std::string& route)
    {
        // For the first book, "/api/ab/peer/add/" becomes "/api/ab/peer/add/guid-0", so requests
        // for other books are not counted.
        return server->requestsTo(route + b->sharedProfile()->guid);
    }
    // The peer carries a hash, a password and a tag that no book here has, so a test can see what
    // is left out when it enters a book.
    static Peer peer(const std::string& id)
    {
        Peer p;
        p.id = id;
        p.alias = "Office " + id;
        p.hash = "stored-hash";
        p.password = "shared-secret";
        p.tags = {"work", "unknown"};
        return p;
    }
    static std::shared_ptr<Peer> shared(Peer p) { return std::make_shared<Peer>(std::move(p)); }

    void add(std::vector<Peer> peers)
    {
        // The function is a coroutine that may stay open on its dialog, so it is spawned rather
        // than awaited and the test goes on to press buttons.
        instance().spawn(addPeersToAbDialog(instance(), std::move(peers)));
        settle();
    }
    QComboBox* books() { return part<QComboBox>("addressBooks"); }
    std::vector<std::string> offered()
    {
        std::vector<std::string> names;
        for (int i = 0; i < books()->count(); ++i) {
            names.push_back(books()->itemText(i).toStdString());
        }
        return names;
    }
    QColor toastColour()
    {
        auto* label = window()->findChild<QLabel*>("toast");
        // Without a toast the colour is invalid, so a comparison fails instead of reading a null
        // label.
        return label ? label->palette().color(QPalette::WindowText) : QColor();
    }
};

TEST_F(AddressBookDialogs, ALonePersonalBookTakesThePeersWithoutADialogAndWithoutTheirSecrets)
{
    auto personal = book(kPersonalAddressBookName);
    // The peer brings the tags work and unknown; the book knows only work, so only that one is
    // kept.
    personal->tags.set({"work"});
    serve();
    model().currentName.set(kPersonalAddressBookName);
    add({peer("111222333")});
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(waitFor([&] { return !toasts().empty(); }));
    const Json sent = sentTo(personal, "/api/ab/peer/add/");
    ASSERT_EQ(sent.size(), 1u);
    const Json added = Json::parse(sent[0]["body"].get<std::string>());
    EXPECT_FALSE(added.contains("password"));
    EXPECT_FALSE(added.contains("hash"));
    EXPECT_EQ(added["alias"], "Office 111222333");
    ASSERT_EQ(personal->peers.size(), 1u);
    EXPECT_EQ(personal->peers[0]->tags, std::vector<std::string>{"work"}) << "the book's tags only";
    EXPECT_EQ(toasts(), std::vector<std::string>{"Successful"});
}

TEST_F(AddressBookDialogs, TheAddressBookTabNeverOffersTheBookItShows)
{
    book(kPersonalAddressBookName);
    auto team = book("Team");
    book("Read only", false);
    auto ops = book("Ops");
    model().currentName.set("Team");
    // Team drops out as the book on show and Read only for its rule, which leaves the personal
    // book and Ops.
    root->peerTabModel.setCurrentTab(PeerTabIndex::ab);
    add({peer("111222333")});
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(offered(), (std::vector<std::string>{kPersonalAddressBookName, "Ops"}));
    EXPECT_EQ(books()->currentText().toStdString(), kPersonalAddressBookName) << "the first one offered";
    press("Cancel");

    root->peerTabModel.setCurrentTab(PeerTabIndex::recent);
    add({peer("111222333")});
    EXPECT_EQ(offered(), (std::vector<std::string>{kPersonalAddressBookName, "Team", "Ops"}));
    EXPECT_EQ(books()->currentText(), "Team") << "the current book first chosen";
    books()->setCurrentIndex(2);
    // Qt emits activated only for a user's choice, not for setCurrentIndex(), so the test sends it
    // itself; index 2 is Ops.
    Q_EMIT books()->activated(2);
    press("OK");
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr && ops->peers.size() == 1u; }));
    EXPECT_TRUE(team->peers.empty());
}

TEST_F(AddressBookDialogs, ATypedNameThatDiffersIsRefusedInRedAndTheDialogStays)
{
    book(kPersonalAddressBookName);
    auto team = book("Team");
    model().currentName.set("Team");
    add({peer("111222333")});
    ASSERT_NE(dialog(), nullptr);
    // A prefix of a real name: the whole name must match, so "Tea" does not stand for Team.
    books()->lineEdit()->setText("Tea");
    press("OK");
    EXPECT_EQ(toasts(), std::vector<std::string>{"illegal address book name: Tea"});
    EXPECT_EQ(toastColour(), MyTheme::current(instance()).scheme.error);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(team->peers.empty());
    // Time moves on until the first toast is gone, so the next comparison sees one toast only.
    advance(4000);

    // A book gone meanwhile: the model's error, as it stands, in red; the dialog stays.
    model().addressbooks.set({model().addressbooks.get()[0]});
    // The open dialog was filled while Team still existed, so the name passes its own check and
    // the refusal comes from the model, as the different message shows.
    books()->lineEdit()->setText("Team");
    key(Qt::Key_Return);
    EXPECT_EQ(toasts(), std::vector<std::string>{"no such addressbook: Team"});
    EXPECT_NE(dialog(), nullptr);
}

// Team is the book on show and the other one cannot be written, so the list would be empty and no
// dialog opens.
TEST_F(AddressBookDialogs, NoBookToOfferShowsNothing)
{
    book("Team");
    book("Read only", false);
    model().currentName.set("Team");
    root->peerTabModel.setCurrentTab(PeerTabIndex::ab);
    add({peer("111222333")});
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(AddressBookDialogs, TheNoteTakesThreeHundredCharactersAndIsStoredAsTyped)
{
    auto personal = book(kPersonalAddressBookName);
    Peer noted = peer("111222333");
    noted.note = "old note";
    personal->peers.set({shared(noted)});
    serve();
    model().currentName.set(kPersonalAddressBookName);
    editAbPeerNoteDialog(instance(), "111222333");
    settle();
    ASSERT_NE(dialog(), nullptr);
    auto* note = part<QPlainTextEdit>("noteInput");
    EXPECT_EQ(note->toPlainText(), "old note");
    EXPECT_EQ(QApplication::focusWidget(), note);
    // Exactly 300 characters are the longest text kept whole; the key typed next would be number
    // 301 and is dropped.
    note->setPlainText(QString(300, QChar('n')));
    EXPECT_EQ(note->toPlainText().size(), 300);
    EXPECT_EQ(part<QLabel>("noteCounter")->text(), "300/300");
    QTest::keyClicks(note, "x");
    EXPECT_EQ(note->toPlainText().size(), 300) << "no 301st character";
    // The outer spaces must survive into the stored note, so trimming anywhere on the way would
    // fail here.
    note->setPlainText("  spaced note  ");
    press("OK");
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr && personal->peers[0]->note == "  spaced note  "; }));
}

TEST_F(AddressBookDialogs, ThePasswordDialogWithoutAPasswordHasNoRemoveAndWaitsForACharacter)
{
    auto personal = book(kPersonalAddressBookName);
    model().currentName.set(kPersonalAddressBookName);
    Peer without = peer("111222333");
    // The dialog goes by the password of the peer it is handed: an empty one gives the "Set shared
    // password" title and no Remove button, while the next test hands over a filled one and gets
    // "Change Password" and Remove.
    without.password.clear();
    personal->peers.set({shared(without)});
    serve();
    setSharedAbPasswordDialog(instance(), kPersonalAddressBookName, without);
    settle();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(part<QLabel>("dialogTitle")->text(), "Set shared password");
    EXPECT_EQ(button("Remove"), nullptr);
    EXPECT_EQ(part<QWidget>("shareWarning"), nullptr) << "a personal book warns of nothing";
    EXPECT_FALSE(button("OK")->isEnabled());
    // Return must not get past the disabled OK button while the field is empty.
    key(Qt::Key_Return);
    ASSERT_NE(dialog(), nullptr) << "Enter waits for a character";
    auto* input = part<QLineEdit>("sharedPassword");
    EXPECT_EQ(QApplication::focusWidget(), input);
    EXPECT_EQ(input->echoMode(), QLineEdit::Password);
    part<QToolButton>("passwordEye")->click();
    EXPECT_EQ(input->echoMode(), QLineEdit::Normal);
    QTest::keyClicks(input, "p4ss");
    EXPECT_TRUE(button("OK")->isEnabled());
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    // The personal book holds no shared passwords: its model refuses without a request.
    EXPECT_TRUE(sentTo(personal, "/api/ab/peer/update/").empty());
    EXPECT_EQ(personal->peers[0]->password, "");
    EXPECT_TRUE(toasts().empty());
}

TEST_F(AddressBookDialogs, ASharedBookWarnsAndRemoveClearsThePasswordWithoutAToastWhenRefused)
{
    auto team = book("Team");
    model().currentName.set("Team");
    team->peers.set({shared(peer("111222333"))});
    serve();
    setSharedAbPasswordDialog(instance(), "Team", *team->peers[0]);
    settle();
    EXPECT_EQ(part<QLabel>("dialogTitle")->text(), "Change Password");
    EXPECT_NE(part<QWidget>("shareWarning"), nullptr);
    press("Remove");
    // The toast follows the server's answer, so the dialog is checked only after it.
    ASSERT_TRUE(waitFor([&] { return !toasts().empty(); }));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(team->peers[0]->password, "");
    EXPECT_EQ(toasts(), std::vector<std::string>{"Successful"});
    advance(4000);

    // Refused: the dialog adds no toast of its own; the book shows the server's error.
    server->scenario(
        {{"method", "PUT"}, {"path", "/api/ab/peer/update/" + team->profile.guid}, {"body", R"({"error":"refused"})"}});
    // The book's own copy has lost its password by now, so a fresh peer that still has one is
    // passed to bring the Remove button back.
    setSharedAbPasswordDialog(instance(), "Team", peer("111222333"));
    settle();
    press("Remove");
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr && !toasts().empty(); })) << "closes in either case";
    EXPECT_EQ(toasts(), std::vector<std::string>{"refused"});
}

TEST_F(AddressBookDialogs, TagsAreChosenInTheOrderTappedAndSubmittedBeforeTheDialogCloses)
{
    auto personal = book(kPersonalAddressBookName);
    personal->tags.set({"work", "home", "lab"});
    model().currentName.set(kPersonalAddressBookName);
    std::vector<std::string> submitted;
    bool openWhileSubmitting = false;
    editAbTagDialog(instance(), {"home"}, [&](std::vector<std::string> chosen) -> Task<void> {
        // The lambda writes to the test's locals by reference, so the dialog has to be done with
        // it before the test returns.
        submitted = std::move(chosen);
        // Sampled inside the submit call, since after it the dialog is already closed.
        openWhileSubmitting = dialog() != nullptr;
        co_return;
    });
    settle();
    ASSERT_NE(dialog(), nullptr);
    auto chip = [this](const char* name) {
        // The chip is found by its button type; the cast gives access to isChosen() and is null if
        // the button is not a tag.
        return dynamic_cast<AddressBookTag*>(part<QPushButton>(QString("addressBookTag:") + name));
    };
    EXPECT_TRUE(chip("home")->isChosen());
    EXPECT_FALSE(chip("work")->isChosen());
    // Starting from home, tapping lab gives home, lab; tapping home again leaves lab; tapping work
    // gives lab, work. A tap on a chosen tag removes it and a new one goes to the end.
    chip("lab")->click();
    chip("home")->click();
    chip("work")->click();
    settle();
    EXPECT_FALSE(chip("home")->isChosen());
    key(Qt::Key_Return);
    EXPECT_EQ(submitted, (std::vector<std::string>{"lab", "work"}));
    EXPECT_TRUE(openWhileSubmitting);
    EXPECT_EQ(dialog(), nullptr);
}

} // namespace
} // namespace ui
