#include "desktop_home_page.h"

#include "add_trusted_user_dialog.h"
#include "app_relauncher.h"
#include "classic_pane.h"
#include "privacy_pane.h"

#include <app_harness.h>
#include <clipboard.h>
#include <connect_routing.h>
#include <control.h>
#include <copyable_code.h>
#include <desktop_tab_controller.h>
#include <devices_model.h>
#include <dialog_manager.h>
#include <dialog_text_field.h>
#include <fake_api_server.h>
#include <ffi.h>
#include <home_panels.h>
#include <log_capture.h>
#include <mac_title_area.h>
#include <peer_tile.h>
#include <screenshot.h>
#include <task_runner.h>
#include <title_actions.h>
#include <toolbar_capsule.h>
#include <trusted_users_model.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fstream>
#include <thread>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::AppHarness;

// The started main window and its home page, the demo profile answering.
struct Home
{
    // The script runs before start(), because the page makes its first load and reads its
    // permissions and options during startup. Answers given afterwards are seen at the next load
    // or rebuild.
    explicit Home(std::function<void(AppHarness&)> script = {})
    {
        if (script) {
            script(app);
        }
        main = &app.start({});
        app.runUntilIdle();
        // Connections end in a label instead of a remote session, and the requested ID is recorded
        // in connected. The lambda captures this, so a Home has to stay where it was constructed.
        remotePageFactory(*main).make = [this](const RemotePageArgs& args) -> QWidget* {
            connected.push_back(args.id);
            return new QLabel(QString::fromStdString(args.id));
        };
        // A lookup by object name, null when no such widget exists. The window's widget tree owns
        // the page; this pointer does not keep it alive.
        page = main->window()->findChild<DesktopHomePage*>("homePage");
    }

    // Reads each row's default display text, which is the name a user sees. Tests that care about
    // identity read peers()[i].id instead, since an alias or host name can hide the ID.
    std::vector<std::string> names(PeerListModel& model) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < model.rowCount(); ++i) {
            out.push_back(model.index(i).data().toString().toStdString());
        }
        return out;
    }
    // Spawns the load and pumps until nothing is left to run, so with immediate core replies the
    // model is up to date on return. With manual replies the load would stay held, so that test
    // spawns its loads itself.
    void load()
    {
        main->spawn(page->loadRecentPeers());
        app.runUntilIdle();
    }
    FFI& global() { return *globalFFI(*main); }

    // Declared first and so destroyed last: main and page point into what the harness runs.
    AppHarness app;
    UiInstance* main = nullptr;
    DesktopHomePage* page = nullptr;
    std::vector<std::string> connected;
};

TEST(RecentPeersLoad, TheDemoPeersWithOneOnline)
{
    Home h;
    ASSERT_NE(h.page, nullptr);
    EXPECT_EQ(h.names(h.page->recentModel()),
              (std::vector<std::string>{"Demo peer", "anna@Annas-MacBook-Air", "tomas@TOMAS-PC"}));
    EXPECT_TRUE(h.page->recentModel().online(0));
    EXPECT_FALSE(h.page->recentModel().online(1));
    EXPECT_FALSE(h.page->recentModel().online(2));
    // The window has not been shown here, so isVisible() would be false for any widget. isHidden()
    // still tells whether this widget itself was hidden.
    EXPECT_FALSE(h.page->recentList()->isHidden());
    EXPECT_TRUE(h.page->footer()->parentWidget()->isHidden()) << "the demo grants everything";
}

