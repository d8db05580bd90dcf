// The five card kinds' menus as a user reads them, and what their entries do: the relay switch,
// rename, Forget Password, the favourites, Delete per list, "Exist in", and a failing core call
// that stops an action without a toast. Address-book edits go to the scripted account server.

#include "peer_card_menus.h"
#include "testing/peer_card_fixture.h"

#include <api_server_suite.h>
#include <custom_alert_dialog.h>
#include <log_capture.h>
#include <task_runner.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

namespace ui {
namespace {

using testing::Book;
using Labels = std::vector<std::string>;

// The tests never open a popup: menu() builds a card's entries, labels() turns them into text, and
// choose() runs the action of one entry. Dialogs, toasts and recorded core calls then show what
// the action did.
class PeerCardMenus : public testing::WithApiServer<testing::PeerCardFixture>
{
protected:
    using Json = nlohmann::ordered_json;

    // The defaults are no favourites and no stored password; a test that needs others sets them
    // before it builds a menu.
    void SetUp() override
    {
        ASSERT_TRUE(server->running());
        serveSignedIn("tok-cards");
        f.core.answer("mainGetFav", Json::array());
        f.core.answer("mainPeerHasPassword", false);
    }

    // The server holds the current book's peers as they are now.
    void serve(const std::shared_ptr<BaseAb>& book)
    {
        Json peers = Json::array();
        for (const auto& p : book->peers.get()) {
            peers.push_back(p->toJson());
        }
        // The books are keyed by guid, and the peers are a snapshot, so a test that changes the
        // book's peers has to call serve() again.
        server->setState(
            {{"ab", {{"books", {{book->sharedProfile()->guid, {{"peers", peers}, {"tags", Json::array()}}}}}}}});
    }
    bool waitFor(const std::function<bool()>& done)
    {
        // Each round settles before it checks, so work set off by a server reply gets to run
        // before the condition is judged.
        return testing::pumpUntil(*f.scheduler, [&] {
            settle();
            return done();
        });
    }

