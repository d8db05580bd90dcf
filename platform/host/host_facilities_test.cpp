/*
 * Exercises the Qt host layer: sub-windows and the calls between them, queued work, window events,
 * the host channel, the main window control and the texture sinks. Replies, window entries and
 * posted work come from the event loop, so the usual shape of a test is to make a call, check that
 * nothing has happened yet, turn the loop with pump and then check the result. Rules that the fake
 * host must keep as well are typed tests, run over two adapters: one turns the Qt loop, the other
 * drains a manual scheduler. The texture tests use no loop and call the sinks directly, in one
 * case from several threads at once.
 */
#include "posted_work_queue.h"
#include "qt_host_channel.h"
#include "qt_main_window_control.h"
#include "qt_multi_window.h"
#include "texture_registry.h"
#include "texture_view.h"

#include <fake_host.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <stdexcept>

#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

namespace host {
namespace {

// The centre is left plus half the width, 690 + 270 = 960, and top plus half the height, 8 + 250 =
// 258. QRect::center() works from the inclusive right and bottom edges and would give (959, 257),
// so the expected offsets would all be one off with it. The cases at y = 2 and y = 3 pin the edge
// of "top": two pixels below the screen's edge still counts, three does not.
TEST(CmHostPointer, TheOffsetIsFromTheFrameCentreAndTopMeansTheScreensTopEdge)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect frame(690, 8, 540, 500); // centre (960, 258)
    struct Case
    {
        QPoint pointer;
        double dx, dy;
        bool top;
    };
    for (const Case c : {Case{{960, 258}, 0, 0, false}, Case{{1000, 0}, 40, -258, true}, Case{{960, 2}, 0, -256, true},
                         Case{{960, 3}, 0, -255, false}, Case{{100, 900}, -860, 642, false}}) {
        // Packs the pointer into one number to name the failing case: (960, 3) shows as 9600003.
        SCOPED_TRACE(c.pointer.x() * 10000 + c.pointer.y());
        const Json reply = hostPointerReply(c.pointer, frame, screen);
        EXPECT_DOUBLE_EQ(reply["dx"].get<double>(), c.dx);
        EXPECT_DOUBLE_EQ(reply["dy"].get<double>(), c.dy);
        EXPECT_EQ(reply["top"].get<bool>(), c.top);
    }
    // A second screen's top counts from that screen's own edge.
    EXPECT_TRUE(hostPointerReply({2000, 201}, frame, QRect(1920, 200, 1280, 1024))["top"].get<bool>());
}

// Runs queued work until `done` holds; bounded so a lost reply fails instead of hanging.
template <class Done>
bool pump(Done done)
{
    // The condition is tested before each turn, so no event runs if it already holds. Passing a
    // condition that is always false turns the loop the full 1000 times, which the tests below use
    // to show that something does not happen.
    for (int i = 0; i < 1000 && !done(); ++i) {
        QCoreApplication::processEvents();
    }
    return done();
}

struct Launch
{
    // The arguments after the program name, copied into strings so that they stay readable after
    // the entry has returned.
    std::vector<std::string> args;
};

class HostFacilities : public ::testing::Test
{
protected:
    // Declared before the facility, whose entry writes here: members are destroyed in reverse
    // order, so the list outlives everything that could still append to it.
    std::vector<Launch> launches;
    QtMultiWindow facility{[this](int argc, char** argv) {
        launches.push_back(Launch{std::vector<std::string>(argv + 1, argv + argc)});
        return 0;
    }};
};

// The entry gets "multi_window", the id as text and the creation argument unchanged. A window
// counts as existing from createWindow on, so the last check lists 2 and 3 although neither ever
// had a widget attached. After window 1 is detached the next id is 3, not the freed 1, so an old
// id cannot come to mean a new window.
TEST_F(HostFacilities, IdsCountFromOneAndStartTheEntry)
{
    EXPECT_EQ(facility.createWindow(R"({"type":2})"), 1);
    EXPECT_EQ(facility.createWindow("{}"), 2);
    ASSERT_TRUE(pump([&] { return launches.size() == 2; }));
    EXPECT_EQ(launches[0].args, (std::vector<std::string>{"multi_window", "1", R"({"type":2})"}));
    EXPECT_EQ(launches[1].args[1], "2");
    facility.detach(1);
    EXPECT_EQ(facility.createWindow("{}"), 3) << "ids are never reused";
    EXPECT_EQ(facility.subWindowIds(), (std::vector<int>{2, 3}));
}

TEST_F(HostFacilities, FrameOfAHiddenWindowFails)
{
    QWidget window;
    window.resize(300, 200);
    // No createWindow came before: attaching a widget is enough to make an id known.
    facility.attach(1, &window);
    EXPECT_FALSE(facility.frame(1).has_value());
    EXPECT_EQ(facility.isHidden(1), true);
    facility.show(1);
    auto frame = facility.frame(1);
    ASSERT_TRUE(frame.has_value());
    EXPECT_GE(frame->width, 300) << "the frame includes the window decoration";
    EXPECT_FALSE(facility.frame(9).has_value()) << "unknown window";
    // The optional keeps three answers apart: hidden, shown, and no such window.
    EXPECT_EQ(facility.isHidden(9), std::nullopt);
}

// Close is reported for the refused attempt and for the one that goes through, hence two. The
// events are counted by kind rather than compared as a list, so whatever else showing and hiding
// the window reports does not matter here.
TEST_F(HostFacilities, PreventCloseHoldsTheWindowAndTellsTheListener)
{
    QWidget window;
    facility.attach(1, &window);
    std::vector<WindowEvent> events;
    auto listening = facility.addEventListener(1, [&](WindowEvent e) { events.push_back(e); });
    facility.show(1);
    facility.setPreventClose(1, true);
    facility.close(1);
    EXPECT_TRUE(window.isVisible());
    facility.setPreventClose(1, false);
    facility.close(1);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(std::count(events.begin(), events.end(), WindowEvent::Close), 2);
}

// The handler for argument 1 invokes the same window with argument 2 before it has replied itself.
// Because that second call is only queued, the first handler finishes first: the answers come as
// 10, then 20, and the depth never passes 1. Run directly, the inner call would raise the depth to
// 2 and could see the handler's state half changed.
TEST_F(HostFacilities, CallsAreQueuedAndNeverReentrant)
{
    int depth = 0, maxDepth = 0, calls = 0;
    std::vector<Json> answers;
    facility.setMethodHandler(1, "Remote Page", [&](const std::string& method, const Json& arg, int from, Reply reply) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        ++calls;
        if (arg == 1) {
            // Calling back into the same window from its handler: runs later, not inside this call.
            facility.invoke(1, method, 2, from, [&](Answer a) { answers.push_back(a->value_or("none")); });
            EXPECT_EQ(calls, 1);
        }
        reply(Json(arg.get<int>() * 10));
        --depth;
    });
    bool returned = false;
    facility.invoke(1, "ping", 1, 0, [&](Answer a) { answers.push_back(a->value_or("none")); });
    returned = true;
    EXPECT_EQ(calls, 0) << "nothing runs inside invoke";
    ASSERT_TRUE(pump([&] { return answers.size() == 2; }));
    EXPECT_TRUE(returned);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(answers, (std::vector<Json>{10, 20}));
}