TEST(RecentPeersLoad, TheAnswersTable)
{
    struct Case
    {
        std::string name;
        std::function<void(testing::ScriptedCore&)> script;
        std::vector<std::string> ids;
        bool debugLine;
    };
    // The IDs left by the startup load, in row order. A case expecting these proves that the bad
    // answer did not touch the list, whereas the empty answer has to remove them.
    const std::vector<std::string> before = {"987654321", "512384907", "741852963"};
    const std::vector<Case> cases = {
        {"own id dropped, non-objects skipped",
         [](auto& core) {
             // With own ID 222, the five entries shrink in two ways: 7 and "x" are no objects, and
             // 222 is this machine. 111 and 333 remain, in the order given.
             core.answer("mainGetMyId", "222");
             core.answer("mainLoadRecentPeersForAb", R"([{"id":"111"},7,"x",{"id":"222"},{"id":"333"}])");
         },
         {"111", "333"},
         false},
        {"empty answer clears", [](auto& core) { core.answer("mainLoadRecentPeersForAb", ""); }, {}, false},
        {"not json keeps", [](auto& core) { core.answer("mainLoadRecentPeersForAb", "not json"); }, before, true},
        {"not a list keeps", [](auto& core) { core.answer("mainLoadRecentPeersForAb", "{}"); }, before, true},
        {"a wrongly typed entry keeps",
         [](auto& core) { core.answer("mainLoadRecentPeersForAb", R"([{"id":"111"},{"id":"333","alias":5}])"); },
         before, true},
        {"a failure keeps", [](auto& core) { core.fail("mainLoadRecentPeersForAb", "core down"); }, before, true},
    };
    for (const auto& c : cases) {
        // A fresh Home per case puts the startup list back, so no case depends on the one before
        // it.
        Home h;
        // Capturing starts after the Home is up, so startup lines cannot count as this load's
        // debug line.
        testing::LogCapture logs;
        c.script(h.app.core);
        h.load();
        std::vector<std::string> ids;
        // In the wrongly typed case the entry 111 is valid by itself, yet the expected result is
        // the old list and not {111}: one bad alias rejects the answer as a whole.
        for (const auto& peer : h.page->recentModel().peers()) {
            ids.push_back(peer.id);
        }
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(logs.countPrefix("Varno _loadRecentPeers: ") > 0, c.debugLine) << c.name;
    }
}

TEST(RecentPeersLoad, ANewIdQueriesAtOnceAKnownOneDoesNot)
{
    Home h;
    // Startup has already queried the online states, so its calls are dropped before counting.
    h.app.core.clearCalls();
    h.load();
    EXPECT_EQ(h.app.core.callCount("queryOnlines"), 0u) << "every id is in the online map";
    h.app.core.answer("mainLoadRecentPeersForAb", R"([{"id":"512384907"},{"id":"444555666"}])");
    h.load();
    ASSERT_EQ(h.app.core.callCount("queryOnlines"), 1u);
    auto calls = standin_core::calls();
    // Searched from the back to get the latest query. Its argument is the complete new list, so
    // the known 512384907 is asked again along with 444555666, the ID that triggered the query.
    auto it = std::find_if(calls.rbegin(), calls.rend(),
                           [](const auto& c) { return c.symbol == standin_core::symbolOf("queryOnlines"); });
    ASSERT_NE(it, calls.rend());
    EXPECT_EQ(it->arguments[0].texts, (std::vector<std::string>{"512384907", "444555666"}));
}

TEST(RecentPeersLoad, AnOlderGenerationIsDroppedAndALateResultDoesNothing)
{
    Home h;
    const auto symbol = standin_core::symbolOf("mainLoadRecentPeersForAb");
    // Manual mode holds each core reply until the test posts it, which lets the test choose the
    // order in which two overlapping loads finish.
    standin_core::setReplyMode(symbol, standin_core::ReplyMode::Manual);
    h.main->spawn(h.page->loadRecentPeers());
    h.main->spawn(h.page->loadRecentPeers());
    h.app.run();
    auto held = standin_core::heldPorts(symbol);
    ASSERT_EQ(held.size(), 2u);
    // held[1] belongs to the second, newer load. Answering it first and held[0] afterwards makes
    // the stale result arrive last, where a plain "last answer wins" would show 999.
    standin_core::postValue(held[1], standin_core::CoreValue::text(R"([{"id":"111"}])"));
    h.app.runUntilIdle();
    standin_core::postValue(held[0], standin_core::CoreValue::text(R"([{"id":"999","alias":"old"}])"));
    h.app.runUntilIdle();
    ASSERT_EQ(h.page->recentModel().peers().size(), 1u);
    EXPECT_EQ(h.page->recentModel().peers()[0].id, "111") << "the older load came last and was dropped";

    // A page gone mid-load: its result sets nothing and asks nothing.
    h.main->spawn(h.page->loadRecentPeers());
    h.app.run();
    held = standin_core::heldPorts(symbol);
    ASSERT_EQ(held.size(), 1u);
    // Deleting the page directly leaves h.page dangling, so nothing below may use it. The load is
    // still waiting in the core at this point.
    delete h.page;
    // Cleared after the delete, so the counts below cover just what the late reply sets off.
    h.app.core.clearCalls();
    standin_core::postValue(held[0], standin_core::CoreValue::text(R"([{"id":"777"}])"));
    h.app.runUntilIdle();
    EXPECT_EQ(h.app.core.callCount("mainGetMyId"), 0u);
    EXPECT_EQ(h.app.core.callCount("queryOnlines"), 0u);
    // The reply mode is set through a free function and not through this Home, so it is put back
    // for whatever runs next.
    standin_core::setReplyMode(symbol, standin_core::ReplyMode::Immediate);
}

