/*
 * Runs the routing in a started application whose core answers are scripted and whose host records
 * its calls. A request is spawned as a task, the harness runs until idle, and the outcome is read
 * from the tab count, the recorded page arguments, the launched windows or the host's log. The
 * main window starts with one tab, so a count of two means that a session tab was opened and a
 * count of one that none was.
 */
#include "connect_routing.h"

#include <app_harness.h>
#include <desktop_tab_controller.h>
#include <formatted_line_edit.h>
#include <log_capture.h>
#include <screenshot.h>
#include <session_menu_shell.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace ui {
namespace {

using testing::AppHarness;

// The main window, started, with a remote-page factory that counts its pages.
struct MainWindow
{
    MainWindow()
        : main(app.start({}))
    {
        app.runUntilIdle();
        // The factory is replaced only after start-up has run to idle, since start-up installs a
        // page factory of its own and would overwrite this one. The closure holds `this`, so the
        // fixture must stay where it was built.
        remotePageFactory(main).make = [this](const RemotePageArgs& args) -> QWidget* {
            made.push_back(args);
            return new QLabel(QString::fromStdString(args.id));
        };
    }
    void connectTo(const std::string& id, ConnectOptions options = {})
    {
        main.spawn(connect(main, id, std::move(options)));
        app.runUntilIdle();
    }
    DesktopTabController& tabs() { return *mainTabController(main); }
    QLabel* cannotConnectText() { return main.window()->findChild<QLabel*>("cannotConnectText"); }