// A turn runs what was queued when it began. Here "a", "b" and the thread's item are waiting, and
// "c", posted while "a" runs, goes behind them into the next turn.
TEST(PostedWorkQueue, RunsInOrderOneTurnAtATimeAndDropsWhatIsLeftWithIt)
{
    auto queue = std::make_unique<PostedWorkQueue>();
    std::vector<std::string> ran;
    queue->post([&] {
        ran.push_back("a");
        // Posted during a turn: runs in the next one, after what was already queued.
        queue->post([&] { ran.push_back("c"); });
    });
    queue->post([&] { ran.push_back("b"); });
    // Joining before the loop turns fixes the order: the thread's item is always third, and the
    // test still proves that post works from another thread.
    std::thread([&] { queue->post([&] { ran.push_back("from a thread"); }); }).join();
    EXPECT_TRUE(ran.empty()) << "nothing runs inside post";
    ASSERT_TRUE(pump([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "from a thread", "c"}));

    // The queue is destroyed with one item waiting, and the loop is then turned many times, so an
    // event left behind by the dead queue would get its chance to run the item.
    bool dropped = true;
    queue->post([&] { dropped = false; });
    queue.reset();
    pump([] { return false; });
    EXPECT_TRUE(dropped);
}

// While "a" is still running, its nested loop must not lose or reorder the work of the interrupted
// turn. So "b" and "c" run inside "a", then "d", which "a" had posted, and only then does "a" get
// to its last line.
TEST(PostedWorkQueue, ANestedLoopRunsTheRestOfItsTurnFirstAndWorkMayEndTheQueue)
{
    auto queue = std::make_unique<PostedWorkQueue>();
    std::vector<std::string> ran;
    queue->post([&] {
        ran.push_back("a");
        queue->post([&] { ran.push_back("d"); });
        // A nested loop inside some work: the rest of this turn, then what came since.
        QCoreApplication::processEvents();
        ran.push_back("a done");
    });
    queue->post([&] { ran.push_back("b"); });
    queue->post([&] { ran.push_back("c"); });
    ASSERT_TRUE(pump([&] { return ran.size() == 5; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d", "a done"}));

    bool after = false;
    // The work destroys the queue that is running it. The queue must therefore not touch its own
    // members once this call returns, and the item posted next goes with it.
    queue->post([&] { queue.reset(); });
    queue->post([&] { after = true; });
    ASSERT_TRUE(pump([&] { return queue == nullptr; }));
    pump([] { return false; });
    EXPECT_FALSE(after) << "the work behind the one that ended the queue is dropped with it";
}

// Two levels are active when the queue ends: "b" runs in a turn nested inside "a", and "b"
// destroys the queue. Both "c", still waiting in the turn, and "d", posted by "a", are dropped,
// while "a" resumes and completes.
TEST(PostedWorkQueue, AQueueEndedInANestedTurnLeavesTheRunningWorkWhole)
{
    auto queue = std::make_unique<PostedWorkQueue>();
    std::vector<std::string> ran;
    // Captured by value, so the running work reads its own copy after the queue is gone. Were the
    // work destroyed along with the queue, the heap text would be freed before it is pushed.
    const std::string own = "the outer work's own text, long enough to live on the heap";
    queue->post([&, own] {
        ran.push_back("a");
        queue->post([&] { ran.push_back("d"); });
        // The nested loop runs "b", which ends the queue; this work and its capture go on.
        QCoreApplication::processEvents();
        ran.push_back(own);
    });
    queue->post([&] {
        ran.push_back("b");
        queue.reset();
    });
    queue->post([&] { ran.push_back("c"); });
    ASSERT_TRUE(pump([&] { return ran.size() == 3; }));
    pump([] { return false; });
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", own})) << "what was left is dropped with the queue";
}

// The shared pointer's use count stands for the life of the capture: 2 while the work holds its
// copy, back to 1 once that copy is destroyed. A leaked capture would leave the count above 1,
// whichever way the work is stored and whether or not it was called.
TEST(PostedWork, ItsCaptureEndsOnceInPlaceOrOnTheHeapRunOrNot)
{
    struct Case
    {
        const char* name;
        bool run;
        bool large;
    };
    const Case cases[] = {
        {"small, run", true, false},
        {"small, dropped", false, false},
        {"large, run", true, true},
        {"large, dropped", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = std::make_shared<int>(0);
        {
            std::optional<PostedWork> work;
            if (c.large) {
                // Padding of kInPlace bytes together with the shared pointer exceeds the in-place
                // space, which forces the heap path. The padding is zero, so adding padding[0]
                // uses it without changing the result of 1.
                std::array<char, PostedWork::kInPlace> padding{};
                work.emplace([held, padding] { *held += 1 + padding[0]; });
            } else {
                work.emplace([held] { *held += 1; });
            }
            EXPECT_EQ(held.use_count(), 2);
            // The moved-from work is destroyed right after the move. The count must stay at 2: 3
            // would mean that the move copied the capture, and 1 that destroying the source took
            // the capture from the new owner.
            PostedWork moved = std::move(*work);
            work.reset();
            EXPECT_EQ(held.use_count(), 2) << "a move keeps one capture";
            if (c.run) {
                moved();
            }
        }
        EXPECT_EQ(*held, c.run ? 1 : 0);
        EXPECT_EQ(held.use_count(), 1);
    }
}

TEST_F(HostFacilities, NoHandlerAnswersNull)
{
    struct Case
    {
        const char* name;
        int target;
    };
    QWidget window;
    facility.attach(4, &window);
    const Case cases[] = {{"unknown window", 9}, {"window without a handler", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two levels of emptiness: the outer optional says whether any answer came, and the answer
        // inside may itself be "none". Waiting on the outer one tells an empty answer from
        // silence.
        std::optional<Answer> answer;
        facility.invoke(c.target, "rebuild", nullptr, 0, [&](Answer a) { answer = a; });
        ASSERT_TRUE(pump([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, Answer(std::nullopt));
    }
}

// The same secrets are sent once as an object and once as serialized text, so redaction has to
// look inside string arguments as well. For the text form only the start of the log line is
// pinned, and the check that no secret is mentioned covers the rest. The id is not secret and
// stays readable.
TEST_F(HostFacilities, CallLogRedactsSecretsAndSkipsUnloggedMethods)
{
    ui::testing::LogCapture logs;
    int handled = 0;
    facility.setMethodHandler(
        0, "Main", [&](const std::string&, const Json&, int, Reply reply) { ++handled, reply(true); }, {"bump_mouse"});
    const Json connect = {{"id", "123"}, {"password", "hunter2"}, {"connToken", "tok-9"}, {"pin", "4321"}};
    facility.invoke(0, "connect", connect, 3, nullptr);
    facility.invoke(0, "new_remote_desktop", connect.dump(), 3, nullptr);
    facility.invoke(0, "bump_mouse", Json{{"dx", 1}, {"dy", 2}}, 3, nullptr);
    // All three calls must reach the handler. Listing bump_mouse as unlogged silences its log line
    // but does not stop the call.
    ASSERT_TRUE(pump([&] { return handled == 3; }));
    EXPECT_EQ(
        logs.count(
            R"([Main] call connect with args {"id":"123","password":"***","connToken":"***","pin":"***"} from window 3)"),
        1u);
    EXPECT_EQ(logs.countPrefix("[Main] call new_remote_desktop with args "), 1u);
    for (const char* secret : {"hunter2", "tok-9", "4321"}) {
        EXPECT_FALSE(logs.mentions(secret)) << secret;
    }
    EXPECT_EQ(logs.countPrefix("[Main] call bump_mouse"), 0u);
}

// Before a widget is attached, setFrame and show answer false and are not remembered, so a caller
// has to put them into onAttached. That work is queued by attach rather than run inside it, which
// lets the attaching code finish its own setup first.
TEST_F(HostFacilities, ANewWindowIsFramedAndShownOnceAttached)
{
    const int id = facility.createWindow("{}");
    EXPECT_FALSE(facility.setFrame(id, Rect{0, 0, 1300, 740})) << "no widget yet";
    EXPECT_FALSE(facility.show(id));
    std::vector<bool> done;
    ASSERT_TRUE(facility.onAttached(id, [&] {
        done = {facility.setFrame(id, Rect{0, 0, 1300, 740}), facility.setTitle(id, "Terminal"), facility.show(id)};
    }));
    QWidget window;
    facility.attach(id, &window);
    EXPECT_TRUE(done.empty()) << "runs after the attaching instance's own work";
    ASSERT_TRUE(pump([&] { return !done.empty(); }));
    EXPECT_EQ(done, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Terminal");

    bool again = false;
    ASSERT_TRUE(facility.onAttached(id, [&] { again = true; })) << "already attached: queued at once";
    EXPECT_TRUE(pump([&] { return again; }));
    EXPECT_FALSE(facility.onAttached(42, [] {})) << "unknown window";

    // The work was accepted for a window that existed but had no widget. Detaching ends the id,
    // and the waiting callback goes with it instead of running against a window that is gone.
    const int gone = facility.createWindow("{}");
    bool ran = false;
    facility.onAttached(gone, [&] { ran = true; });
    facility.detach(gone);
    pump([] { return false; });
    EXPECT_FALSE(ran) << "a window that ended before attaching drops its work";
}

// The multi-window facility on Qt, and the test fake the App's tests use: both keep the same rules.
struct QtFacility
{
    // The entry does nothing here; the typed tests attach their widgets themselves.
    QtMultiWindow facility{[](int, char**) { return 0; }};
    MultiWindow& windows() { return facility; }
    template <class Done>
    bool runUntil(Done done)
    {
        return pump(done);
    }
};

struct FakeFacility
{
    // Must come before the host, which is constructed with a reference to this scheduler and has
    // to be destroyed before it.
    std::shared_ptr<ui::ManualScheduler> scheduler = std::make_shared<ui::ManualScheduler>();
    ui::testing::FakeHost host{*scheduler};
    MultiWindow& windows() { return host.multi; }
    template <class Done>
    bool runUntil(Done done)
    {
        // Unlike pump, which stops as soon as the condition holds, this drains the scheduler first
        // and evaluates the condition once.
        scheduler->runUntilIdle();
        return done();
    }
};

using Facilities = ::testing::Types<QtFacility, FakeFacility>;

template <class F>
class FacilityTest : public ::testing::Test
{
protected:
    // The adapter is built afresh for each test, so ids, handlers and listeners do not carry over.
    // Since the base class depends on the type parameter, the test bodies have to reach its
    // members through "this->".
    F f;
    MultiWindow& windows() { return f.windows(); }
};

// The alias gives each group of typed tests a suite name of its own while sharing one fixture.
template <class F>
using WindowReady = FacilityTest<F>;
TYPED_TEST_SUITE(WindowReady, Facilities);

TYPED_TEST(WindowReady, WindowCallsAnswerFalseUntilAttached)
{
    auto& windows = this->windows();
    const int id = windows.createWindow("{}");
    EXPECT_FALSE(windows.show(id));
    EXPECT_FALSE(windows.setTitle(id, "x"));
    EXPECT_EQ(windows.isHidden(id), std::nullopt);
    // The exception among the calls before attachment: this setting is stored for the id, so it
    // succeeds where show and setTitle fail.
    EXPECT_TRUE(windows.setPreventClose(id, true)) << "kept for the window until it attaches";
    bool shown = false;
    windows.onAttached(id, [&] { shown = windows.show(id); });
    QWidget window;
    windows.attach(id, &window);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(this->f.runUntil([&] { return shown; }));
    EXPECT_EQ(windows.isHidden(id), false);
}

template <class F>
using WindowEvents = FacilityTest<F>;
TYPED_TEST_SUITE(WindowEvents, Facilities);

// Prevent-close is on so that one widget can be closed again and again, each attempt sending one
// Close event round. Dropping a handle silences only its own listener, and changes made to the
// list during a round must neither add a call to that round nor reach a listener already removed.
TYPED_TEST(WindowEvents, EveryListenerHearsUntilItsHandleDrops)
{
    auto& windows = this->windows();
    QWidget window;
    windows.attach(3, &window);
    windows.show(3);
    windows.setPreventClose(3, true);
    int first = 0, second = 0, late = 0;
    auto firstHandle = windows.addEventListener(3, [&](WindowEvent e) { first += e == WindowEvent::Close; });
    ListenerHandle lateHandle;
    auto secondHandle = windows.addEventListener(3, [&](WindowEvent e) {
        second += e == WindowEvent::Close;
        // Added while the event goes round: hears the next one.
        if (!lateHandle.active()) {
            lateHandle = windows.addEventListener(3, [&](WindowEvent) { ++late; });
        }
    });
    windows.close(3);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(late, 0);
    firstHandle.reset();
    windows.close(3);
    EXPECT_EQ(first, 1) << "its handle was dropped";
    EXPECT_EQ(second, 2);
    EXPECT_EQ(late, 1);

    // A listener that an earlier listener of the same event removed (its owner ended) is not called.
    int removed = 0;
    ListenerHandle removedHandle;
    // Registered ahead of its victim, so it drops that handle while the event is still on its way
    // there. A dispatch over a plain copy of the callbacks would call the removed listener all the
    // same.
    auto remover = windows.addEventListener(3, [&](WindowEvent) { removedHandle.reset(); });
    removedHandle = windows.addEventListener(3, [&](WindowEvent) { ++removed; });
    windows.close(3);
    EXPECT_EQ(removed, 0);

    // This listener had counted three closes by now. Its handle is still held, yet attaching the
    // same widget under the same id does not bring it back, so the fourth close leaves the count
    // at 3.
    windows.detach(3);
    windows.attach(3, &window);
    windows.close(3);
    EXPECT_EQ(second, 3) << "the window ended, and its listeners with it";
}

template <class F>
using WindowCalls = FacilityTest<F>;
TYPED_TEST_SUITE(WindowCalls, Facilities);

// An answer is a value, none, or an error, and the caller gets exactly one of them whatever the
// handler does. Whichever comes first wins: a reply before a throw stands, and a second reply is
// lost. An uncaught exception becomes an error of kind Other carrying its text, and letting go of
// the reply unused counts as none.
TYPED_TEST(WindowCalls, AnswerErrorOrNone)
{
    struct Case
    {
        const char* name;
        std::function<void(Reply)> handler;
        Answer want;
    };
    const Case cases[] = {
        {"a value", [](Reply reply) { reply(Json(5)); }, Json(5)},
        {"none is no reply", [](Reply reply) { reply(std::nullopt); }, std::nullopt},
        {"a handler that throws", [](Reply) { throw std::runtime_error("no session 77"); },
         qel_common::make_error(qel_common::ErrorKind::Other, "no session 77")},
        {"a handler that refuses",
         [](Reply reply) { reply(qel_common::make_error(qel_common::ErrorKind::PermissionDenied, "not now")); },
         qel_common::make_error(qel_common::ErrorKind::PermissionDenied, "not now")},
        {"a handler that drops its reply", [](Reply) {}, std::nullopt},
        {"the first of two replies", [](Reply reply) { reply(Json(1)), reply(Json(2)); }, Json(1)},
        {"a reply before a throw", [](Reply reply) { reply(Json("ok")), throw std::runtime_error("late"); },
         Json("ok")},
        {"a map with an error key is a value",
         [](Reply reply) {
             // Errors are a separate kind of answer and are not recognised by their shape, so a
             // map that happens to hold "error" passes through as data.
             reply(Json{{"error", "x"}});
         },
         Json{{"error", "x"}}},
    };
    auto& windows = this->windows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case replaces the handler of window 2. The window is never created or attached: a
        // registered handler is enough for calls to reach it.
        windows.setMethodHandler(
            2, "Remote Page", [&](const std::string&, const Json&, int, Reply reply) { c.handler(std::move(reply)); });
        std::optional<Answer> answer;
        windows.invoke(2, "active_session", "77", 0, [&](Answer a) {
            EXPECT_FALSE(answer.has_value()) << "answered once";
            answer = std::move(a);
        });
        ASSERT_TRUE(this->f.runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.want);
    }
}

// A reply the handler keeps, copies or drops inside its own try: still exactly one answer, and a
// handler that throws while its reply lives on answers the error at once.
TYPED_TEST(WindowCalls, AKeptOrCopiedReplyAnswersOnce)
{
    struct Case
    {
        const char* name;
        std::function<void(Reply, std::vector<Reply>&)> handler;
        Answer want;
        // Answers every kept reply after the handler returned (each answer after the first is lost).
        bool answerKeptLater;
    };
    const Case cases[] = {
        {"kept, then a throw: the error now, the later answer lost",
         [](Reply reply, std::vector<Reply>& kept) {
             // The reply outlives the handler, so its destruction cannot be what reports the
             // failure. The throw itself has to send the error, otherwise the caller would wait
             // for as long as the reply is kept.
             kept.push_back(std::move(reply));
             throw std::runtime_error("no session 77");
         },
         qel_common::make_error(qel_common::ErrorKind::Other, "no session 77"), true},
        {"copied, then a throw",
         [](Reply reply, std::vector<Reply>& kept) {
             kept.push_back(reply);
             throw std::runtime_error("late");
         },
         qel_common::make_error(qel_common::ErrorKind::Other, "late"), true},
        {"kept and answered after the handler",
         [](Reply reply, std::vector<Reply>& kept) { kept.push_back(std::move(reply)); }, Json(7), true},
        {"two copies, one answers, the other dropped",
         [](Reply reply, std::vector<Reply>&) {
             Reply copy = reply;
             copy(Json(3));
         },
         Json(3), false},
        {"two copies, both dropped", [](Reply reply, std::vector<Reply>&) { Reply copy = reply; }, std::nullopt, false},
        {"dropped under an exception the handler catches",
         [](Reply reply, std::vector<Reply>&) {
             try {
                 // This reply is destroyed while an exception is unwinding, but the handler
                 // catches it and returns normally. The answer must be none: taking "destroyed
                 // during unwinding" as a sign of failure would wrongly report an error.
                 Reply inside = std::move(reply);
                 throw std::runtime_error("caught");
             } catch (const std::runtime_error&) {
             }
         },
         std::nullopt, false},
    };
    auto& windows = this->windows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Reply> kept;
        windows.setMethodHandler(2, "Remote Page", [&](const std::string&, const Json&, int, Reply reply) {
            c.handler(std::move(reply), kept);
        });
        std::vector<Answer> answers;
        windows.invoke(2, "active_session", "77", 0, [&](Answer a) { answers.push_back(std::move(a)); });
        // Also stops when a reply was merely kept, because in the case answered after the handler
        // no answer can come until the loop below gives it.
        ASSERT_TRUE(this->f.runUntil([&] { return !answers.empty() || !kept.empty(); }));
        if (c.answerKeptLater) {
            for (auto& reply : kept) {
                reply(Json(7));
            }
        }
        // Destroying the last copies must not add a "none" to an answer already given. The drain
        // that follows lets a surplus answer arrive before they are counted.
        kept.clear();
        this->f.runUntil([] { return false; });
        ASSERT_EQ(answers.size(), 1u) << "answered once";
        EXPECT_EQ(answers[0], c.want);
    }
}

// The facility and the control both watch the same widget through a single event filter. With a
// filter each, one minimize could be reported twice, and each could hold its own idea of
// prevent-close. The value is therefore set through one side and read or cleared through the
// other.
TEST(WindowEvents, RestoreAfterMinimizeAndOneFilterForWindowZero)
{
    QtMultiWindow facility([](int, char**) { return 0; });
    QWidget window;
    // The control may come first (its instance asks for it before attaching): still one filter.
    QtMainWindowControl control(&window);
    facility.attach(0, &window);
    EXPECT_EQ(window.findChildren<WindowEventFilter*>().size(), 1u);
    std::vector<WindowEvent> heard, controlHeard;
    auto a = facility.addEventListener(0, [&](WindowEvent e) { heard.push_back(e); });
    auto b = control.addListener([&](WindowEvent e) { controlHeard.push_back(e); });
    window.show();
    // Showing the window may already have reported events, so both lists start again from empty.
    heard.clear(), controlHeard.clear();

    control.minimize();
    control.restore();
    const std::vector<WindowEvent> minimizeRestore = {WindowEvent::Minimize, WindowEvent::Restore};
    EXPECT_EQ(heard, minimizeRestore);
    EXPECT_EQ(controlHeard, minimizeRestore) << "each event once, through the one filter";

    heard.clear(), controlHeard.clear();
    control.setPreventClose(true);
    window.close();
    EXPECT_TRUE(window.isVisible()) << "prevent-close set through the control holds";
    EXPECT_EQ(heard, std::vector<WindowEvent>{WindowEvent::Close});
    EXPECT_EQ(controlHeard, std::vector<WindowEvent>{WindowEvent::Close});
    facility.setPreventClose(0, false);
    EXPECT_FALSE(control.isPreventClose()) << "one value for both";
    window.close();
    EXPECT_FALSE(window.isVisible());
}

TEST(HostChannel, LinuxAnswersAndNeutralCalls)
{
    QWidget window;
    window.resize(200, 100);
    bool terminated = false;
    QtHostChannel channel(&window, [&] { terminated = true; });
    struct Case
    {
        const char* name;
        const char* method;
        Json argument;
        std::optional<Json> want;
        bool neutral;
    };
    const Case cases[] = {
        {"clip", "setWindowClip", Json{{"width", 100.0}, {"height", 50.0}, {"radius", 8.0}, {"top", 0.0}}, true, false},
        {"repaint", "forceRepaint", nullptr, true, false},
        {"focus", "focusWindow", nullptr, true, false},
        {"frameless", "setWindowFrameless", nullptr, true, false},
        {"no pointer offscreen", "bumpMouse", Json{{"dx", 3}, {"dy", 4}}, false, false},
        {"terminate", "terminate", nullptr, std::nullopt, false},
        {"theme is the Mac's", "setWindowTheme", Json{{"themeName", "dark"}}, std::nullopt, true},
        {"unified title bar has no answer", "useUnifiedTitleBar", true, std::nullopt, true},
        {"buttons width has no answer", "getWindowButtonsWidth", nullptr, std::nullopt, true},
        {"capture exclusion", "setWindowExcludeFromCapture", true, false, true},
        {"audio permission", "canRecordAudio", nullptr, 1, true},
        {"no pointer to lock offscreen", "enableNativeRelativeMouseMode", nullptr, false, true},
        {"no pointer to release offscreen", "disableNativeRelativeMouseMode", nullptr, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Answer> answer;
        channel.invoke(c.method, c.argument, [&](Answer a) { answer = a; });
        EXPECT_FALSE(answer.has_value()) << "replies are queued";
        ASSERT_TRUE(pump([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, Answer(c.want));
        // The record keeps earlier cases, so only its last entry is compared. This works because
        // every method name appears once in the table.
        const bool recorded = !channel.neutralCalls().empty() && channel.neutralCalls().back().method == c.method;
        EXPECT_EQ(recorded, c.neutral);
    }
    // The answers alone would not prove that the calls did anything, so the effects of the
    // terminate, clip and frameless cases are checked on the callback and the widget.
    EXPECT_TRUE(terminated);
    EXPECT_FALSE(window.mask().isEmpty());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(MainWindowControl, OptionsApplyBeforeTheReadyCallback)
{
    QWidget window;
    QtMainWindowControl control(&window);
    // Starts maximized so that the requested 540 by 500 can only be reached if the options first
    // take the window out of that state.
    window.setWindowState(Qt::WindowMaximized);
    WindowOptions options;
    options.size = Rect{0, 0, 540, 500};
    options.alwaysOnTop = true;
    options.titleBarStyle = TitleBarStyle::Hidden;
    bool ready = false;
    control.waitUntilReadyToShow(options, [&] { ready = true; });
    EXPECT_FALSE(ready);
    ASSERT_TRUE(pump([&] { return ready; }));
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.size(), QSize(540, 500));
    EXPECT_TRUE(control.isAlwaysOnTop());
    EXPECT_EQ(control.titleBarStyle(), TitleBarStyle::Hidden);
    control.setResizable(false);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

// A fixed size is made by setting the minimum equal to the maximum, which overwrites the widget's
// own minimum. The control therefore has to remember 1200 by 760 separately to restore it.
TEST(MainWindowControl, MinimumSizeOutlivesAFixedSizeAndDraggingNeedsAWindow)
{
    QWidget window;
    QtMainWindowControl control(&window);
    control.setMinimumSize(1200, 760);
    EXPECT_EQ(window.minimumSize(), QSize(1200, 760));
    control.setResizable(false);
    control.setResizable(true);
    EXPECT_EQ(window.minimumSize(), QSize(1200, 760)) << "becoming resizable again keeps the minimum";
    EXPECT_FALSE(control.startDragging()) << "no native window before the first show";
}

// Each writer fills its whole buffer with one byte value, so a painted frame holding two different
// values is a mix of two writes. The widths run from 64 to 67, which also makes the buffers change
// size while painting goes on.
TEST(TextureSinks, FourThreadsWriteWhileItPaints)
{
    SinkTextureRegistry registry;
    ASSERT_EQ(registry.create(7), 1);
    EXPECT_EQ(registry.create(7), -1) << "a key opens once";
    auto sink = registry.sinkOf(7);
    VarnoTextureSink* abi = registry.pointerOf(7);
    ASSERT_NE(abi, nullptr);

    std::atomic<bool> stop{false};
    std::atomic<bool> painting{false};
    std::atomic<int> painted{0};
    // A plain int is enough: only the painter thread changes it, and it is read after that thread
    // has been joined.
    int torn = 0;
    // Painting keeps on until the writers are done and at least one frame was painted.
    std::thread painter([&] {
        painting = true;
        // Asking for at least one painted frame keeps the test from passing emptily when the
        // writers finish before the painter has shown anything.
        while (!stop || painted == 0) {
            sink->paintLatest([&](const QImage& frame) {
                const auto* bits = frame.constBits();
                const auto size = std::size_t(frame.sizeInBytes());
                for (std::size_t i = 1; i < size; ++i) {
                    if (bits[i] != bits[0]) {
                        ++torn;
                        break;
                    }
                }
                ++painted;
            });
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            // Holds the writers back until the painter thread runs, so that the two really
            // overlap.
            while (!painting) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 300; ++i) {
                std::int32_t stride = 0;
                std::uint8_t* bytes = abi->acquire(abi->ctx, 64 + t, 32, &stride);
                ASSERT_NE(bytes, nullptr);
                // Thread t uses 1 + 50t up to 50 + 50t, so the four ranges do not meet and the
                // highest, 200, fits a byte. Filling stride times 32 bytes covers any row padding
                // too, which the painter's comparison includes.
                std::memset(bytes, 1 + t * 50 + i % 50, std::size_t(stride) * 32);
                abi->present(abi->ctx);
            }
        });
    }
    for (auto& w : writers) {
        w.join();
    }
    stop = true;
    painter.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(painted, 0);
    // Four writers with 300 frames each. Every present is counted, whether or not that frame was
    // ever painted.
    EXPECT_EQ(sink->presentedCount(), 1200u);
}

// Closing takes the sink out of the lookup but keeps the object in a retired list, so a pointer
// handed out earlier still leads to live memory. Acquire then gives null and present does nothing.
// Reopening the key makes a new sink with the next id, leaving the old pointer closed.
TEST(TextureSinks, AClosedSinkAnswersNullAndStaysValid)
{
    SinkTextureRegistry registry;
    registry.create(3);
    VarnoTextureSink* abi = registry.pointerOf(3);
    registry.close(3);
    EXPECT_EQ(registry.pointerOf(3), nullptr);
    std::int32_t stride = -1;
    // The core may still hold the pointer: calling through it must be safe and inert.
    EXPECT_EQ(abi->acquire(abi->ctx, 16, 16, &stride), nullptr);
    abi->present(abi->ctx);
    EXPECT_EQ(registry.retiredCount(), 1u);
    EXPECT_EQ(registry.create(3), 2) << "the key can open again, as a new sink";
}

// Zero, negative and over-limit edges give null, and so does a missing stride pointer, since
// without the stride the caller could not tell where each row begins.
TEST(TextureSinks, BadSizesAreRefused)
{
    TextureSink sink;
    std::int32_t stride = 0;
    EXPECT_EQ(sink.acquire(0, 10, &stride), nullptr);
    EXPECT_EQ(sink.acquire(10, -1, &stride), nullptr);
    EXPECT_EQ(sink.acquire(TextureSink::kMaxEdge + 1, 10, &stride), nullptr);
    EXPECT_EQ(sink.acquire(10, 10, nullptr), nullptr);
}

TEST(TextureSinks, ViewPaintsThePresentedFrame)
{
    auto sink = std::make_shared<TextureSink>();
    TextureView view(sink);
    view.resize(40, 20);
    std::int32_t stride = 0;
    auto* bytes = sink->acquire(4, 2, &stride);
    ASSERT_NE(bytes, nullptr);
    // All 8 pixels of the 4 by 2 frame get the same colour, so scaling it up to the 40 by 20 view
    // cannot change what is read at its middle.
    for (int i = 0; i < 8; ++i) {
        // Blue, green, red, alpha in memory.
        bytes[i * 4 + 0] = 0x30;
        bytes[i * 4 + 1] = 0x20;
        bytes[i * 4 + 2] = 0x10;
        bytes[i * 4 + 3] = 0xff;
    }
    sink->present();
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 10), QColor(0x10, 0x20, 0x30));
}

} // namespace
} // namespace host
