/*
 * Tests the suggestion search, the connection page around it, its "more" menu and the service
 * status line, with a scripted core behind a real main window. Page starts that window and puts a
 * connection page beside it, and StatusLine adds a separate status widget on top of a Page. A test
 * first scripts the core's answers, then acts through key and mouse events or the controller, and
 * calls settle() before it looks at the result. Time moves on by advance(), so delayed queries and
 * status updates have to be asked for.
 */
#include "autocomplete_peer_tile.h"
#include "connection_page.h"
#include "online_status_widget.h"
#include "suggestions.h"

#include <app_harness.h>
#include <popup_menu.h>
#include <state_global.h>
#include <translate_options.h>
#include <url_opener.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ui {
namespace {

using testing::AppHarness;

// The tests refer to these peers by position and rely on which texts they share: "2" is in all
// four ids, "as" in the names of peers 1 and 2, and "987" in the id of peer 0 alone. A changed id
// or name can therefore break the expected indices and list heights below.
std::vector<Peer> knownPeers()
{
    return {
        {.id = "987654321",
         .username = "demo",
         .hostname = "demo-host",
         .platform = "Linux",
         .alias = "Demo peer",
         .note = {}},
        {.id = "512384907",
         .username = "Anna",
         .hostname = "Annas-MacBook-Air.local",
         .platform = "Mac OS",
         .alias = {},
         .note = {}},
        {.id = "741852963",
         .username = "tomas",
         .hostname = "TOMAS-PC",
         .platform = "Windows",
         .alias = "Büro",
         .note = {}},
        {.id = "007123456", .username = "bond", .hostname = "mi6", .platform = "Linux", .alias = {}, .note = {}},
    };
}

std::vector<std::string> ids(const std::vector<Peer>& peers)
{
    std::vector<std::string> out;
    for (const auto& peer : peers) {
        out.push_back(peer.id);
    }
    return out;
}

// The main window with a connection page filling it, the demo profile answering.
struct Page
{
    // The script runs before the window starts, so answers that are read once during construction,
    // such as "isOutgoingOnly", are already in place.
    explicit Page(std::function<void(AppHarness&)> script = {})
    {
        if (script) {
            script(app);
        }
        main = &app.start({});
        app.runUntilIdle();
        // Stands in for the real remote page: it notes the id it was asked for, so a test can tell
        // that a remote-desktop tab was opened and with which id.
        remotePageFactory(*main).make = [this](const RemotePageArgs& args) -> QWidget* {
            connected.push_back(args.id);
            return new QLabel(QString::fromStdString(args.id));
        };
        page = new ConnectionPage(*main);
        page->resize(700, 600);
        page->show();
        // A widget has the keyboard focus only inside the active window, and the tests check
        // hasFocus().
        QApplication::setActiveWindow(page);
        settle();
    }
    // The page goes here, in the destructor's body, because it holds a reference to the main
    // window; the harness is a member and is destroyed after it.
    ~Page() { delete page; }

    // Work done in one turn may post more, hence several turns. Deferred deletes are sent by name
    // because a plain sendPostedEvents() outside a running event loop leaves them in the queue.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            app.run();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Replaces whatever the loader has gathered with a fixed list and marks it loaded. The rebuild
    // is needed because the fields are set directly and the suggestions must be made from the new
    // peers.
    void loaded(std::vector<Peer> peers = knownPeers())
    {
        auto& loader = page->controller().loader();
        loader.peers = std::move(peers);
        loader.loaded = true;
        page->rebuild();
    }
    // Tells the controller as well as the widget, so the suggestions, which need a focused field,
    // do not hang on the focus event being delivered.
    void focus()
    {
        page->field().setFocus();
        page->controller().onFocusChanged(true);
        settle();
    }
    // Sends real key presses after clearing, so the text goes through the path for user edits, one
    // character at a time, as setText() would not.
    void type(const QString& text)
    {
        page->field().clear();
        QTest::keyClicks(&page->field(), text);
        settle();
    }
    // The shown ones: the list's old rows go at the next turn of the event loop.
    std::vector<AutocompletePeerTile*> tiles() const
    {
        std::vector<AutocompletePeerTile*> out;
        for (auto* tile : page->suggestionList()->findChildren<AutocompletePeerTile*>()) {
            if (tile->isVisibleTo(page->suggestionList())) {
                out.push_back(tile);
            }
        }
        return out;
    }
    PopupMenuWindow* popup() { return qobject_cast<PopupMenuWindow*>(QApplication::activePopupWidget()); }