    // Declared before `main`, which is a reference obtained from it: members are initialised in
    // this order, whatever the constructor's list says.
    AppHarness app;
    UiInstance& main;
    std::vector<RemotePageArgs> made;
};

TEST(ConnectRouting, ATypedIdIsFormattedAndOpensOneTab)
{
    MainWindow w;
    // The demo core's own id is 123456789, the very id typed below. Without another answer here
    // the request would be refused and no tab opened.
    w.app.core.answer("mainGetMyId", "111222333");
    QLineEdit edit;
    w.main.registry().put<IDTextEditingController>("", std::make_shared<IDTextEditingController>(edit));
    w.connectTo("123 456 789");
    // The field keeps the spaces while the tab's key has none, because `connect` fills the field
    // before it strips the id.
    EXPECT_EQ(edit.text(), "123 456 789");
    ASSERT_EQ(w.tabs().length(), 2);
    EXPECT_EQ(w.tabs().state().tabs[1].key, "123456789");
    ASSERT_EQ(w.made.size(), 1u);
    EXPECT_EQ(w.made[0].session.forceRelay, false);
    EXPECT_EQ(w.tabs().state().selected, 1);

    // A second connect selects the open tab and makes no page.
    w.tabs().jumpTo(0);
    w.connectTo("123456789");
    EXPECT_EQ(w.tabs().length(), 2);
    EXPECT_EQ(w.made.size(), 1u);
    EXPECT_EQ(w.tabs().state().selected, 1);
}

TEST(ConnectRouting, AChangedRelayIdTurnsTheRelayOn)
{
    MainWindow w;
    w.app.core.answer("mainGetMyId", "111222333");
    // The answer differs from the "555000111/r" passed in, and that difference is what turns the
    // relay on.
    w.app.core.answer("mainHandleRelayId", "555000111");
    w.connectTo("555000111/r");
    ASSERT_EQ(w.made.size(), 1u);
    EXPECT_EQ(w.made[0].id, "555000111");
    EXPECT_EQ(w.made[0].session.forceRelay, true);
}

TEST(ConnectRouting, OwnIdAndControllingPeersCannotBeReached)
{
    {
        MainWindow w;
        w.connectTo("123456789"); // the demo's own id
        EXPECT_EQ(w.tabs().length(), 1);
        ASSERT_NE(w.cannotConnectText(), nullptr);
        EXPECT_EQ(w.cannotConnectText()->text(), "varno-connect-self");
    }
    {
        MainWindow w;
        w.app.core.answer("mainGetConnectStatus", R"({"controlling_peers":["987654321"]})");
        w.connectTo("987654321");
        EXPECT_EQ(w.tabs().length(), 1);
        ASSERT_NE(w.cannotConnectText(), nullptr);
        EXPECT_EQ(w.cannotConnectText()->text(), "varno-controlled-by");
    }
}

TEST(ConnectRouting, AFailedCheckGoesAhead)
{
    // The first entry only selects a failing status call in the branch below. The others are
    // answers that fail at successive checks: null is not an object, the next does not parse, and
    // the last has a member that is not an array.
    for (const char* status : {"", "null", "{not json", R"({"controlling_peers":null})"}) {
        MainWindow w;
        // The own-id check fails in each round too, so both checks must count as "no" for the tab
        // to open.
        w.app.core.fail("mainGetMyId", "core busy");
        if (*status) {
            w.app.core.answer("mainGetConnectStatus", status);
        } else {
            w.app.core.fail("mainGetConnectStatus", "core busy");
        }
        w.connectTo("987654321");
        EXPECT_EQ(w.tabs().length(), 2) << status;
        EXPECT_EQ(w.cannotConnectText(), nullptr) << status;
    }
}

TEST(ConnectRouting, TheMainWindowRoutesEachKind)
{
    struct Case
    {
        ConnectOptions options;
        WindowType kind;
    };
    auto with = [](auto set) {
        ConnectOptions o;
        set(o);
        return o;
    };
    // Four of the five cases set two flags at once, which pins the order of the branches:
    // tunnelling or RDP together with a terminal has to give a port-forward window.
    const Case cases[] = {
        {with([](ConnectOptions& o) { o.isFileTransfer = o.isViewCamera = true; }), WindowType::FileTransfer},
        {with([](ConnectOptions& o) { o.isViewCamera = o.isTerminal = true; }), WindowType::ViewCamera},
        {with([](ConnectOptions& o) { o.isTcpTunneling = o.isTerminal = true; }), WindowType::PortForward},
        {with([](ConnectOptions& o) { o.isRDP = o.isTerminal = true; }), WindowType::PortForward},
        {with([](ConnectOptions& o) { o.isTerminal = true; }), WindowType::Terminal},
    };
    for (const auto& c : cases) {
        MainWindow w;
        w.main.spawn(connectMainDesktop(w.main, "987654321", c.options));
        w.app.runUntilIdle();
        // The comma closes the number, so that type 1 would not be found inside a type such as 12.
        const std::string type = "\"type\":" + std::to_string(int(c.kind)) + ",";
        ASSERT_FALSE(w.app.host.multi.launched.empty()) << type;
        EXPECT_NE(w.app.host.multi.launched.back().find(type), std::string::npos) << w.app.host.multi.launched.back();
        EXPECT_EQ(w.tabs().length(), 1) << type;
    }
    MainWindow w;
    ConnectOptions token;
    // No kind is set, so the request takes the last branch, which drops the token and opens a tab
    // instead of launching a window.
    token.connToken = "tok";
    w.main.spawn(connectMainDesktop(w.main, "987654321", token));
    w.app.runUntilIdle();
    EXPECT_EQ(w.tabs().length(), 2) << "the remote desktop opens as a tab";
    EXPECT_TRUE(w.app.host.multi.launched.empty());
}

TEST(ConnectRouting, ASessionWindowAsksTheMainWindow)
{
    AppHarness app;
    auto& main = app.start({});
    app.runUntilIdle();
    ConnectOptions transfer;
    transfer.isFileTransfer = true;
    // This transfer serves only to bring up a second instance, from which the real request is then
    // made.
    main.spawn(connectMainDesktop(main, "987654321", transfer));
    app.runUntilIdle();
    ASSERT_EQ(app.process.instanceCount(), 2u);
    auto& window = *app.process.instances().back();
    // Cleared so that calls logged while the window opened cannot pass for the request under test.
    app.host.log.clear();
    ConnectOptions options;
    options.isTerminal = true;
    options.connToken = "tok-1";
    window.spawn(connect(window, "987654321", options));
    app.runUntilIdle();
    // The expectations inside the loop run only on a matching line. Without this flag a request
    // that was never sent would pass unnoticed.
    bool sent = false;
    for (const auto& line : app.host.log) {
        if (line.find("mw 0: invoke connect") != std::string::npos) {
            sent = true;
            EXPECT_NE(line.find(R"("isRDP":false)"), std::string::npos) << line;
            EXPECT_NE(line.find(R"("isTerminal":true)"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(sent) << ::testing::PrintToString(app.host.log);
}

TEST(ConnectRouting, TheSessionMenusSiblingSessionOpensItsWindow)
{
    AppHarness app;
    auto& main = app.start({});
    app.runUntilIdle();
    app.host.log.clear();
    SiblingSession sibling;
    sibling.peerId = "987654321";
    sibling.isFileTransfer = true;
    sibling.connToken = "tok-2";
    main.spawn(sessionMenuShell(main).connect(sibling));
    app.runUntilIdle();
    ASSERT_EQ(app.process.instanceCount(), 2u);
    EXPECT_EQ(app.process.instances().back()->desktopType, DesktopType::fileTransfer);
}

TEST(ConnectRouting, ClosingFromTheConnection)
{
    testing::InstanceFixture fx;
    fx.init("terminal");
    auto controller = std::make_shared<DesktopTabController>(*fx.instance, DesktopTabType::terminal);
    fx.instance->registry().put<DesktopTabController>("", controller);
    TabInfo one;
    one.key = "1";
    one.label = "1";
    controller->add(one);
    int hooked = 0;
    // The hook only counts and leaves the tab alone. A length still at 1 therefore shows that
    // `closeConnection` did not go on to close the tab itself.
    controller->closeFromConnection = [&hooked]() -> Task<void> {
        ++hooked;
        co_return;
    };
    fx.instance->spawn(closeConnection(*fx.instance, "1"));
    fx.scheduler->runUntilIdle();
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(controller->length(), 1) << "the hook closes the window's tabs itself";
    // With the hook empty, the same terminal controller falls through to `closeBy`, which removes
    // tab "1".
    controller->closeFromConnection = nullptr;
    fx.instance->spawn(closeConnection(*fx.instance, "1"));
    fx.scheduler->runUntilIdle();
    EXPECT_EQ(controller->length(), 0);
}

TEST(FrameScreenshots, CannotConnect)
{
    MainWindow w;
    w.main.window()->resize(900, 500);
    w.main.window()->show();
    w.connectTo("123456789");
    ASSERT_NE(w.cannotConnectText(), nullptr);
    // Pending events are handled first so that the dialog is laid out before the picture is taken.
    // The id is the demo's own, which is what brings the dialog up.
    QApplication::processEvents();
    EXPECT_FALSE(testing::screenshot(*w.main.window(), "cannot_connect").empty());
}

} // namespace
} // namespace ui
