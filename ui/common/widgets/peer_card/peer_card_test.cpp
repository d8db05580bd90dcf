// What a card shows (title, user line, note, avatar colour, key badge, tag dots and tooltip), the
// tag dots' geometry in pixels, and connectInPeerTab's alias copy and password choice through the
// real connect of a started main window.

#include "peer_card.h"
#include "tag_painter.h"
#include "testing/peer_card_fixture.h"

#include <app_harness.h>
#include <connect_routing.h>
#include <ffi.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

namespace ui {
namespace {

using testing::Book;

// Checks cards on three levels: the content and tooltip computed for a peer, the pixels of the
// painted tag dots, and the arguments a connection hands to its remote page. The content tests put
// the book and current tab into the fixture's window and then call peerCardContent directly. The
// geometry tests need no window at all. The connect tests start the application, replace the page
// factory with a recorder, spawn connectInPeerTab and run the loop until idle before they look at
// the recorded arguments or the core's calls.
class PeerCardTextsTest : public testing::PeerCardFixture
{};

TEST_F(PeerCardTextsTest, PeerCardTexts)
{
    struct Case
    {
        const char* name;
        std::string alias;
        std::string username;
        std::string hostname;
        std::string note;
        std::string password;
        int tags;
        // The tab the card sits in and the tab currently open are separate inputs: the note
        // depends on cardTab, the key badge on currentTab. The rows that set them differently tell
        // the two apart.
        PeerTabIndex cardTab;
        PeerTabIndex currentTab;
        Book book;
        QString title;
        QString userLine;
        QString note_;
        bool keyBadge;
        std::size_t dots;
    };
    const auto recent = PeerTabIndex::recent;
    const auto ab = PeerTabIndex::ab;
    const Case cases[] = {
        {"alias as title", "Office", "anna", "ANNA-PC", "", "", 0, recent, recent, Book::personal, "Office",
         "anna@ANNA-PC", "", false, 0},
        {"formatted id without alias", "", "anna", "", "", "", 0, recent, recent, Book::personal, "123 456 789", "anna",
         "", false, 0},
        {"host alone", "", "", "ANNA-PC", "", "", 0, recent, recent, Book::personal, "123 456 789", "ANNA-PC", "",
         false, 0},
        {"no user line", "", "", "", "", "", 0, recent, recent, Book::personal, "123 456 789", "", "", false, 0},
        {"note hidden on recent", "", "anna", "h", "desk 4", "", 0, recent, recent, Book::personal, "123 456 789",
         "anna@h", "", false, 0},
        {"note on ab", "", "anna", "h", "desk 4", "", 0, ab, ab, Book::personal, "123 456 789", "anna@h", "desk 4",
         false, 0},
        {"note on group", "", "anna", "h", "desk 4", "", 0, PeerTabIndex::group, recent, Book::personal, "123 456 789",
         "anna@h", "desk 4", false, 0},
        {"key badge in a shared book", "", "", "", "", "pw", 0, ab, ab, Book::sharedReadWrite, "123 456 789", "", "",
         true, 0},
        {"key badge follows the current tab", "", "", "", "", "pw", 0, recent, ab, Book::sharedRead, "123 456 789", "",
         "", true, 0},
        {"no key badge off the ab tab", "", "", "", "", "pw", 0, ab, recent, Book::sharedRead, "123 456 789", "", "",
         false, 0},
        {"no key badge in the personal book", "", "", "", "", "pw", 0, ab, ab, Book::personal, "123 456 789", "", "",
         false, 0},
        {"no key badge without a password", "", "", "", "", "", 0, ab, ab, Book::sharedFull, "123 456 789", "", "",
         false, 0},
        {"3 tags", "", "", "", "", "", 3, recent, recent, Book::personal, "123 456 789", "", "", false, 3},
        {"30 tags give 25 dots", "", "", "", "", "", 30, recent, recent, Book::personal, "123 456 789", "", "", false,
         25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The book and the current tab live in the window and outlast a round, so both are set
        // anew for each case.
        useBook(c.book);
        root->peerTabModel.setCurrentTab(c.currentTab);
        Peer peer;
        peer.id = "123456789";
        peer.alias = c.alias;
        peer.username = c.username;
        peer.hostname = c.hostname;
        peer.note = c.note;
        peer.password = c.password;
        for (int i = 0; i < c.tags; ++i) {
            peer.tags.push_back("t" + std::to_string(i));
        }
        const auto content = peerCardContent(instance(), peer, c.cardTab);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.userLine, c.userLine);
        EXPECT_EQ(content.note, c.note_);
        EXPECT_EQ(content.keyBadge, c.keyBadge);
        EXPECT_EQ(content.tagColors.size(), c.dots);
        const QString tooltip = peerCardTooltip(instance(), peer);
        if (c.tags == 0) {
            EXPECT_EQ(tooltip, "");
        } else {
            EXPECT_TRUE(tooltip.startsWith("Tags: t0, t1, t2")) << tooltip.toStdString();
            // Counts separators: 30 tags are joined by 29 commas, plus 1 gives 30. The dots stop
            // at 25, but the tooltip does not. This works because the generated names t0, t1 and
            // so on hold no comma.
            EXPECT_EQ(tooltip.count(", ") + 1, c.tags) << "every tag in the tooltip";
        }
    }

    Peer windows;
    windows.id = "123";
    windows.platform = "Windows";
    // Pins the exact colour for this id and platform, so a change in how it is derived shows up
    // here. rgba() puts alpha in the top byte, here 0x7F.
    EXPECT_EQ(peerCardContent(instance(), windows, recent).avatarColor.rgba(), 0x7FF07FF1u);
}

TEST_F(PeerCardTextsTest, TheHiddenUserNameLeavesTheHostAlone)
{
    // Has to be set before the first peerCardContent call of this window, because that call fixes
    // the value for good.
    f.core.setOption("buildin", "hide-username-on-card", "Y");
    Peer peer;
    peer.id = "1";
    peer.username = "anna";
    peer.hostname = "ANNA-PC";
    EXPECT_EQ(peerCardContent(instance(), peer, PeerTabIndex::recent).userLine, "ANNA-PC");
    // Read once per window: a later change of the option is not seen.
    f.core.setOption("buildin", "hide-username-on-card", "");
    EXPECT_EQ(peerCardContent(instance(), peer, PeerTabIndex::recent).userLine, "ANNA-PC");
}

TEST(TagPainterGeometry, DotCentresAndTheirPixels)
{
    for (double r : {3.0, 4.0}) {
        SCOPED_TRACE(r);
        const TagPainter painter({Qt::red, Qt::green, Qt::blue}, r);
        for (std::size_t k = 0; k < 4; ++k) {
            // Dots are counted from the right, leftwards from the anchor: with r = 3 the centres
            // are at x = -4, -8 and -12, all at y = 3. With three colours, centre(2) therefore
            // belongs to the first tag. k = 3 is past the last colour and still follows the
            // formula.
            EXPECT_EQ(painter.centre(k), QPointF(-double(k + 1) * (r + 1), r));
        }
        // Eight times enlarged, so that a 1 px gap is 8 pixels wide.
        constexpr int kScale = 8;
        // The anchor is the right end of the row and the dots extend to its left, so it is moved
        // in by the painter's width plus a 1 px margin.
        const QPointF anchor(painter.width() + 1, 1);
        QImage image(int((anchor.x() + 2) * kScale), int((2 * r + 2) * kScale), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and the gap checks below rely on unpainted places
        // having alpha 0.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the QPainter before the image is read.
            QPainter p(&image);
            p.scale(kScale, kScale);
            painter.paint(p, anchor);
        }
        const auto at = [&](double x, double y) {
            // Turns a point relative to the anchor into an enlarged pixel. With r = 3, y = 3
            // becomes (1 + 3) * 8 = 32.
            return image.pixelColor(int((anchor.x() + x) * kScale), int((anchor.y() + y) * kScale));
        };
        const double cy = r;
        const QPointF c0 = painter.centre(0), c1 = painter.centre(1), c2 = painter.centre(2);
        // The leftmost dot, the first tag, is whole: its left interior is painted.
        EXPECT_EQ(at(c2.x() - 0.7 * r, cy), QColor(Qt::red));
        EXPECT_EQ(at(c2.x() + 0.7 * r, cy), QColor(Qt::red));
        // Each crescent keeps its right side, and a 1 px gap after its left neighbour.
        EXPECT_EQ(at(c1.x() + 0.6 * r, cy), QColor(Qt::green));
        // With r = 3 the red dot around -12 ends at -9 and green starts at -8, so -8.5 falls in
        // the gap and -9.5 is still red. The blue checks repeat this one step of 4 px further
        // right.
        EXPECT_EQ(at(c1.x() - 0.5, cy).alpha(), 0) << "the gap before the green crescent";
        EXPECT_EQ(at(c1.x() - 1.5, cy), QColor(Qt::red));
        EXPECT_EQ(at(c0.x() + 0.6 * r, cy), QColor(Qt::blue));
        EXPECT_EQ(at(c0.x() - 0.5, cy).alpha(), 0) << "the gap before the blue crescent";
        EXPECT_EQ(at(c0.x() - 1.5, cy), QColor(Qt::green));
        // Nothing right of the last dot.
        EXPECT_EQ(at(c0.x() + r + 0.5, cy).alpha(), 0);
    }
}

TEST(TagPainterGeometry, FrontNKeepsTheFirst25)
{
    std::vector<std::string> tags;
    for (int i = 0; i < 30; ++i) {
        tags.push_back(std::to_string(i));
    }
    const auto front = frontN(tags);
    ASSERT_EQ(front.size(), 25u);
    // The names count from 0, so the 25th is "24". The next check shows that a shorter list comes
    // back unchanged.
    EXPECT_EQ(front.back(), "24");
    EXPECT_EQ(frontN({"a"}), std::vector<std::string>{"a"});
}

// The started main window, whose remote-desktop pages record what they were opened with.
class ConnectInPeerTabTest : public ::testing::Test
{
protected:
    ConnectInPeerTabTest()
        : main(app.start({}))
    {
        app.runUntilIdle();
        // Stands in for the real page: it keeps the arguments and returns a plain label. A
        // connection that gets as far as opening its page thus leaves one entry in made.
        remotePageFactory(main).make = [this](const RemotePageArgs& args) -> QWidget* {
            made.push_back(args);
            return new QLabel(QString::fromStdString(args.id));
        };
    }
    FFI& root() { return *globalFFI(main); }
    void useBook(bool personal, std::string defaultPassword)
    {
        AbJson info = AbJson::object();
        // Without a default the key is left out of the info altogether, rather than stored as an
        // empty string.
        if (!defaultPassword.empty()) {
            info["password"] = defaultPassword;
        }
        const std::string name = personal ? kPersonalAddressBookName : "Team";
        auto book = std::make_shared<Ab>(main, std::weak_ptr<AbModel*>(),
                                         AbProfile{"g", name, {}, info, ShareRule::readWrite}, personal);
        // Replaces the whole list, so exactly one book exists per case. currentName has to be that
        // book's name for it to be the current one.
        root().abModel.addressbooks.set({book});
        root().abModel.currentName.set(name);
    }