    AppHarness app;
    UiInstance* main = nullptr;
    ConnectionPage* page = nullptr;
    std::vector<std::string> connected;
};

TEST(ConnectionPageSuggestions, WhatATextSearchesFor)
{
    // Spaces are dropped only where the rest is a number: " 0 07 " becomes "007" with its zeros
    // kept and "-12 3" becomes "-123", while "12a 3" and "Anna Mac" keep theirs. Lower-casing also
    // covers letters outside ASCII.
    const std::pair<const char*, const char*> cases[] = {
        {"123 456 789", "123456789"},
        {"007", "007"},
        {" 0 07 ", "007"},
        {"-12 3", "-123"},
        {"Anna Mac", "anna mac"},
        {"12a 3", "12a 3"},
        {"ÄRGER Büro", "ärger büro"},
        {"", ""},
    };
    for (const auto& [typed, needle] : cases) {
        EXPECT_EQ(suggestionNeedle(QString::fromUtf8(typed)), QString::fromUtf8(needle)) << typed;
    }
}

TEST(ConnectionPageSuggestions, EveryFieldIsSearchedWithoutCase)
{
    SuggestionIndex index;
    const auto peers = knownPeers();
    index.setPeers(peers);
    // The results are positions in the list given to setPeers(), in ascending order. A peer that
    // matches in several fields is listed once: "DEMO" is in the username, hostname and alias of
    // peer 0 and gives {0}.
    const std::pair<const char*, std::vector<std::size_t>> cases[] = {
        {"6543", {0}}, {"DEMO", {0}},  {"macbook", {1}}, {"tomas-pc", {2}}, {"büro", {2}},
        {"007", {3}},  {"AS", {1, 2}}, {"nobody", {}},   {"anna", {1}},     {"2", {0, 1, 2, 3}},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(index.match(suggestionNeedle(QString::fromUtf8(typed))), expected) << typed;
    }
}

TEST(ConnectionPageSuggestions, ListHeights)
{
    // The height grows with the rows up to four (193) and stays at 200 from the fifth on, however
    // many match.
    const std::pair<std::size_t, int> cases[] = {{0, 0},   {1, 52},  {2, 100}, {3, 146},
                                                 {4, 193}, {5, 200}, {9, 200}, {250, 200}};
    for (const auto& [count, height] : cases) {
        EXPECT_EQ(suggestionListHeight(count), height) << count;
    }
}

TEST(ConnectionPageSuggestions, WhileLoadingOnePlaceholderAndASpinner)
{
    Page p;
    // The loader merges what the window holds at once; here it is still waiting for its lists.
    auto& loader = p.page->controller().loader();
    // Sets the loader's state by hand, so that the next key press finds no peers and a load still
    // under way.
    loader.peers.clear();
    loader.loaded = false;
    loader.loading = true;
    ASSERT_TRUE(loader.loading);
    p.focus();
    p.type("12");
    ASSERT_EQ(p.page->suggestions().size(), 1u);
    // The placeholder is a default Peer that counts as one suggestion, which gives the list the
    // height of one row (52), but no tile is made for it.
    EXPECT_EQ(p.page->suggestions().front(), Peer{});
    EXPECT_TRUE(p.page->suggestionList()->isVisible());
    EXPECT_NE(p.page->suggestionList()->findChild<QWidget*>("suggestionsLoading"), nullptr);
    EXPECT_TRUE(p.tiles().empty());
    EXPECT_EQ(p.page->suggestionList()->height(), 52);
}

TEST(ConnectionPageSuggestions, TypedDigitsWithSpacesListTheMatchesAndAskTheirOnlines)
{
    Page p;
    p.loaded();
    p.focus();
    p.type("9 8 7");
    EXPECT_EQ(ids(p.page->suggestions()), std::vector<std::string>{"987654321"});
    // The query waits for a pause in typing. From "9 8" on just this one peer matches, so a query
    // per key press would be counted here more than once.
    p.app.advance(AllPeersLoader::kQueryDelayMs);
    p.settle();
    const auto calls = p.app.core.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "queryOnlines([987654321])"), 1) << "after 300 ms of quiet";
    // Meanwhile the window's own lists arrived and were merged: the test's peers again.
    p.loaded();
    p.type("aS");
    // Both match by name: "Annas-MacBook-Air.local" and "tomas".
    EXPECT_EQ(ids(p.page->suggestions()), (std::vector<std::string>{"512384907", "741852963"}));
    EXPECT_EQ(p.page->suggestionList()->height(), 100);
    EXPECT_LE(p.page->suggestionList()->width(), SuggestionList::kMaxWidth);
    ASSERT_EQ(p.tiles().size(), 2u);
    // The row paints its texts as plain text.
    EXPECT_EQ(p.tiles()[0]->content().title, "512 384 907");
    EXPECT_EQ(p.tiles()[0]->content().userLine, "Anna@Annas-MacBook-Air.local");
    // All four ids contain a 2, hence the height for four rows.
    p.type("2");
    EXPECT_EQ(p.page->suggestionList()->height(), 193);
}