TEST(OnlineState, MissingIsFalseAndAPeerInBothListsIsQueriedOnceAndShownTwice)
{
    Home h;
    h.global().userModel.userName.set("anna");
    Peer device;
    device.id = "741852963";
    device.platform = "Windows";
    // The same ID is already row 2 of the recent list, which gives one peer with two places on the
    // page.
    DevicesModel::instance(*h.main).devices.set({std::make_shared<Peer>(device)});
    h.app.runUntilIdle();
    ASSERT_EQ(h.page->devicesModel().rowCount(), 1);
    // The map names a single peer. Both models look the ID up in it, and row 0, which has no
    // entry, has to read as offline and not keep an unknown state.
    h.page->applyOnline({{"741852963", true}});
    EXPECT_TRUE(h.page->recentModel().online(2));
    EXPECT_TRUE(h.page->devicesModel().online(0)) << "the same dot in both lists";
    EXPECT_FALSE(h.page->recentModel().online(0)) << "no entry reads false";
    h.app.core.clearCalls();
    h.page->queryOnlines();
    h.app.runUntilIdle();
    auto calls = standin_core::calls();
    auto it = std::find_if(calls.begin(), calls.end(),
                           [](const auto& c) { return c.symbol == standin_core::symbolOf("queryOnlines"); });
    ASSERT_NE(it, calls.end());
    // Three recent peers and one device would make four IDs; the shared one is sent once, at its
    // place in the recent list.
    EXPECT_EQ(it->arguments[0].texts, (std::vector<std::string>{"987654321", "512384907", "741852963"}));
}

TEST(ConnectPanel, CompleteAtNineDigitsAndConnectsWithTheParsedId)
{
    Home h;
    auto* field = h.page->codeField();
    auto* button = h.page->connectButton();
    field->insert("12345678");
    EXPECT_EQ(field->text(), "123 456 78");
    EXPECT_FALSE(button->isEnabled()) << "eight digits are not complete";
    // Emitting the signal goes around the disabled button, so this checks that the connect path
    // itself refuses an incomplete ID.
    Q_EMIT field->returnPressed();
    h.app.runUntilIdle();
    EXPECT_TRUE(h.connected.empty());
    field->clear();
    // Ten digits are inserted. The formatter keeps the first nine and groups them by three, which
    // is also what makes the ID complete and enables the button.
    field->insert("9876543210");
    EXPECT_EQ(field->text(), "987 654 321") << "the formatter cuts a paste to nine";
    EXPECT_TRUE(button->isEnabled());
    button->click();
    h.app.runUntilIdle();
    // The connection gets the parsed ID without blanks, not the text shown in the field.
    EXPECT_EQ(h.connected, (std::vector<std::string>{"987654321"}));
    EXPECT_EQ(field->text(), "987 654 321") << "the field keeps its text";
    field->clear();
    // A pasted link is reduced to the ID at its end before grouping, so both kinds of input reach
    // the connect path in the same form.
    field->insert("varno://connection/new/555666777");
    EXPECT_EQ(field->text(), "555 666 777");
    Q_EMIT field->returnPressed();
    h.app.runUntilIdle();
    EXPECT_EQ(h.connected.back(), "555666777");
}

TEST(ConnectPanel, TheFieldKeepsFocusTextAndCaretAcrossRebuildsAndLoads)
{
    Home h;
    auto* field = h.page->codeField();
    field->setFocus();
    field->insert("1234");
    // The text is "123 4" by now, and the caret sits between 2 and 3. Setting the text again
    // during a rebuild would typically move it to the end, which is what the last check would
    // catch.
    field->setCursorPosition(2);
    auto* list = h.page->recentList();
    for (int i = 0; i < 3; ++i) {
        h.page->rebuild();
        h.load();
    }
    // Comparing pointers shows that the widgets themselves survived, not just equal replacements.
    // Focus and caret live in the widget, so replacing it in a rebuild would lose them.
    EXPECT_EQ(h.page->codeField(), field);
    EXPECT_EQ(h.page->recentList(), list) << "rebuilds make no widgets";
    EXPECT_EQ(field->text(), "123 4");
    EXPECT_EQ(field->cursorPosition(), 2);
}

TEST(PeerNameAndTiles, TheTileMenuConnectsAndRenames)
{
    Home h;
    h.main->window()->show();
    h.app.runUntilIdle();
    // Opens the real tile for row 0 at a point inside it. The tile's menu carries the actions that
    // the list got from the page.
    auto* tile = h.page->recentList()->openTile(0, {20, 20});
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->menu()->actions().size(), 2);
    EXPECT_EQ(tile->menu()->actions()[0]->text(), "Connect");
    EXPECT_EQ(tile->menu()->actions()[1]->text(), "Rename");
    tile->menu()->actions()[0]->trigger();
    h.app.runUntilIdle();
    EXPECT_EQ(h.connected, (std::vector<std::string>{"987654321"}));
}