    MenuEntries menu(PeerTabIndex tab, std::shared_ptr<Peer> peer)
    {
        // The card is a temporary that lives until the end of this statement. Entries that need it
        // later hold their own reference.
        auto entries =
            testing::runTask(instance(), *f.scheduler, BasePeerCard::make(instance(), peer, tab)->buildMenuItems());
        settle();
        // A build that gave no result becomes an empty menu, so the test fails on its labels
        // instead of on a null pointer.
        return entries ? *entries : MenuEntries{};
    }
    // Dividers become "-", a switch gives its own text, and a button has to be built to be read,
    // since its text exists only in the widget. A button without the named label shows as "?".
    static Labels labels(const MenuEntries& entries)
    {
        Labels shown;
        for (const auto& entry : entries) {
            if (std::dynamic_pointer_cast<MenuEntryDivider>(entry)) {
                shown.push_back("-");
            } else if (auto toggle = std::dynamic_pointer_cast<MenuEntrySwitchBase>(entry)) {
                shown.push_back(toggle->text);
            } else if (auto button = std::dynamic_pointer_cast<MenuEntryButton>(entry)) {
                // The built row has no parent, so the unique_ptr frees it after reading.
                std::unique_ptr<QWidget> child(button->childBuilder(MenuTextStyle{}));
                auto* label = child->findChild<QLabel*>("menuEntryText");
                shown.push_back(label ? label->text().toStdString() : "?");
            }
        }
        return shown;
    }
    // Runs the entry labelled `label`; false when the menu has none.
    bool choose(const MenuEntries& entries, const std::string& label)
    {
        // The position in the labels is used as the position in the entries, which holds as long
        // as labels() gives one text for each entry. The first match wins.
        const auto shown = labels(entries);
        auto it = std::find(shown.begin(), shown.end(), label);
        if (it == shown.end()) {
            return false;
        }
        // Meant for button entries: the relay switch has a label too, but the cast gives null for
        // it, so its tests call setOption() instead.
        auto button = std::dynamic_pointer_cast<MenuEntryButton>(entries[std::size_t(it - shown.begin())]);
        button->action();
        settle();
        return true;
    }
    void typeAndSave(const QString& text)
    {
        // Without an open dialog this is null, and the assertion below ends this helper, not the
        // calling test.
        auto* edit = dialog() ? dialog()->findChild<QLineEdit*>() : nullptr;
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        press("Save");
    }
    // The core calls but the translations.
    Labels coreCalls() const
    {
        // Building menus and dialogs asks for translations, which would drown the calls whose
        // order the tests compare.
        Labels calls;
        for (auto& call : f.core.calls()) {
            if (!call.starts_with("translate(")) {
                calls.push_back(call);
            }
        }
        return calls;
    }
    // The confirmation's title, kept whole in its tooltip; a name in it is never markup.
    QString deleteTitle()
    {
        for (auto* label : dialog() ? dialog()->findChildren<QLabel*>() : QList<QLabel*>()) {
            if (label->toolTip().startsWith("Delete")) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                return label->toolTip();
            }
        }
        // No matching label gives an empty string, so the caller's comparison fails.
        return {};
    }
};

// The same window and server, for what the entries do.
class PeerCardActions : public PeerCardMenus
{};

// Written out separately from addConnectEntries(), so a changed order or platform rule there shows
// up as a difference. It gives seven labels for Windows, six for Linux and five for Android.
Labels connectEntries(const std::string& platform, const std::string& connect = "Connect")
{
    Labels l{connect, "Transfer file", "View camera", "Terminal (beta)"};
    if (platform == "Windows") {
        l.push_back("Terminal (Run as administrator) (beta)");
    }
    if (platform != "Android") {
        l.push_back("TCP tunneling");
    }
    l.push_back("Always connect via relay");
    return l;
}

// The left operand is taken by value, so shared constants such as `tail` stay unchanged when rows
// are put together.
Labels operator+(Labels a, const Labels& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each row sets the account, book, favourites and stored password, and compares the complete list
// of labels, so an extra or misplaced entry fails as well as a missing one.
TEST_F(PeerCardMenus, EntryLabelsByKindPlatformAccountAndBook)
{
    struct Case
    {
        const char* name;
        PeerTabIndex tab;
        std::string platform;
        bool alias;
        bool signedIn;
        Book book;
        bool bookTags;
        bool inFavorites;
        bool storedPassword;
        Labels want;
    };
    const auto recent = PeerTabIndex::recent;
    const auto ab = PeerTabIndex::ab;
    // The end of the menus that allow deleting; the read-only, placeholder and group rows leave it
    // out.
    const Labels tail{"-", "Delete"};
    const Case cases[] = {
        {"recent Windows, alias, signed in, a favourite with a password", recent, "Windows", true, true, Book::personal,
         false, true, true,
         connectEntries("Windows", "Connect 123456789") +
             Labels{"-", "Rename", "Forget Password", "Remove from Favorites", "Add to address book"} + tail},
        {"recent Android, signed out", recent, "Android", false, false, Book::personal, false, false, false,
         connectEntries("Android") + Labels{"-", "Rename", "Add to Favorites"} + tail},
        {"favourite Linux", PeerTabIndex::fav, "Linux", false, false, Book::personal, false, false, false,
         connectEntries("Linux") + Labels{"-", "Rename", "Remove from Favorites"} + tail},
        {"discovered Linux, signed in", PeerTabIndex::lan, "Linux", false, true, Book::personal, false, false, false,
         connectEntries("Linux") + Labels{"WOL", "Add to Favorites", "Add to address book"} + tail},
        {"discovered Windows, a favourite", PeerTabIndex::lan, "Windows", false, false, Book::personal, false, true,
         false, connectEntries("Windows") + Labels{"WOL", "Remove from Favorites"} + tail},
        {"ab personal", ab, "Linux", false, true, Book::personal, false, false, false,
         connectEntries("Linux") + Labels{"-", "Rename", "Forget Password", "Edit note", "Exist in"} + tail},
        {"ab shared rule 1", ab, "Linux", false, true, Book::sharedRead, true, false, false,
         connectEntries("Linux") + Labels{"Exist in"}},
        {"ab shared rule 2 with tags", ab, "Android", false, true, Book::sharedReadWrite, true, false, false,
         connectEntries("Android") + Labels{"-", "Rename", "Change Password", "Edit Tag", "Edit note", "Exist in"} +
             tail},
        {"ab shared rule 3", ab, "Windows", true, true, Book::sharedFull, false, false, false,
         connectEntries("Windows", "Connect 123456789") +
             Labels{"-", "Rename", "Change Password", "Edit note", "Exist in"} + tail},
        {"ab legacy", ab, "Linux", false, true, Book::legacy, false, false, false,
         connectEntries("Linux") + Labels{"-", "Rename", "Forget Password", "Edit note", "Exist in"} + tail},
        {"ab placeholder", ab, "Linux", false, true, Book::placeholder, false, false, false,
         connectEntries("Linux") + Labels{"Exist in"}},
        {"group signed in", PeerTabIndex::group, "Windows", false, true, Book::personal, false, true, true,
         connectEntries("Windows") + Labels{"Add to address book"}},
        {"group signed out", PeerTabIndex::group, "Linux", false, false, Book::personal, false, false, false,
         connectEntries("Linux")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root->userModel.userName.set(c.signedIn ? "ann" : "");
        useBook(c.book, c.bookTags ? std::vector<std::string>{"work"} : std::vector<std::string>{});
        // The card's kind and the current tab are separate inputs. With both on the address book,
        // the current book is no target for adding, so those rows expect no "Add to address book".
        root->peerTabModel.setCurrentTab(c.tab);
        f.core.answer("mainGetFav", c.inFavorites ? Json::array({"123456789"}) : Json::array());
        f.core.answer("mainPeerHasPassword", c.storedPassword);
        auto peer = makePeer("123456789", c.alias ? "Office" : "", c.platform);
        // Set in every row, so whether the address book menu offers "Forget Password" depends on
        // the kind of book alone.
        peer->hash = "stored-hash";
        // A stored shared password turns the entry's label into "Change Password".
        peer->password = c.tab == ab && c.book != Book::personal ? "shared" : "";
        if (c.name == std::string("ab shared rule 3")) {
            peer->password = "";
            // Without a stored shared password the entry offers to set one.
            auto shown = labels(menu(c.tab, peer));
            EXPECT_NE(std::find(shown.begin(), shown.end(), "Set shared password"), shown.end());
            peer->password = "shared";
        }
        EXPECT_EQ(labels(menu(c.tab, peer)), c.want);
    }

    // Add to address book on the ab tab offers the other writable books only.
    useBook(Book::sharedReadWrite);
    // With another tab current, the card's own writable book is not taken out of the targets, so
    // the entry appears.
    root->peerTabModel.setCurrentTab(PeerTabIndex::recent);
    const auto shown = labels(menu(PeerTabIndex::ab, makePeer("1", "", "Linux")));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Add to address book"), shown.end());
}

TEST_F(PeerCardActions, TheRelaySwitchWritesTheOptionAndToasts)
{
    auto peer = makePeer("555000111", "", "Linux");
    auto entries = menu(PeerTabIndex::recent, peer);
    // On Linux the relay switch is the sixth entry: Connect 0, Transfer file 1, View camera 2,
    // Terminal 3, TCP tunneling 4, relay 5.
    auto relay = std::dynamic_pointer_cast<MenuEntrySwitch>(entries[5]);
    ASSERT_NE(relay, nullptr);
    EXPECT_FALSE(relay->curOption().get());
    // Goes through the switch's own setter, storeRelay(), just without a click.
    instance().spawn(relay->setOption(true));
    settle();
    EXPECT_EQ(f.core.option("peer,555000111", "force-always-relay"), "Y");
    EXPECT_TRUE(relay->curOption().get());
    EXPECT_EQ(toasts(), Labels{"Successful"});
    instance().spawn(relay->setOption(false));
    settle();
    // A missing option and an empty one both count as off.
    EXPECT_EQ(f.core.option("peer,555000111", "force-always-relay").value_or(""), "");

    // A failing write stops before the toast.
    advance(4000);
    // Set only now, after the earlier toast has had time to go, so the empty toast list below
    // speaks for the failing write alone.
    f.core.fail("mainSetPeerOption", "disk full");
    testing::LogCapture log;
    instance().spawn(relay->setOption(true));
    settle();
    EXPECT_TRUE(toasts().empty());
    // The text before "failed" is the label that storeRelay() passes to succeeded().
    EXPECT_EQ(log.countPrefix("Always connect via relay failed: disk full"), 1u);
}

TEST_F(PeerCardActions, ACustomClientStoresNForOff)
{
    // The same switch with a different client: off has to be stored as "N", where the test above
    // accepts an empty value.
    f.core.answer("isCustomClient", true);
    auto entries = menu(PeerTabIndex::lan, makePeer("555000112", "", "Linux"));
    auto relay = std::dynamic_pointer_cast<MenuEntrySwitch>(entries[5]);
    ASSERT_NE(relay, nullptr);
    instance().spawn(relay->setOption(false));
    settle();
    EXPECT_EQ(f.core.option("peer,555000112", "force-always-relay"), "N");
}

TEST_F(PeerCardActions, RenameInTheRecentListToastsAndReloads)
{
    // The recent card takes the dialog's starting name from the core's option, not from the peer
    // object, so the alias is set there as well.
    f.core.setOption("peer,555000113", "alias", "Old");
    auto entries = menu(PeerTabIndex::recent, makePeer("555000113", "Old", "Linux"));
    ASSERT_TRUE(choose(entries, "Rename"));
    // Equal to the starting name, so rename() returns before it writes.
    typeAndSave("Old");
    EXPECT_EQ(f.core.callCount("mainSetPeerAlias"), 0u) << "the same name does nothing";
    EXPECT_TRUE(toasts().empty());

    ASSERT_TRUE(choose(entries, "Rename"));
    // Cleared while the dialog is open, so the calls below belong to saving and not to opening it.
    f.core.clearCalls();
    typeAndSave("New name");
    EXPECT_EQ(f.core.option("peer,555000113", "alias"), "New name");
    EXPECT_EQ(toasts(), Labels{"Successful"});
    const auto calls = coreCalls();
    const auto set = std::find(calls.begin(), calls.end(), "mainSetPeerAlias(555000113, New name)");
    ASSERT_NE(set, calls.end()) << ::testing::PrintToString(calls);
    // The search starts at the write, so a reload that came earlier would not satisfy it.
    EXPECT_NE(std::find(set, calls.end(), "mainLoadRecentPeers()"), calls.end()) << "reloaded after the write";
}

TEST_F(PeerCardActions, RenameInTheAddressBookChangesTheBookThenThePeerOptionWithoutAToast)
{
    auto book = useBook(Book::sharedReadWrite);
    auto peer = makePeer("555000114", "Book alias", "Linux");
    book->peers.set({peer});
    // Puts the same peer on the server, which receives the update below.
    serve(book);
    auto entries = menu(PeerTabIndex::ab, peer);
    ASSERT_TRUE(choose(entries, "Rename"));
    EXPECT_EQ(dialog()->findChild<QLineEdit*>()->text(), "Book alias") << "the book's alias, not the peer option";
    typeAndSave("Renamed");
    // The core's option is written only after the book accepted the change, so once it shows the
    // new name the request has been sent too.
    ASSERT_TRUE(waitFor([&] { return f.core.option("peer,555000114", "alias") == "Renamed"; }));
    const Json sent = server->requestsTo("/api/ab/peer/update/guid-team");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>())["alias"], "Renamed");
    EXPECT_TRUE(toasts().empty());
}

TEST_F(PeerCardActions, ForgetPasswordInItsFourCases)
{
    // Makes the recent card offer the entry; the address book card looks at the peer's hash
    // instead.
    f.core.answer("mainPeerHasPassword", true);
    // Recent, no personal or legacy book loaded: forgotten, no message.
    useBook(Book::placeholder);
    ASSERT_TRUE(choose(menu(PeerTabIndex::recent, makePeer("555000115")), "Forget Password"));
    EXPECT_TRUE(waitFor([&] { return f.core.callCount("mainForgetPassword") == 1; }));
    EXPECT_TRUE(toasts().empty());

    // Recent, a personal book without the peer: "Successful".
    auto personal = useBook(Book::personal);
    serve(personal);
    ASSERT_TRUE(choose(menu(PeerTabIndex::recent, makePeer("555000115")), "Forget Password"));
    ASSERT_TRUE(waitFor([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts(), Labels{"Successful"});
    // The count is not reset between the cases, so it grows by one with each and ends at 4.
    EXPECT_EQ(f.core.callCount("mainForgetPassword"), 2u);
    advance(4000);

    // Address book, the personal book holding the peer: its hash cleared on the server.
    auto peer = makePeer("555000116");
    // Without a hash the address book menu would not contain the entry.
    peer->hash = "stored-hash";
    personal->peers.set({peer});
    serve(personal);
    root->peerTabModel.setCurrentTab(PeerTabIndex::ab);
    ASSERT_TRUE(choose(menu(PeerTabIndex::ab, peer), "Forget Password"));
    ASSERT_TRUE(waitFor([&] { return !toasts().empty(); }));
    EXPECT_EQ(toasts(), Labels{"Successful"});
    const Json sent = server->requestsTo("/api/ab/peer/update/guid-personal");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>())["hash"], "");
    advance(4000);

    // Address book, refused by the server: a red "Failed" after the book's own message.
    server->scenario(
        {{"method", "PUT"}, {"path", "/api/ab/peer/update/guid-personal"}, {"body", R"({"error":"refused"})"}});
    ASSERT_TRUE(choose(menu(PeerTabIndex::ab, peer), "Forget Password"));
    // Other toasts may stand beside it, so this waits for "Failed" itself and not just for any
    // toast.
    ASSERT_TRUE(waitFor([&] {
        const auto t = toasts();
        return std::find(t.begin(), t.end(), "Failed") != t.end();
    }));
    auto* failed = window()->findChildren<QLabel*>("toast").back();
    EXPECT_EQ(failed->text(), "Failed");
    EXPECT_EQ(failed->palette().color(QPalette::WindowText), QColor(Qt::red));
    // The core forgot the password in this case too: a refusal by the book does not hold back the
    // local step.
    EXPECT_EQ(f.core.callCount("mainForgetPassword"), 4u);
}

TEST_F(PeerCardActions, FavouritesAlwaysSaySuccessful)
{
    f.core.answer("mainGetFav", Json::array({"111"}));
    ASSERT_TRUE(choose(menu(PeerTabIndex::recent, makePeer("555000117")), "Add to Favorites"));
    // The new id goes to the end, and the ids already stored are written back with it.
    EXPECT_EQ(coreCalls().back(), "mainStoreFav([111, 555000117])");
    EXPECT_EQ(toasts(), Labels{"Successful"});
    advance(4000);

    // Already there: nothing stored, still "Successful".
    f.core.answer("mainGetFav", Json::array({"555000117"}));
    auto entries = menu(PeerTabIndex::lan, makePeer("555000117"));
    // The list changes between building the menu and the click, which shows that the action reads
    // it again: the core now has two ids, and one of them stays.
    f.core.answer("mainGetFav", Json::array({"555000117", "222"}));
    f.core.clearCalls();
    ASSERT_TRUE(choose(entries, "Remove from Favorites"));
    EXPECT_EQ(f.core.callCount("mainStoreFav"), 1u);
    EXPECT_EQ(f.core.callCount("mainLoadFavPeers"), 0u) << "the discovered list reloads nothing";
    EXPECT_EQ(toasts(), Labels{"Successful"});
    advance(4000);
    // The id has gone before the click, so nothing is stored, and the toast still appears.
    f.core.answer("mainGetFav", Json::array());
    f.core.clearCalls();
    ASSERT_TRUE(choose(entries, "Remove from Favorites"));
    EXPECT_EQ(f.core.callCount("mainStoreFav"), 0u);
    EXPECT_EQ(toasts(), Labels{"Successful"});
}

TEST_F(PeerCardActions, DeletePerList)
{
    struct Case
    {
        const char* name;
        PeerTabIndex tab;
        Labels wantCalls;
        bool toast;
    };
    const Case cases[] = {
        {"recent", PeerTabIndex::recent, {"mainRemovePeer(555000118)", "mainLoadRecentPeers()"}, true},
        {"favourites", PeerTabIndex::fav, {"mainGetFav()", "mainStoreFav([1])", "mainLoadFavPeers()"}, true},
        {"discovered", PeerTabIndex::lan, {"mainRemoveDiscovered(555000118)", "mainLoadLanPeers()"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second id shows that only the card's own peer leaves the favourites: [1, 555000118]
        // is stored as [1].
        f.core.answer("mainGetFav", Json::array({"1", "555000118"}));
        auto entries = menu(c.tab, makePeer("555000118", "<b>Office</b>"));
        ASSERT_TRUE(choose(entries, "Delete"));
        EXPECT_EQ(deleteTitle(), "Delete \"<b>Office</b>\"?");
        // Cleared after the question is open, so the comparison covers exactly the calls made
        // after confirming, in their order.
        f.core.clearCalls();
        press("OK");
        EXPECT_EQ(coreCalls(), c.wantCalls);
        EXPECT_EQ(toasts(), Labels{"Successful"});
        advance(4000);
    }

    // The group list deletes nothing, yet says so.
    ASSERT_FALSE(choose(menu(PeerTabIndex::group, makePeer("555000118")), "Delete")) << "no Delete entry";

    // The address book deletes through the book, without a toast.
    auto book = useBook(Book::sharedFull);
    auto peer = makePeer("555000119");
    book->peers.set({peer});
    serve(book);
    ASSERT_TRUE(choose(menu(PeerTabIndex::ab, peer), "Delete"));
    // Without an alias the question shows the id in groups of three digits.
    EXPECT_EQ(deleteTitle(), "Delete \"555 000 119\"?");
    press("OK");
    // The deletion reaches the server asynchronously, so the test waits for the request before it
    // checks that no toast appeared.
    ASSERT_TRUE(waitFor([&] { return !server->requestsTo("/api/ab/peer/guid-team").empty(); }));
    EXPECT_TRUE(toasts().empty());
}

TEST_F(PeerCardActions, ExistInShowsTheBooksJoined)
{
    auto peer = makePeer("555000120");
    auto team = std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(),
                                     AbProfile{"g-team", "Team", {}, {}, ShareRule::read}, false);
    auto ops = std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(),
                                    AbProfile{"g-ops", "Ops", {}, {}, ShareRule::read}, false);
    team->peers.set({peer});
    // A separate object with the same id, so the peer is found in both books by its id and not by
    // its address.
    ops->peers.set({Peer::copy(*peer)});
    root->abModel.addressbooks.set({team, ops});
    // Names which of the two books is current. Both are read-only, and "Exist in" is offered all
    // the same.
    root->abModel.currentName.set("Team");
    ASSERT_TRUE(choose(menu(PeerTabIndex::ab, peer), "Exist in"));
    ASSERT_NE(part<QLabel>("existInNames"), nullptr);
    EXPECT_EQ(part<QLabel>("existInNames")->text(), "Team, Ops");
    press("OK");
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(PeerCardActions, AFailingCoreCallStopsTheActionWithoutAToast)
{
    f.core.fail("mainRemovePeer", "no such peer");
    // Has to exist before the failing call, or the message would not be captured.
    testing::LogCapture log;
    ASSERT_TRUE(choose(menu(PeerTabIndex::recent, makePeer("555000121")), "Delete"));
    press("OK");
    EXPECT_EQ(f.core.callCount("mainLoadRecentPeers"), 0u) << "the reload after it does not run";
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(log.countPrefix("Delete failed: no such peer"), 1u);
}

} // namespace
} // namespace ui