TEST(ConnectionPageSuggestions, ChoosingFillsTheFormattedIdAndDropsTheFocus)
{
    Page p;
    p.loaded();
    p.focus();
    p.type("anna");
    ASSERT_EQ(p.tiles().size(), 1u);
    auto* tile = p.tiles().front();
    // A click on the row itself, so the tile's own mouse handling is covered along with the page's
    // choose().
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    p.settle();
    EXPECT_EQ(p.page->controller().idController().edit().text(), "512 384 907");
    EXPECT_EQ(p.page->field().text(), "512 384 907");
    EXPECT_FALSE(p.page->controller().fieldHasFocus.get());
    EXPECT_FALSE(p.page->field().hasFocus());
    EXPECT_FALSE(p.page->suggestionList()->isVisible());
}

TEST(ConnectionPageView, AnIdSetElsewhereShowsAtTheNextRebuildWithTheSelectionRule)
{
    Page p;
    auto& id = p.page->controller().idController();
    // Changes the ID controller alone; the field takes its text from there only when the page is
    // rebuilt.
    id.setId("741852963");
    EXPECT_NE(p.page->field().text(), "741 852 963") << "not before the rebuild";
    p.page->rebuild();
    EXPECT_EQ(p.page->field().text(), "741 852 963");
    EXPECT_FALSE(p.page->field().hasSelectedText());
    // Selects "741" only. After the next rebuild all 11 characters of the new text are selected,
    // not its first three.
    p.page->field().setSelection(0, 3);
    id.setId("512384907");
    p.page->rebuild();
    EXPECT_EQ(p.page->field().selectedText(), "512 384 907") << "a selection selects the whole new text";
}

TEST(ConnectionPageView, EnterAndConnectConnectToTheSpacelessId)
{
    Page p;
    p.type("987654321");
    EXPECT_EQ(p.page->field().text(), "987 654 321") << "regrouped as typed";
    QTest::keyClick(&p.page->field(), Qt::Key_Return);
    p.settle();
    // The field shows "987 654 321", yet the page is opened with the id without spaces.
    EXPECT_EQ(p.connected, std::vector<std::string>{"987654321"});
    EXPECT_EQ(p.app.core.callCount("mainHandleRelayId"), 1u);
    p.page->connectButton()->click();
    p.settle();
    // The count runs from the start of the test, so 2 means one more call for the button.
    EXPECT_EQ(p.app.core.callCount("mainHandleRelayId"), 2u);
}

TEST(ConnectionPageView, TheStatusLineUnlessOutgoingOnly)
{
    {
        // The inner block destroys the first page and its harness before the second one starts.
        Page p;
        EXPECT_NE(p.page->statusLine(), nullptr);
    }
    Page p([](AppHarness& app) { app.core.answer("isOutgoingOnly", true); });
    EXPECT_EQ(p.page->statusLine(), nullptr);
}