    // Declared before main, because members are initialised in this order and main is bound to
    // what app.start() returns.
    testing::AppHarness app;
    UiInstance& main;
    std::vector<RemotePageArgs> made;
};

TEST_F(ConnectInPeerTabTest, ConnectInPeerTab)
{
    struct Case
    {
        const char* name;
        PeerTabIndex tab;
        bool personal;
        std::string peerPassword;
        std::string defaultPassword;
        // In a shared book the peer's own password wins over the book's default, and only a
        // password found there marks the session as shared. The other rows expect an empty
        // password even though the peer has one, except where neither exists.
        std::string wantPassword;
        bool wantShared;
    };
    const Case cases[] = {
        {"personal book", PeerTabIndex::ab, true, "own", "", "", false},
        {"shared with the peer's", PeerTabIndex::ab, false, "own", "book-default", "own", true},
        {"shared with the book's default", PeerTabIndex::ab, false, "", "book-default", "book-default", true},
        {"shared with neither", PeerTabIndex::ab, false, "", "", "", false},
        {"recent", PeerTabIndex::recent, false, "own", "book-default", "", false},
        {"favourites", PeerTabIndex::fav, false, "own", "book-default", "", false},
        {"discovered", PeerTabIndex::lan, false, "own", "book-default", "", false},
        {"group", PeerTabIndex::group, false, "own", "book-default", "", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useBook(c.personal, c.defaultPassword);
        auto peer = std::make_shared<Peer>();
        // Gives each case its own id, 555000110 to 555000117, so that nothing kept for one peer
        // reaches the next case.
        peer->id = "55500011" + std::to_string(n++);
        peer->password = c.peerPassword;
        // Cleared before the spawn, so that the size check counts only this case's page.
        made.clear();
        main.spawn(connectInPeerTab(main, peer, c.tab));
        app.runUntilIdle();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].id, peer->id);
        // The fallbacks make a missing value visible: "-" matches no expected password, so an
        // empty one must really be set, and a missing shared flag reads as true and fails the rows
        // that want false.
        EXPECT_EQ(made[0].session.password.value_or("-"), c.wantPassword);
        EXPECT_EQ(made[0].session.isSharedPassword.value_or(true), c.wantShared);
    }
}

TEST_F(ConnectInPeerTabTest, TheBookAliasIsCopiedOnlyIntoAnEmptyPeerOption)
{
    useBook(true, "");
    auto peer = std::make_shared<Peer>();
    peer->id = "555000222";
    peer->alias = "Book name";
    main.spawn(connectInPeerTab(main, peer, PeerTabIndex::ab));
    app.runUntilIdle();
    EXPECT_EQ(app.core.option("peer,555000222", "alias"), "Book name");

    // Differs from the peer's alias, so an overwrite by the second connect would show.
    app.core.setOption("peer,555000222", "alias", "Own name");
    main.spawn(connectInPeerTab(main, peer, PeerTabIndex::ab));
    app.runUntilIdle();
    EXPECT_EQ(app.core.option("peer,555000222", "alias"), "Own name");

    // Other tabs never touch the alias.
    app.core.clearCalls();
    main.spawn(connectInPeerTab(main, peer, PeerTabIndex::recent));
    app.runUntilIdle();
    EXPECT_EQ(app.core.callCount("mainGetPeerOption"), 0u);
    EXPECT_EQ(app.core.callCount("mainSetPeerAlias"), 0u);
}

TEST_F(ConnectInPeerTabTest, TheConnectionIsNotAwaited)
{
    // Leaves this call without an answer, which holds the connection at that point for the rest of
    // the test.
    app.core.never("mainHandleRelayId");
    auto peer = std::make_shared<Peer>();
    peer->id = "555000333";
    bool done = false;
    // The lambda captures nothing and takes all it needs as parameters. Captures would live in the
    // temporary lambda, which is gone after this statement, while the parameters are kept in the
    // coroutine's frame. The two references stay valid because main and done outlive the run
    // below.
    main.spawn([](UiInstance& instance, std::shared_ptr<Peer> p, bool& finished) -> Task<void> {
        co_await connectInPeerTab(instance, std::move(p), PeerTabIndex::recent);
        finished = true;
    }(main, peer, done));
    app.runUntilIdle();
    // connectInPeerTab has returned to its caller although the relay call is still open. No page
    // exists yet, since it is made only after that answer.
    EXPECT_TRUE(done);
    EXPECT_EQ(app.core.callCount("mainHandleRelayId"), 1u) << "connect started and still waiting";
    EXPECT_TRUE(made.empty());
}

} // namespace
} // namespace ui
