/*
 * Drives the window registry against a scripted host and checks which windows are called, created,
 * framed and closed, and with what texts. The fixture stands in for session windows: it logs each
 * incoming call and replies from a table the test fills. A test sets the manager's lists and sets
 * directly, runs one task until the scheduler is idle, then compares the recorded calls and launch
 * texts. Expected texts are compared exactly, so a change in key order or an extra message fails a
 * test.
 */
#include "window_manager.h"

#include <app_harness.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QWidget>

#include <map>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// The main window with its registry; session windows start through the facility and answer
// the calls the test scripts.
struct Registry : testing::InstanceFixture
{
    Registry()
    {
        init();
        host.screenList.list = {host::Screen{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1}};
        // Takes the place of a session window's start-up: the third argument is the window id as
        // text, and a plain widget is attached under it, which lets newSessionWindow go on past
        // its wait.
        host.entry = [this](int, char** argv) {
            open(std::stoi(argv[2]));
            return 0;
        };
        manager = &tarnwickWinManager(*instance);
    }

    void open(int id, bool hidden = false)
    {
        // The facility gets the raw pointer; the widget stays where it is when the vector grows,
        // because the vector holds owning pointers.
        widgets.push_back(std::make_unique<QWidget>());
        host.multi.attach(id, widgets.back().get());
        auto& window = host.multi.windows[id];
        window.hidden = hidden;
        window.handler = [this, id](const std::string& method, const Json& argument, int, host::Reply reply) {
            // The argument is dumped as JSON, so a launch text, itself a string, shows up quoted
            // and with its inner quotes escaped.
            received.push_back(std::to_string(id) + " " + method + " " + argument.dump());
            // A method without an entry is recorded but gets no reply, and the manager must carry
            // on regardless: the reuse of a hidden window below relies on it for
            // "new_remote_desktop".
            if (auto it = answers.find({id, method}); it != answers.end()) {
                reply(it->second);
            }
        };
    }

    // Returns when nothing is left to run, delays and queued shows included, so a test can check
    // results right after it.
    void run(Task<void> task)
    {
        instance->spawn(std::move(task));
        scheduler->runUntilIdle();
    }

    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (const auto& line : received) {
            // Cuts at the second space, so a line such as 2 active_session "P" becomes 2
            // active_session.
            out.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
        }
        return out;
    }

    TarnwickMultiWindowManager* manager = nullptr;
    std::map<std::pair<int, std::string>, Json> answers;
    std::vector<std::string> received;
    std::vector<std::unique_ptr<QWidget>> widgets;
};