struct MoreMenu : ::testing::Test
{
    // Gives the entries' texts in the order of the popup's children. Labels without text are left
    // out, and a popup must be open.
    std::vector<QString> labels()
    {
        std::vector<QString> out;
        for (auto* label : p.popup()->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                out.push_back(label->text());
            }
        }
        return out;
    }
    // Opens the menu afresh and clicks the entry at the index, counted from 0. A failed ASSERT
    // leaves just this helper, and the calling test carries on.
    void choose(int index)
    {
        p.page->openMoreMenu(p.page->mapToGlobal(QPoint(100, 100)));
        p.settle();
        ASSERT_NE(p.popup(), nullptr);
        auto entries = p.popup()->findChildren<QWidget*>("menuEntryButton");
        ASSERT_EQ(entries.size(), 4);
        QTest::mouseClick(entries[index], Qt::LeftButton, {}, entries[index]->rect().center());
        p.settle();
    }
    // Sums up the latest launch as its type and id: {"type": 2, "id": "987654321"} gives "2
    // 987654321". Parsing does not throw; arguments that are no JSON object give "?".
    std::string launchedType()
    {
        if (p.app.host.multi.launched.empty()) {
            return "none";
        }
        auto json = nlohmann::json::parse(p.app.host.multi.launched.back(), nullptr, false);
        return json.is_object() ? json.value("type", nlohmann::json()).dump() + " " + json.value("id", "") : "?";
    }

    Page p;
};
using ConnectionPageMore = MoreMenu;

TEST_F(ConnectionPageMore, TheFourEntriesStartTheirKinds)
{
    p.page->openMoreMenu(p.page->mapToGlobal(QPoint(100, 100)));
    p.settle();
    ASSERT_NE(p.popup(), nullptr);
    EXPECT_EQ(labels(), (std::vector<QString>{"Transfer file", "View camera", "Terminal (beta)", "TCP tunneling"}));
    // Closes the menu opened for its labels, since choose() opens its own.
    p.popup()->dismiss();
    p.settle();
    p.type("987654321");
    // The type numbers do not follow the menu's order: the third entry launches 5 and the fourth
    // 4. The id is typed once and must still be in the field for every choice.
    const std::pair<int, const char*> cases[] = {
        {0, "2 987654321"}, {1, "3 987654321"}, {2, "5 987654321"}, {3, "4 987654321"}};
    for (const auto& [index, launched] : cases) {
        choose(index);
        EXPECT_EQ(launchedType(), launched) << index;
    }
    EXPECT_TRUE(p.connected.empty()) << "no remote-desktop tab";
}

TEST_F(ConnectionPageMore, AnEmptyFieldStartsNothing)
{
    // The menu still opens with its four entries; it is the choice that does nothing.
    choose(3);
    EXPECT_EQ(launchedType(), "none");
    EXPECT_EQ(p.app.core.callCount("mainHandleRelayId"), 0u);
}

TEST_F(ConnectionPageMore, TheArrowAndTheFlagFollowTheMenu)
{
    EXPECT_FALSE(p.page->arrowTurned());
    p.page->openMoreMenu(p.page->mapToGlobal(QPoint(100, 100)));
    p.settle();
    EXPECT_TRUE(p.page->menuOpen.get());
    EXPECT_TRUE(p.page->arrowTurned());
    QTest::keyClick(p.popup(), Qt::Key_Escape);
    p.settle();
    EXPECT_EQ(p.popup(), nullptr);
    EXPECT_FALSE(p.page->menuOpen.get());
    EXPECT_FALSE(p.page->arrowTurned());
    // The field is empty, so no session starts here, and the flag must be cleared all the same.
    choose(0);
    EXPECT_FALSE(p.page->menuOpen.get()) << "cleared after a choice too";
}

// A status line of its own on the main window.
struct StatusLine
{
    explicit StatusLine(std::function<void(AppHarness&)> script = {})
        : page(std::move(script))
    {
        // The widget's constructor already calls the callback, at a time when the line pointer is
        // still null; that first call is noted as "-". Later calls note the text shown at that
        // moment.
        line = new OnlineStatusWidget(*page.main, [this] { builds.push_back(line ? line->text()->text() : "-"); });
        line->resize(600, 42);
        line->show();
        page.settle();
    }
    // The line refers to the main window that belongs to the page member, so it has to go first.
    ~StatusLine() { delete line; }

    Page page;
    OnlineStatusWidget* line = nullptr;
    std::vector<QString> builds;
};