TEST(PeerNameAndTiles, APaintedRowLooksLikeTheTile)
{
    Home h;
    auto& model = h.page->recentModel();
    // Row 0 goes online while the others stay offline, so the comparison below covers both states
    // of the dot.
    model.applyOnline({{"987654321", true}});
    PeerTileDelegate delegate(*h.main);
    const QSize size(360, PeerTileDelegate::kTileHeight);
    for (int row = 0; row < model.rowCount(); ++row) {
        SCOPED_TRACE(row);
        QImage widget(size, QImage::Format_ARGB32_Premultiplied);
        widget.fill(Qt::transparent);
        VarnoPeerTile tile(*h.main, peerTileOptions(model, row, {}));
        tile.resize(size);
        // DrawChildren alone leaves out the window background. With the default flags that
        // background would fill the transparent image and differ from the delegate's output.
        tile.render(&widget, {}, QRegion(), QWidget::DrawChildren);
        QImage painted(size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            QStyleOptionViewItem option;
            // A list row is the tile plus the gap below it, so the delegate gets a rectangle
            // taller than the image. The gap falls outside the image and only the tile's area is
            // compared.
            option.rect = QRect(QPoint(0, 0), size + QSize(0, PeerTileDelegate::kGap));
            delegate.paint(&painter, option, model.index(row));
        }
        int differing = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                // Compared pixel by pixel with no tolerance: a change to the tile's look has to be
                // made in the delegate's painting too, or this count leaves zero.
                differing += widget.pixel(x, y) != painted.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(PeerNameAndTiles, RenameUnchangedEmptyAndChanged)
{
    Home h;
    h.main->window()->show();
    h.app.runUntilIdle();
    // Goes through the dialog as a user would: opens it for the row's current peer, replaces the
    // text and presses Save. It reads the peer from the model on each call, so a later rename
    // starts from the reloaded name.
    auto rename = [&](int row, const QString& text) {
        h.page->renamePeer(h.page->recentModel().peers()[std::size_t(row)]);
        h.app.runUntilIdle();
        QApplication::processEvents();
        QLineEdit* input = nullptr;
        for (auto* edit : h.main->window()->findChildren<QLineEdit*>()) {
            // The page's own code field is a visible line edit too, so it has to be ruled out to
            // find the dialog's input.
            if (edit->isVisible() && edit != h.page->codeField()) {
                input = edit;
            }
        }
        ASSERT_NE(input, nullptr);
        input->setText(text);
        for (auto* button : h.main->window()->findChildren<QPushButton*>()) {
            if (button->isVisible() && button->text() == "Save") {
                button->click();
                // The button list was collected before the click, and saving can close the dialog,
                // so the loop must not go on to touch the remaining pointers.
                break;
            }
        }
        h.app.runUntilIdle();
    };
    h.app.core.clearCalls();
    rename(0, "Demo peer");
    EXPECT_EQ(h.app.core.callCount("mainSetPeerAlias"), 0u) << "unchanged does nothing";
    EXPECT_EQ(h.app.core.callCount("mainLoadRecentPeersForAb"), 0u);

    rename(0, "Build box");
    EXPECT_EQ(h.app.core.callCount("mainSetPeerAlias"), 1u);
    EXPECT_EQ(h.app.core.callCount("mainLoadRecentPeersForAb"), 1u) << "then reloads";
    EXPECT_EQ(h.names(h.page->recentModel())[0], "Build box");
    EXPECT_EQ(h.app.core.option("peer,987654321", "alias"), "Build box") << "kept by the core's peer options";

    rename(0, "");
    // Counts run on since clearCalls(), so this is the second write: unlike an unchanged name, an
    // empty one is sent to the core. The row then falls back to the user@host form.
    EXPECT_EQ(h.app.core.callCount("mainSetPeerAlias"), 2u);
    EXPECT_EQ(h.names(h.page->recentModel())[0], "demo@demo-host") << "an empty alias clears it";
}

TEST(HomeNotice, TheFooterFollowsTheStateAndItsActionsSetTheRestartFlags)
{
    // Both permissions are refused before start, so the notice is there without any rebuild.
    // Screen recording is the one shown first.
    Home h([](AppHarness& app) {
        app.core.answer("mainIsCanScreenRecording", false);
        app.core.answer("mainIsCanInputMonitoring", false);
    });
    h.main->window()->show();
    h.app.runUntilIdle();
    ASSERT_TRUE(h.page->notice());
    EXPECT_EQ(h.page->notice()->text.toStdString(), "Allow screen recording so others can see this screen. (1 of {2})");
    EXPECT_TRUE(h.page->footer()->isVisible());
    // The action opens the settings pane, recorded here in opened, and sets
    // screenRecordingRequested. The stored notice is recomputed in rebuild(), which then turns the
    // same topic from opening the pane into restarting.
    h.page->runNoticeAction(h.page->notice()->action);
    EXPECT_EQ(
        privacyPaneLinks(*h.main).opened,
        (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"}));
    EXPECT_TRUE(h.page->state().screenRecordingRequested);
    EXPECT_EQ(h.page->notice()->action, NoticeAction::OpenScreenRecording) << "the flag waits for the next rebuild";
    h.page->rebuild();
    EXPECT_EQ(h.page->notice()->text.toStdString(), "Restart Varno to use screen recording. (1 of {2})");
    EXPECT_EQ(h.page->notice()->action, NoticeAction::Restart);
}

TEST(HomeHeaderAndPanels, UnifiedHeaderAccountAndTheOwnIdCard)
{
    Home h;
    h.main->window()->show();
    h.app.runUntilIdle();
    auto* plain = h.page->findChild<QWidget*>("homePlainHeader");
    auto* unified = h.page->findChild<QWidget*>("homeUnifiedHeader");
    EXPECT_TRUE(plain->isVisible());
    EXPECT_FALSE(unified->isVisible());
    EXPECT_EQ(h.page->idCard()->text(), "123 456 789");
    EXPECT_EQ(h.page->idCard()->codePixelSize(), 26) << "not a pill";
    auto* account = h.page->findChild<QWidget*>("homeAccount");
    EXPECT_EQ(account->toolTip(), "Account");
    h.global().userModel.userName.set("anna");
    // No pumping between setting the name and this check: the header follows the account at once.
    EXPECT_EQ(account->toolTip(), "anna");

    h.page->idCard()->copy();
    EXPECT_EQ(clipboard(*h.main).text(), "123 456 789");
    // Overwritten so that the next check can pass only if the click itself wrote to the clipboard;
    // copy() had already put the same ID there.
    clipboard(*h.main).setText("something else");
    QTest::mouseClick(h.page->idCard(), Qt::LeftButton, {}, h.page->idCard()->rect().center());
    EXPECT_EQ(clipboard(*h.main).text(), "123 456 789") << "a click copies";
    bool copiedToast = false;
    for (auto* toast : h.main->window()->findChildren<QLabel*>("toast")) {
        copiedToast = copiedToast || toast->text() == "Copied";
    }
    EXPECT_TRUE(copiedToast);

    // Signed in now: the account button asks whether to sign out.
    auto& dialogs = h.global().dialogManager();
    // Compared with a count taken beforehand, so the check does not depend on whether other
    // dialogs are open.
    const auto before = dialogs.tags().size();
    QTest::mouseClick(account, Qt::LeftButton, {}, account->rect().center());
    h.app.runUntilIdle();
    EXPECT_EQ(dialogs.tags().size(), before + 1) << "the press opened the logout confirmation";
    dialogs.dismissAll();
    h.app.runUntilIdle();

    macTitleArea(*h.main).unified.set(true);
    h.app.runUntilIdle();
    EXPECT_FALSE(plain->isVisible());
    EXPECT_TRUE(unified->isVisible());
    // Both header layouts exist from the start and switch visibility. The ID card has to be
    // restyled as well, from 26 pixels in the plain header to 17 as a pill.
    EXPECT_EQ(h.page->idCard()->codePixelSize(), 17) << "a pill: the card follows the title area";
    macTitleArea(*h.main).unified.set(false);
}

TEST(HomeHeaderAndPanels, PermanentAndDevicesPanelsFollowTheAccount)
{
    Home h;
    h.main->window()->show();
    h.app.runUntilIdle();
    auto visible = [&](const char* name) {
        auto* w = h.page->findChild<QWidget*>(name);
        // False for a missing widget as well as a hidden one, so a renamed object would also
        // satisfy the negative checks. The positive checks on the same names guard against that.
        return w && w->isVisible();
    };
    EXPECT_FALSE(h.page->addTrustedAction()->isVisible());
    // One sign-in row in each of the two account panels. Signed out, these take the place of the
    // empty-state texts, which are meant for an account without entries.
    EXPECT_EQ(h.page->findChildren<QWidget*>("homeSignIn").size(), 2);
    EXPECT_FALSE(visible("homeNoTrustedUsers"));
    EXPECT_FALSE(visible("homeNoDevices"));

    h.global().userModel.userName.set("anna");
    EXPECT_TRUE(h.page->addTrustedAction()->isVisible()) << "without a page rebuild";
    EXPECT_TRUE(visible("homeNoTrustedUsers"));
    EXPECT_TRUE(visible("homeNoDevices"));

    auto& trusted = TrustedUsersModel::instance(*h.main);
    trusted.trustedUsers.set({{"anna@example.com"}, {"tomas@example.com"}});
    Peer device;
    device.id = "741852963";
    DevicesModel::instance(*h.main).devices.set({std::make_shared<Peer>(device)});
    EXPECT_FALSE(visible("homeNoTrustedUsers"));
    EXPECT_TRUE(visible("homeTrustedUsers"));
    EXPECT_TRUE(visible("homeDevicesList"));
    const auto& rows = h.page->trustedRows();
    // Asserted before indexing. The click below removes the row from the model and the page
    // rebuilds its rows, so rows[1] must not be used after it.
    ASSERT_EQ(rows.size(), 2u);
    rows[1]->closeButton()->click();
    h.app.runUntilIdle();
    EXPECT_EQ(trusted.trustedUsers.get(), (std::vector<TrustedUser>{{"anna@example.com"}}));
    EXPECT_EQ(h.page->trustedRows().size(), 1u) << "the list follows the model";

    // An empty user name means signed out, and that alone hides the list and the add action.
    h.global().userModel.userName.set("");
    EXPECT_FALSE(h.page->addTrustedAction()->isVisible());
    EXPECT_FALSE(visible("homeDevicesList"));
}

TEST(HomeHeaderAndPanels, TheAddTrustedUserDialogIsBusyShowsTheErrorAndCloses)
{
    testing::FakeApiServer server;
    ASSERT_TRUE(server.running());
    Home h([&server](AppHarness& app) {
        // Set in the script so that the app already knows the fake server's address when it
        // starts.
        app.core.setOption("local", "enable-ui-http-on-core", "N");
        app.core.setOption("main", "api-server", server.url());
    });
    h.main->window()->show();
    h.global().userModel.userName.set("ann");
    // Signed in, the periodic device pull asks the server: time moves only while pumping.
    auto settle = [&] {
        h.app.run();
        QApplication::processEvents();
        // A closed dialog's view goes after the event: gone before the next one is looked for.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    settle();
    auto& dialogs = h.global().dialogManager();
    // Server answers arrive in real time from outside the scheduler, so waiting means pumping
    // until a condition holds; false tells that it never did.
    auto pump = [&](const std::function<bool()>& done) { return testing::pumpUntil(*h.app.scheduler, done); };
    auto open = [&]() -> AddTrustedUserDialog* {
        h.page->addTrustedAction()->click();
        settle();
        return h.main->window()->findChild<AddTrustedUserDialog*>("addTrustedUserDialog");
    };
    // Counts requests by path, so both adding a user and pulling the list are included.
    auto posts = [&] { return server.requestsTo("/api/permanent-access").size(); };

    auto* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->titleLabel().text(), "Email");
    EXPECT_TRUE(dialog->field()->edit().hasFocus()) << "autofocused";
    EXPECT_GE(dialog->width(), AddTrustedUserDialog::kMinWidth);
    EXPECT_LE(dialog->width(), AddTrustedUserDialog::kMaxWidth);
    dialog->field()->edit().setText("  \t ");
    dialog->addButton()->click();
    settle();
    EXPECT_FALSE(dialog->busy()) << "blank input does nothing";
    EXPECT_EQ(posts(), 0u);

    // Not signed in at the server: its error stays under the field, the dialog open.
    dialog->field()->edit().setText(" bob@example.com ");
    Q_EMIT dialog->field()->edit().returnPressed();
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(dialog->progress()->isHidden()) << "the running bar while busy";
    ASSERT_TRUE(pump([&] { return !dialog->busy(); }));
    EXPECT_TRUE(dialog->progress()->isHidden());
    ASSERT_NE(dialog->field()->errorLabel(), nullptr);
    EXPECT_EQ(dialog->field()->errorLabel()->text(), "Invalid token");
    // Plain text keeps the label from rendering markup that a server's error message might
    // contain.
    EXPECT_EQ(dialog->field()->errorLabel()->textFormat(), Qt::PlainText);
    // Index 0 is the first request to this path, which also shows that the blank input before it
    // sent nothing.
    EXPECT_EQ(server.requestsTo("/api/permanent-access")[0]["body"], R"({"grantee_user_id":"bob@example.com"})")
        << "trimmed";

    // Signed in; a submit while the server holds the answer does nothing more.
    server.setState({{"users", {{{"name", "ann"}, {"password", "pw"}, {"email", "ann@example.net"}}}}});
    auto [status, body] = server.send("POST", "/api/login", Json{{"username", "ann"}, {"password", "pw"}}.dump());
    ASSERT_EQ(status, 200);
    h.app.core.setOption("local", "access_token", Json::parse(body)["access_token"].get<std::string>());
    // The held answer is the rule's; the pull after it reads the grants.
    server.setState({{"grants", {{{"grantee_user_id", "bob@example.com"}}}}});
    server.scenario(
        {{"method", "POST"}, {"path", "/api/permanent-access"}, {"delay", 0.3}, {"body", "{}"}, {"count", 1}});
    const auto sent = posts();
    dialog->addButton()->click();
    // The second click lands while the first request is held for 0.3 seconds. Had it been sent as
    // well, the count below would exceed sent + 2.
    dialog->addButton()->click();
    EXPECT_TRUE(dialog->busy());
    ASSERT_TRUE(pump([&] { return dialogs.tags().empty(); })) << "success closes the dialog";
    EXPECT_EQ(posts(), sent + 2) << "one add and the pull after it";
    settle();
    EXPECT_EQ(TrustedUsersModel::instance(*h.main).trustedUsers.get(), (std::vector<TrustedUser>{{"bob@example.com"}}));
    EXPECT_EQ(h.page->trustedRows().size(), 1u);

    // Cancel closes; a result arriving after that touches nothing.
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    settle();
    EXPECT_TRUE(dialogs.tags().empty());
    // The server lists both users beforehand, so the pull that follows the add returns two entries
    // even though the scripted answer to the add is just "{}".
    server.setState(
        {{"grants", {{{"grantee_user_id", "bob@example.com"}}, {{"grantee_user_id", "carl@example.com"}}}}});
    server.scenario(
        {{"method", "POST"}, {"path", "/api/permanent-access"}, {"delay", 0.3}, {"body", "{}"}, {"count", 1}});
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    // Becomes null once the dialog is destroyed, so its end can be checked without touching the
    // raw pointer.
    QPointer<AddTrustedUserDialog> gone(dialog);
    dialog->field()->edit().setText("carl@example.com");
    dialog->submit();
    QTest::keyClick(&dialog->field()->edit(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(dialogs.tags().empty()) << "Escape cancels while busy";
    // Cancelling closes the view but does not take back the request: the add still finishes and
    // the pull brings the model to two users, with no dialog left to update.
    ASSERT_TRUE(pump([&] { return TrustedUsersModel::instance(*h.main).trustedUsers.get().size() == 2; }));
    EXPECT_TRUE(dialogs.tags().empty());
    EXPECT_TRUE(gone.isNull());
}

TEST(HomeHeaderAndPanels, TheClassicPaneForBothVariants)
{
    for (const char* variant : {"isIncomingOnly", "isOutgoingOnly"}) {
        Home h([variant](AppHarness& app) { app.core.answer(variant, true); });
        ASSERT_NE(h.page, nullptr) << variant;
        EXPECT_NE(h.page->findChild<QWidget*>("classicHomePane"), nullptr) << variant;
        // The cast to the base class needs the full type from classic_pane.h, as the page's header
        // only declares it.
        EXPECT_EQ(static_cast<QWidget*>(h.page->classicPane()), h.page->findChild<QWidget*>("classicHomePane"))
            << variant;
        EXPECT_EQ(h.page->findChild<QWidget*>("homeConnectionPanel"), nullptr) << variant;
    }
}

// A marker program the script starts as $0: it writes its own name into the file beside it.
std::string writeMarker(const QString& dir, const QString& name)
{
    const std::string path = (dir + "/" + name).toStdString();
    // Inside the marker $0 is its own path, so a marker at /tmp/m writes /tmp/m.out. That file is
    // the sign that it ran.
    std::ofstream(path) << "#!/bin/sh\necho started > \"$0.out\"\n";
    // The relaunch line uses exec on this path, which needs the executable bit.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

TEST(HomeRestart, TheScriptWaitsForThePidThenRunsItsTarget)
{
    QTemporaryDir dir;
    // A quote, blanks and a command substitution: pasted into script text, this name would be
    // split or expanded. It has to arrive as a single argument and be used as "$0".
    const std::string marker = writeMarker(dir.path(), "it's a \"marker\" $(x)");
    QProcess child;
    // Stands for the running app. Its 30 seconds far outlast the test, so it ends when killed
    // below and not by itself.
    child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(startRelaunchScript("/bin/sh", QString::fromStdString(marker), child.processId(),
                                    QStringLiteral("exec \"$0\"")));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(std::filesystem::exists(marker + ".out")) << "the pid still runs";
    child.kill();
    // Also reaps the child. A killed process that nobody has waited for keeps its pid as a zombie.
    child.waitForFinished();
    // Polls for up to 50 times 100 ms, about 5 seconds, as the script runs on its own and notices
    // the end of the pid some time later.
    for (int i = 0; i < 50 && !std::filesystem::exists(marker + ".out"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(std::filesystem::exists(marker + ".out")) << "the path with blanks and quotes stayed one argument";
}

TEST(HomeRestart, AFailedStartAsksNoTerminate)
{
    struct Failing final : AppRelauncher
    {
        bool relaunch() override { return false; }
    };
    Home h;
    setAppRelauncher(*h.main, std::make_shared<Failing>());
    testing::LogCapture logs;
    // Cleared after startup, so the loop below looks at host calls made from the restart action
    // on. If the replacement could not be started, the running app must stay.
    h.app.host.log.clear();
    h.page->runNoticeAction(NoticeAction::Restart);
    h.app.runUntilIdle();
    EXPECT_TRUE(logs.mentions("could not be started"));
    for (const auto& line : h.app.host.log) {
        EXPECT_EQ(line.find("terminate"), std::string::npos) << line;
    }
    // A shell that cannot be started has to be reported as false, since that result decides
    // whether the app goes on to quit.
    EXPECT_FALSE(startRelaunchScript("/nonexistent/sh", "x", 1, "exec \"$0\""));
}

TEST(HomePageScreenshot, SignedOutSignedInAndWithANotice)
{
    {
        Home h;
        h.main->window()->resize(1280, 820);
        h.main->window()->show();
        h.app.runUntilIdle();
        QApplication::processEvents();
        // Checks that a picture was produced, not what it looks like; no reference image is
        // compared here.
        EXPECT_FALSE(testing::screenshot(*h.main->window(), "home_page_signed_out").empty());

        h.global().userModel.userName.set("anna");
        TrustedUsersModel::instance(*h.main).trustedUsers.set({{"tomas@example.com"}, {"lea@example.com"}});
        Peer laptop;
        laptop.id = "315926535";
        laptop.hostname = "annas-laptop.local";
        laptop.username = "anna";
        laptop.platform = "Mac OS";
        Peer desk;
        desk.id = "271828182";
        desk.alias = "Office desktop";
        desk.platform = "Linux";
        DevicesModel::instance(*h.main).devices.set({std::make_shared<Peer>(laptop), std::make_shared<Peer>(desk)});
        // One online ID is a device and the other is in the recent list, so the picture shows the
        // online dot in both columns.
        h.page->applyOnline({{"315926535", true}, {"512384907", true}});
        h.app.runUntilIdle();
        QApplication::processEvents();
        EXPECT_FALSE(testing::screenshot(*h.main->window(), "home_page_signed_in").empty());
    }
    {
        // An installed copy leaves its stopped service to the system.
        Home h([](AppHarness& app) {
            app.core.answer("mainIsInstalled", true);
            app.core.setOption("main", "stop-service", "Y");
        });
        h.main->window()->resize(1280, 820);
        h.main->window()->show();
        h.app.runUntilIdle();
        QApplication::processEvents();
        ASSERT_TRUE(h.page->notice());
        EXPECT_EQ(h.page->notice()->action, NoticeAction::StartService);
        EXPECT_FALSE(testing::screenshot(*h.main->window(), "home_page_notice").empty());
        // As the window takes the regular unified bar: the host gives its buttons' width and
        // the title height the header sits in.
        h.app.host.channelAnswers["useUnifiedTitleBar"] = host::Json::array({78.0, MacTitleArea::kRegularFallback});
        h.main->spawn(useMacUnifiedTitleBar(*h.main, false));
        h.app.runUntilIdle();
        QApplication::processEvents();
        auto* row = h.page->findChild<QWidget*>("homeHeader");
        for (const char* part : {"titleOwnId", "titleAccount", "titleSettings"}) {
            auto* widget = row->findChild<QWidget*>(part);
            ASSERT_NE(widget, nullptr) << part;
            // Maps the widget's rectangle into the row's coordinates, since its own position is
            // relative to its direct parent. A part reaching past the title height would fail the
            // contains() check.
            const QRect inRow(widget->mapTo(row, QPoint(0, 0)), widget->size());
            EXPECT_TRUE(row->rect().contains(inRow)) << part << " is not clipped by the title row";
        }
        EXPECT_FALSE(testing::screenshot(*h.main->window(), "home_page_unified").empty());
    }
}

} // namespace
} // namespace ui