// The exact list also proves that no "active_session" was sent ahead of the transfer, and that the
// two unset options without a fixed key are missing from the text.
TEST(WindowManager, OneFileTransferWindowTakesEveryTransferAsATabWithoutAProbe)
{
    Registry r;
    r.open(1);
    r.manager->fileTransferWindows = {1};
    r.run(r.manager->newFileTransfer("P", SessionOptions{"pw", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(r.received,
              std::vector<std::string>{R"(1 new_file_transfer "{\"type\":2,\"id\":\"P\",\"password\":\"pw\",)"
                                       R"(\"forceRelay\":null}")"});
    EXPECT_TRUE(r.host.multi.launched.empty());
}

TEST(WindowManager, ANewCameraWindowIsFramedByItsIdTitledAndShown)
{
    Registry r;
    // Id 3 fixes the expected frame: 1280 + 3 * 20 = 1340 and 720 + 3 * 20 = 780.
    r.host.multi.nextId = 3;
    r.run(r.manager->newViewCamera("987654321"));
    EXPECT_EQ(r.host.multi.launched,
              std::vector<std::string>{R"({"type":3,"id":"987654321","password":null,"forceRelay":null})"});
    const std::vector<std::string> steps = {"mw 3: setFrame 0,0 1340x780", "mw 3: center",
                                            "mw 3: setTitle Demo peer@demo-host - View Camera - Varno", "mw 3: show"};
    // The loop below ignores lines it does not know, so the count is checked here too: it catches,
    // for example, a second setFrame with another size.
    EXPECT_EQ(r.host.logOf("mw 3: s").size() + r.host.logOf("mw 3: center").size(), steps.size());
    std::vector<std::string> seen;
    // Picks the four steps out of the log in the order they happened; the show must come last,
    // after the title.
    for (const auto& line : r.host.log) {
        if (std::find(steps.begin(), steps.end(), line) != steps.end()) {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, steps);
    EXPECT_EQ(r.manager->viewCameraWindows, std::vector<int>{3});
    EXPECT_TRUE(r.manager->activeWindows.contains(3));
}

TEST(WindowManager, MonitorSessionsGoToTheWindowShowingThemAHiddenOneOfTheKindOrANewOne)
{
    struct Case
    {
        const char* name;
        int display;
        std::set<int> hidden;
        std::vector<std::string> methods;
        bool created;
    };
    const Case cases[] = {
        {"P display 1 is shown: selected, nothing else sent",
         1,
         {},
         {"1 active_display_session", "2 active_display_session"},
         false},
        {"display 2 reuses the hidden remote window",
         2,
         {2},
         {"1 active_display_session", "2 active_display_session", "2 new_remote_desktop"},
         false},
        {"display 2 without a hidden one: a new window",
         2,
         {},
         {"1 active_display_session", "2 active_display_session"},
         true},
        {"a hidden window of another kind is never reused",
         2,
         {5},
         {"1 active_display_session", "2 active_display_session"},
         true},
    };
    // Each case gets a fresh registry with remote windows 1 and 2 and file transfer window 5.
    // Window 1 denies showing the display, so window 2 is asked as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Registry r;
        for (int id : {1, 2, 5}) {
            r.open(id);
        }
        r.manager->remoteDesktopWindows = {1, 2};
        r.manager->fileTransferWindows = {5};
        r.manager->inactiveWindows = c.hidden;
        // Window 2 says yes only for display 1, which ends the search there; for display 2 both
        // say no and the hidden set decides.
        r.answers[{2, "active_display_session"}] = c.display == 1;
        r.answers[{1, "active_display_session"}] = false;
        // The next id lies outside 1, 2 and 5, so a created window is easy to tell from the open
        // ones.
        r.host.multi.nextId = 6;
        r.run(r.manager->openMonitorSession(1, "P", c.display, 3, std::nullopt, 1));
        EXPECT_EQ(r.methods(), c.methods);
        EXPECT_EQ(r.received.front(),
                  R"(1 active_display_session "{\"id\":\"P\",\"display\":)" + std::to_string(c.display) + "}\"");
        EXPECT_EQ(r.host.multi.launched.size(), c.created ? 1u : 0u);
        // The reused window must have changed sets, and no show may come from the manager.
        if (c.hidden.contains(2)) {
            EXPECT_TRUE(r.manager->activeWindows.contains(2));
            EXPECT_FALSE(r.manager->inactiveWindows.contains(2));
            EXPECT_TRUE(r.host.logOf("mw 2: show").empty()) << "a remote window shows itself";
        }
        // The new id is appended, so the list keeps the order in which the windows were created.
        if (c.created) {
            EXPECT_EQ(r.manager->remoteDesktopWindows, (std::vector<int>{1, 2, 6}));
        }
    }
}

TEST(WindowManager, LaunchJsonTexts)
{
    struct Case
    {
        const char* name;
        std::function<Task<void>(TarnwickMultiWindowManager&)> start;
        std::string launched;
    };
    // The two flags have opposite values, so a mix-up of isSharedPassword and forceRelay would
    // show in the text.
    const SessionOptions all{"pw", false, true, "tok"};
    const Case cases[] = {
        {"a session without options: its nulls", [](auto& m) { return m.newFileTransfer("P"); },
         R"({"type":2,"id":"P","password":null,"forceRelay":null})"},
        {"a port forward with every option", [all](auto& m) { return m.newPortForward("P", true, all); },
         R"({"type":4,"id":"P","password":"pw","forceRelay":true,"isRDP":true,"isSharedPassword":false,)"
         R"("connToken":"tok"})"},
        {"a terminal writes all six keys", [](auto& m) { return m.newTerminal("P"); },
         R"({"type":5,"id":"P","password":null,"forceRelay":null,"isSharedPassword":null,"connToken":null})"},
        {"a tab moved to a new window",
         [](auto& m) { return m.moveTabToNewWindow(4, "P", "s1", WindowType::RemoteDesktop); },
         R"({"type":1,"id":"P","tab_window_id":4,"session_id":"s1"})"},
        {"all displays of a camera on a screen",
         [](auto& m) {
             // Display -1 of 3 must give the list 0, 1, 2. The rectangle's edges are doubles and
             // so are written as 0.0 and 1920.0.
             return m.openMonitorSession(4, "P", -1, 3, ScreenRect{0, 0, 1920, 1080}, 3);
         },
         R"({"type":3,"id":"P","tab_window_id":4,"display":-1,"displays":[0,1,2],)"
         R"("screen_rect":{"l":0.0,"t":0.0,"r":1920.0,"b":1080.0}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No window is open in a fresh registry, so even the kinds that prefer tabs have to create
        // one, and its launch text can be compared.
        Registry r;
        r.run(c.start(*r.manager));
        EXPECT_EQ(r.host.multi.launched, std::vector<std::string>{c.launched});
    }
    Registry other;
    other.run(other.manager->moveTabToNewWindow(4, "P", "s1", WindowType::Terminal));
    EXPECT_TRUE(other.host.multi.launched.empty()) << "only remote and camera tabs move";
}

TEST(WindowManager, ProbesOnlyWithTwoWindowsOfAKindAndTerminalsNewestFirst)
{
    Registry r;
    for (int id : {1, 2, 3, 4}) {
        r.open(id);
    }
    // Two camera windows are enough for the probe. The second answers yes, so the session itself
    // is sent to neither window.
    r.manager->viewCameraWindows = {1, 2};
    r.answers[{1, "active_session"}] = false;
    r.answers[{2, "active_session"}] = true;
    r.run(r.manager->newViewCamera("P"));
    EXPECT_EQ(r.methods(), (std::vector<std::string>{"1 active_session", "2 active_session"}));

    r.received.clear();
    // Window 4 is the newer one and has no scripted answer, which counts as no, so window 3 is
    // asked next and accepts.
    r.manager->terminalWindows = {3, 4};
    r.answers[{3, "active_session"}] = true;
    r.run(r.manager->newTerminal("P"));
    EXPECT_EQ(r.methods(), (std::vector<std::string>{"4 active_session", "3 active_session"}));

    r.received.clear();
    r.answers[{3, "active_session"}] = "true"; // not a boolean
    r.run(r.manager->newTerminal("P"));
    EXPECT_EQ(r.methods(), (std::vector<std::string>{"4 active_session", "3 active_session"}));
    // The two earlier requests found a window that said yes, so the one launch belongs to this
    // request.
    EXPECT_EQ(r.host.multi.launched.size(), 1u) << "no window answered true: a new terminal window";
    EXPECT_TRUE(r.host.multi.launched[0].find(R"("type":5)") != std::string::npos);
}

TEST(WindowManager, ActiveSetsCallbacksAndCalls)
{
    Registry r;
    std::vector<std::string> order;
    // Adds another callback whenever it runs, to show that a pass works on the list as it was at
    // its start. The delay shows that the pass waits for a callback to finish before it starts the
    // next.
    r.manager->windowActiveCallbacks.push_back([&]() -> Task<void> {
        order.push_back("first");
        r.manager->windowActiveCallbacks.push_back([&]() -> Task<void> {
            order.push_back("added");
            co_return;
        });
        co_await r.instance->delay(10);
        order.push_back("first done");
    });
    r.run(r.manager->unregisterActiveWindow(0));
    EXPECT_TRUE(r.manager->inactiveWindows.empty()) << "window 0 is never hidden";
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first done"})) << "the added callback waits";
    order.clear();
    r.manager->windowActiveCallbacks.resize(2);
    // This pass starts with two callbacks: the first and the one added before. The one added now
    // is again left for later, so "added" appears once, and only after "first done".
    r.run(r.manager->unregisterActiveWindow(3));
    EXPECT_EQ(r.manager->inactiveWindows, std::set<int>{3});
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first done", "added"}));
    r.manager->windowActiveCallbacks.clear();
    r.run(r.manager->registerActiveWindow(3));
    EXPECT_TRUE(r.manager->inactiveWindows.empty());
    EXPECT_EQ(r.manager->activeWindows, std::set<int>{3});

    // The outer optional tells whether the call returned at all, the inner one whether it brought
    // a reply.
    std::optional<MultiWindowCallResult> none, answered;
    // The references are passed as parameters and so live in the coroutine's own frame,
    // independent of the temporary lambda.
    r.run([](Registry& r, auto& out) -> Task<void> {
        out = co_await r.manager->call(WindowType::Unknown, "rebuild", "");
    }(r, none));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    EXPECT_TRUE(r.host.logOf("mw").empty()) << "no window called";

    // The first shown window of the kind.
    for (int id : {1, 2}) {
        r.open(id);
    }
    // Window 1 is first in the list but not shown, so the call has to go to window 2, the one with
    // an answer.
    r.manager->portForwardWindows = {1, 2};
    r.manager->activeWindows = {2};
    r.answers[{2, "ping"}] = "pong";
    r.run([](Registry& r, auto& out) -> Task<void> {
        out = co_await r.manager->call(WindowType::PortForward, "ping", "");
    }(r, answered));
    ASSERT_TRUE(answered && answered->has_value());
    EXPECT_EQ(**answered, "pong");
}

TEST(WindowManager, RemoteWindowCoordsSkipWhatIsNotText)
{
    Registry r;
    for (int id : {1, 2, 3, 4}) {
        r.open(id);
    }
    // Window 1 asks, 2 answers with text, 3 with a number, and 4 has a text but is not shown, so
    // the text of 2 alone remains.
    r.manager->remoteDesktopWindows = {1, 2, 3, 4};
    r.manager->activeWindows = {1, 2, 3};
    r.answers[{2, "remote_window_coords"}] = R"({"x":1})";
    r.answers[{3, "remote_window_coords"}] = 7;
    r.answers[{4, "remote_window_coords"}] = R"({"x":4})";
    std::vector<std::string> coords;
    r.run([](Registry& r, auto& out) -> Task<void> {
        out = co_await r.manager->getOtherRemoteWindowCoords(1);
    }(r, coords));
    EXPECT_EQ(coords, std::vector<std::string>{R"({"x":1})"}) << "itself, non-texts and hidden windows skipped";

    // A remote window asks window 0, which answers a JSON list of texts, each read as a record.
    r.instance->windowId = 2;
    r.open(0);
    // Builds one entry as window 0 would send it: the record's JSON as a text, recognisable by its
    // left edge.
    auto record = [](double left) {
        RemoteWindowCoords coords;
        coords.windowRect = QRectF(left, 0, 10, 10);
        return Json(coords.toJson().dump());
    };
    struct Case
    {
        Json answer;
        std::vector<double> lefts;
    };
    // In the first case the number and the object that is no record are dropped, while the entries
    // around them keep their order: 1, 3. The others are an object, broken JSON and a null, and
    // all give an empty result without an error.
    const Case cases[] = {
        {Json(Json::array({record(1), 5, R"({"x":1})", record(3)})).dump(), {1, 3}},
        {R"({"not":"a list"})", {}},
        {"not json", {}},
        {Json(nullptr), {}},
    };
    for (const auto& c : cases) {
        r.answers[{0, "remote_window_coords"}] = c.answer;
        r.received.clear();
        std::vector<RemoteWindowCoords> records;
        r.run([](Registry& r, auto& out) -> Task<void> {
            out = co_await r.manager->getOtherRemoteWindowCoordsFromMain();
        }(r, records));
        std::vector<double> lefts;
        for (const auto& entry : records) {
            lefts.push_back(entry.windowRect.left());
        }
        EXPECT_EQ(lefts, c.lefts) << "texts that are no record are left out";
        // The asking window sends its own id, 2, as text.
        EXPECT_EQ(r.received, std::vector<std::string>{R"(0 remote_window_coords "2")"});
    }
}

TEST(WindowManager, ClosingAllTerminalsSavesOnceAndClosesEach)
{
    Registry r;
    testing::LogCapture logs;
    for (int id : {1, 2, 3, 4}) {
        r.open(id);
    }
    // Three terminals against one port forward: the save belongs to the last terminal, id 3, yet
    // all three windows must close.
    r.manager->terminalWindows = {1, 2, 3};
    r.manager->portForwardWindows = {4};
    r.manager->activeWindows = {0, 1, 2, 3, 4};
    r.manager->inactiveWindows = {9};
    r.run(r.manager->closeAllSubWindows());
    EXPECT_EQ(logs.countPrefix("closing multi window, type: WindowType.Terminal id: "), 1u);
    EXPECT_EQ(logs.count("closing multi window, type: WindowType.Terminal id: 3"), 1u);
    EXPECT_EQ(logs.count("closing multi window, type: WindowType.PortForward id: 4"), 1u);
    EXPECT_EQ(r.host.logOf("mw 1: close").size() + r.host.logOf("mw 2: close").size() +
                  r.host.logOf("mw 3: close").size(),
              3u);
    EXPECT_EQ(r.host.logOf("mw 3: setPreventClose false").size(), 1u);
    // Each kind stores its position under its own key, so the terminals' record does not replace
    // the port forward's.
    EXPECT_TRUE(r.core.option("local_ui", "wm_Terminal").has_value());
    EXPECT_TRUE(r.core.option("local_ui", "wm_PortForward").has_value()) << "equal frames of two kinds both saved";
    EXPECT_TRUE(r.manager->terminalWindows.empty());
    EXPECT_TRUE(r.manager->portForwardWindows.empty());
    // The ids of closed windows are gone from the shown set, while the main window stays in it.
    // The unrelated hidden id 9 is left alone.
    EXPECT_EQ(r.manager->activeWindows, std::set<int>{0});
    EXPECT_EQ(r.manager->inactiveWindows, std::set<int>{9});
}

TEST(WindowManager, NoLogLineCarriesAPasswordOrToken)
{
    testing::LogCapture logs;
    Registry r;
    r.open(1);
    r.manager->fileTransferWindows = {1};
    // Both secrets contain the same marker word, so one search finds either of them in any line.
    const SessionOptions secret{"pw-SECRET-1", true, false, "tok-SECRET-2"};
    // The three requests cover the ways a secret travels: as a message to open window 1 and in the
    // launch text of two new windows.
    r.run(r.manager->newFileTransfer("P", secret));
    r.run(r.manager->newTerminal("P", secret));
    r.run(r.manager->newPortForward("P", false, secret));
    for (const auto& line : logs.texts()) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    }
    for (const auto& line : r.host.log) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    }
    // The transfer went to window 1 as a tab, so the launches are the terminal's and the port
    // forward's, in that order.
    ASSERT_EQ(r.host.multi.launched.size(), 2u);
    EXPECT_NE(r.host.multi.launched[0].find("pw-SECRET-1"), std::string::npos) << "the window itself gets it";
}

} // namespace
} // namespace ui