TEST(OnlineStatusWidget, TheStatusAndColourTable)
{
    StatusLine s([](AppHarness& app) { app.core.answer("mainIsUsingPublicServer", true); });
    // Moving the time on lets the line's task take up the answer about the public server, which
    // the last column of checks needs to be true.
    s.page.app.advance(1000);
    s.page.settle();
    auto& global = stateGlobal(*s.page.main);
    struct Case
    {
        SvcStatus status;
        bool stopped;
        const char* text;
        QRgb colour;
    };
    const Case cases[] = {
        {SvcStatus::ready, false, "Ready", OnlineStatusWidget::kGreen},
        {SvcStatus::connecting, false, "connecting_status", OnlineStatusWidget::kOrange},
        {SvcStatus::notReady, false, "not_ready_status", OnlineStatusWidget::kRed},
        {SvcStatus::ready, true, "Service is not running", OnlineStatusWidget::kOrange},
    };
    auto stopped = s.page.main->registry().find<Rx<bool>>("stop-service");
    ASSERT_NE(stopped, nullptr) << "the home state registers it";
    for (const auto& c : cases) {
        global.svcStatus.set(c.status);
        stopped->set(c.stopped);
        // Rebuilds directly, so the checks do not wait for the changes above to be delivered.
        s.line->rebuild();
        EXPECT_EQ(s.line->text()->text().toStdString(), translate(*s.page.main, c.text)) << c.text;
        EXPECT_EQ(s.line->dotColor(), QColor::fromRgba(c.colour)) << c.text;
        EXPECT_EQ(s.line->startServiceLink()->isVisible(), c.stopped) << c.text;
        EXPECT_EQ(s.line->setupServerLink()->isVisible(), !c.stopped && c.status == SvcStatus::ready) << c.text;
    }
}

TEST(OnlineStatusWidget, TheSetupLinkNeedsTheRunningReadyServiceOnThePublicServer)
{
    StatusLine s([](AppHarness& app) { app.core.answer("mainIsUsingPublicServer", false); });
    ASSERT_NE(s.line->task(), nullptr);
    s.page.app.advance(1000);
    s.page.settle();
    EXPECT_EQ(stateGlobal(*s.page.main).svcStatus.get(), SvcStatus::ready);
    EXPECT_FALSE(s.line->task()->usingPublicServer.get());
    EXPECT_FALSE(s.line->setupServerLink()->isVisible()) << "an own server needs no guide";
    s.page.app.core.answer("mainIsUsingPublicServer", true);
    s.page.app.advance(1000);
    s.page.settle();
    ASSERT_TRUE(s.line->setupServerLink()->isVisible());
    auto opener = std::make_shared<RecordingUrlOpener>();
    // Works although the line already exists, because the opener is looked up at the click.
    setUrlOpener(*s.page.main, opener);
    s.line->findChild<QPushButton*>("setupServerLink")->click();
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_TRUE(opener->opened.front().starts_with("https://")) << opener->opened.front();
}

TEST(OnlineStatusWidget, TheCallbackRunsBeforeEachTextAndTheTaskStopsWithTheLine)
{
    StatusLine s;
    ASSERT_FALSE(s.builds.empty());
    // Drops the calls from construction and showing, so that the single status change can be
    // counted.
    s.builds.clear();
    stateGlobal(*s.page.main).svcStatus.set(SvcStatus::connecting);
    s.page.settle();
    ASSERT_EQ(s.builds.size(), 1u);
    EXPECT_NE(s.builds.front().toStdString(), translate(*s.page.main, "connecting_status")) << "before the new text";
    EXPECT_NE(s.line->task(), nullptr);
    // Hiding by the program ends the task at once, and showing again makes a new one.
    s.line->hide();
    EXPECT_EQ(s.line->task(), nullptr) << "its timer went with it";
    s.line->show();
    s.page.settle();
    EXPECT_NE(s.line->task(), nullptr);
}

TEST(OnlineStatusWidget, IncomingOnlyIsAColumnWithoutTheSetupLink)
{
    StatusLine s([](AppHarness& app) { app.core.answer("isIncomingOnly", true); });
    EXPECT_EQ(s.line->text()->width(), OnlineStatusWidget::kIncomingOnlyTextWidth);
    EXPECT_FALSE(s.line->setupServerLink()->isVisible());
    auto stopped = s.page.main->registry().find<Rx<bool>>("stop-service");
    ASSERT_NE(stopped, nullptr);
    // No rebuild() here: the change of the flag must reach the line by itself.
    stopped->set(true);
    s.page.settle();
    ASSERT_TRUE(s.line->startServiceLink()->isVisible());
    // Both widgets are children of the line, so their positions can be compared directly.
    EXPECT_GE(s.line->startServiceLink()->y(), s.line->text()->geometry().bottom()) << "the start link below";
}

} // namespace
} // namespace ui
