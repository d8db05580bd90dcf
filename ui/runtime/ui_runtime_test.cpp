/*
 * Checks the per-window UI runtime from its smallest parts upward: observable values, the typed
 * registry, schedulers and timers, then coroutine tasks run inside a UiInstance. Most timing tests
 * use a ManualScheduler, whose clock moves when the test advances it or runs it until idle, so due
 * times can be asserted exactly; the Qt-backed ones pump the event loop for a bounded number of
 * rounds instead. The task tests start coroutines through an instance, a TaskSet or spawnThen,
 * move the shared virtual clock, and compare a recorded sequence with the expected one.
 * Destruction is observed through a counter raised by a local of the coroutine frame, which shows
 * whether a waiting frame really went away.
 */
#include "qt_executor.h"
#include "registry.h"
#include "rx.h"
#include "scheduler.h"
#include "spawn_then.h"
#include "task.h"
#include "ui_instance.h"
#include "when_all.h"

#include <fake_host.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <thread>

namespace ui {
namespace {

TEST(UiRuntimeRx, EqualValuesAreNotAnnounced)
{
    struct Case
    {
        const char* name;
        std::vector<int> writes;
        int announcements;
    };
    // The expected count is the number of writes that differ from the value held just before,
    // starting from 0. For {5, 0, 5} each write differs, which gives 3; for {5, 5} only the first
    // does.
    const Case cases[] = {
        {"same as initial", {0}, 0},
        {"one change", {5}, 1},
        {"change then same", {5, 5}, 1},
        {"back and forth", {5, 0, 5}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh value for each case, so that every sequence starts from 0 and not from what the
        // case before it left behind.
        Rx<int> value{0};
        QSignalSpy spy(&value, &RxBase::changed);
        for (int w : c.writes) {
            value.set(w);
        }
        EXPECT_EQ(spy.count(), c.announcements);
    }
}

TEST(UiRuntimeRx, ListAndMapAnnounceRealChangesOnly)
{
    RxList<std::string> list;
    QSignalSpy listSpy(&list, &RxBase::changed);
    list.set({"a", "b"});
    list.set({"a", "b"});
    EXPECT_FALSE(list.remove("zz"));
    list.removeAt(7);
    list.clear();
    list.clear();
    // The two announcements are the first set and the first clear. Setting equal content, removing
    // an absent item, removing at index 7 of a two-item list and clearing an empty list all stay
    // silent.
    EXPECT_EQ(listSpy.count(), 2);

    RxMap<std::string, bool> map;
    QSignalSpy mapSpy(&map, &RxBase::changed);
    map.set("peer", true);
    map.set("peer", true);
    EXPECT_FALSE(map.remove("other"));
    EXPECT_TRUE(map.remove("peer"));
    // One for the insertion and one for the removal that found its key; the repeated equal write
    // and the failed removal add nothing.
    EXPECT_EQ(mapSpy.count(), 2);
    EXPECT_EQ(map.value("peer"), std::nullopt);
}

// A list view as the App's views keep one: rows rebuilt on changed(), rows updated in place on
// itemsChanged().
struct RowView
{
    // Both slots keep this and a reference to the list, so a view must stay where it was
    // constructed and not be used with a list that is gone. The text function is copied into each
    // slot.
    template <class T, class Text>
    RowView(RxList<T>& list, Text text)
    {
        auto rebuild = [this, &list, text] {
            ++rebuilds;
            rows.clear();
            for (const auto& item : list.get()) {
                rows.push_back(text(item));
            }
        };
        // Called once directly because items already in the list were announced before this view
        // connected. This is why rebuilds is 1, not 0, in a view that has seen no change.
        rebuild();
        QObject::connect(&list, &RxBase::changed, &context, rebuild);
        QObject::connect(&list, &RxListBase::itemsChanged, &context,
                         [this, &list, text](qsizetype first, qsizetype count) {
                             // Writes into rows that already exist, so it relies on the view
                             // having the list's current length. A change of length has to arrive
                             // through changed(), which rebuilds the rows.
                             for (auto i = first; i < first + count; ++i) {
                                 rows[std::size_t(i)] = text(list[std::size_t(i)]);
                             }
                         });
    }

    // The receiver of both connections: when it is destroyed with the view, Qt drops them, and the
    // list no longer calls into a dead view.
    QObject context;
    std::vector<std::string> rows;
    int rebuilds = 0;
};

TEST(UiRuntimeRx, ListAnnouncesInPlaceChangesOnceWithTheirRows)
{
    RxList<std::string> list;
    list.set({"a", "b", "c"});
    RowView view(list, [](const std::string& item) { return item; });
    QSignalSpy changed(&list, &RxBase::changed);
    QSignalSpy items(&list, &RxListBase::itemsChanged);

    list.replaceAt(1, "B");
    list.replaceAt(1, "B");
    list.replaceAt(3, "past the end");
    // Only the first of the three calls counts: the second writes the value already there, and
    // index 3 is one past the last of three rows.
    ASSERT_EQ(items.count(), 1);
    EXPECT_EQ(items.at(0), (QList<QVariant>{qsizetype(1), qsizetype(1)}));
    EXPECT_EQ(view.rows, (std::vector<std::string>{"a", "B", "c"}));

    list.refresh();
    ASSERT_EQ(items.count(), 2);
    // A refresh cannot know which rows differ, so it reports the whole range: first row 0, count
    // 3.
    EXPECT_EQ(items.at(1), (QList<QVariant>{qsizetype(0), qsizetype(3)}));
    EXPECT_EQ(changed.count(), 0) << "the length and order stayed";
    EXPECT_EQ(view.rebuilds, 1) << "the view kept its rows";

    // A change of length goes the other way: changed() fires, the view rebuilds, and the row range
    // signal stays at its two earlier emissions.
    list.append("d");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(items.count(), 2) << "a new row is the list's change, not an item's";
    EXPECT_EQ(view.rows, (std::vector<std::string>{"a", "B", "c", "d"}));

    list.clear();
    list.refresh();
    EXPECT_EQ(items.count(), 2) << "an empty list has no row to re-read";
}

TEST(UiRuntimeRx, RefreshShowsItemsChangedBehindTheList)
{
    struct Job
    {
        int percent = 0;
    };
    RxList<std::shared_ptr<Job>> jobs;
    jobs.set({std::make_shared<Job>(), std::make_shared<Job>()});
    RowView view(jobs, [](const std::shared_ptr<Job>& job) { return std::to_string(job->percent) + "%"; });
    // The list holds pointers, and the pointer in row 1 stays the same. Only the object behind it
    // changes, so the list has no write to compare or announce.
    jobs[1]->percent = 40;
    EXPECT_EQ(view.rows[1], "0%") << "a change behind the list is not seen by itself";
    jobs.refresh();
    EXPECT_EQ(view.rows, (std::vector<std::string>{"0%", "40%"}));
    EXPECT_EQ(view.rebuilds, 1);
}

TEST(UiRuntimeRx, SubscriptionsEndWithTheirView)
{
    Rx<int> value{0};
    int seen = 0;
    auto* view = new QWidget;
    // The widget is the connection's context object, so deleting it disconnects the lambda. The
    // write of 1 is seen and the write of 2 is not, leaving seen at 1.
    QObject::connect(&value, &RxBase::changed, view, [&] { ++seen; });
    value.set(1);
    delete view;
    value.set(2);
    EXPECT_EQ(seen, 1);
}

struct Counter
{
    int n = 0;
};

TEST(UiRuntimeRegistry, ByTypeAndTag)
{
    Registry registry;
    // The returned pointer is kept to show shared ownership: the entry can be removed from the
    // registry below while this holder still reads 1.
    auto counter = registry.put("peer_1", std::make_shared<Counter>(Counter{1}));
    registry.put("peer_1", std::make_shared<Rx<bool>>(true));
    registry.put("peer_2", std::make_shared<Counter>(Counter{2}));

    EXPECT_EQ(registry.find<Counter>("peer_1")->n, 1);
    EXPECT_EQ(registry.find<Counter>("peer_2")->n, 2);
    EXPECT_TRUE(registry.find<Rx<bool>>("peer_1")->get());
    EXPECT_EQ(registry.find<Rx<bool>>("peer_2"), nullptr) << "absent is empty, not an error";
    EXPECT_FALSE(registry.isRegistered<Counter>("peer_3"));

    EXPECT_TRUE(registry.remove<Counter>("peer_1"));
    EXPECT_FALSE(registry.remove<Counter>("peer_1"));
    EXPECT_TRUE(registry.isRegistered<Rx<bool>>("peer_1")) << "another type under the same tag stays";
    EXPECT_EQ(counter->n, 1) << "a holder keeps the removed value";
}

// A tag looked up in two parts finds exactly the entry of the joined tag, among neighbours that
// share its beginning, are a prefix of it or run past it, wherever the parts are cut.
TEST(UiRuntimeRegistry, TagInTwoPartsFindsTheJoinedTag)
{
    // In byte order these names sit close around \"cursor_7\": some differ only in the sixth
    // letter, others only in what follows the underscore. A lookup that compared the two parts
    // separately, or stopped at the end of the first, would land on a neighbour.
    const std::vector<std::string> tags = {"a",        "cursor_",  "cursor_7", "cursor_70", "cursor_8", "cursor_lock_7",
                                           "cursorx7", "cursoq_7", "cursos_7", "d"};
    Registry registry;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // Each counter carries its index in the tags, so a found entry can be told from its
        // neighbours: \"cursor_70\" is at index 3 and holds 3.
        registry.put(tags[i], std::make_shared<Counter>(Counter{int(i)}));
    }
    // Mixes registered tags with absent ones such as \"cursor\", \"cursor_7a\" and
    // \"cursor_lock_\", so that a split lookup must also miss exactly where the joined one misses.
    const std::vector<std::string> asked = {
        "",         "c",         "cursor", "cursor_", "cursor_7", "cursor_7a", "cursor_lock_7", "cursor_lock_",
        "cursos_7", "cursor_70", "z"};
    for (const auto& tag : asked) {
        const auto joined = registry.find<Counter>(tag);
        // Runs to the size inclusive, so either part may be empty. For the empty tag the loop
        // still makes one pass, with both parts empty.
        for (std::size_t cut = 0; cut <= tag.size(); ++cut) {
            const std::string_view whole(tag);
            // The view refers to the characters of tag, which lives for the whole pass.
            const TagView split(whole.substr(0, cut), whole.substr(cut));
            EXPECT_EQ(registry.find<Counter>(split), joined) << tag << " cut at " << cut;
            EXPECT_EQ(registry.isRegistered<Counter>(split), joined != nullptr) << tag << " cut at " << cut;
        }
    }
    EXPECT_TRUE(registry.remove<Counter>(TagView("cursor_", "7")));
    EXPECT_EQ(registry.find<Counter>("cursor_7"), nullptr);
    EXPECT_EQ(registry.find<Counter>("cursor_70")->n, 3) << "only the joined tag goes";
}

TEST(UiRuntimeRegistry, PermanentEntriesStay)
{
    Registry registry;
    registry.put("", std::make_shared<Counter>(Counter{1}), true);
    // Putting again under a permanent entry does not replace it: the lookup below still reads 1,
    // and removal is refused.
    registry.put("", std::make_shared<Counter>(Counter{2}));
    EXPECT_FALSE(registry.remove<Counter>());
    EXPECT_EQ(registry.find<Counter>()->n, 1);

    auto& made = registry.permanent<Counter>("once");
    made.n = 9;
    // Compares addresses, since an equal n alone would not prove that the second call returned the
    // same object.
    EXPECT_EQ(&registry.permanent<Counter>("once"), &made) << "made on first use only";
    EXPECT_FALSE(registry.remove<Counter>("once"));
}

TEST(UiRuntimeScheduler, VirtualTimeRunsInDueOrder)
{
    ManualScheduler s;
    std::vector<std::string> order;
    s.singleShot(30, [&] { order.push_back("30@" + std::to_string(s.nowMs())); });
    s.singleShot(10, [&] { order.push_back("10a@" + std::to_string(s.nowMs())); });
    s.singleShot(10, [&] { order.push_back("10b@" + std::to_string(s.nowMs())); });
    auto cancelled = s.singleShot(20, [&] { order.push_back("cancelled"); });
    auto tick = s.periodic(15, [&] { order.push_back("tick@" + std::to_string(s.nowMs())); });
    cancelled.cancel();

    s.advance(9);
    EXPECT_TRUE(order.empty());
    // Goes from 9 to 30 in one step, yet each callback sees its own due time in nowMs(). The
    // periodic timer fires at 15 and again at 30; the single shot due at 20 was cancelled before
    // any time passed.
    s.advance(21);
    tick.cancel();
    // With the periodic timer cancelled, these 100 ms add no entries but still move the clock: 9 +
    // 21 + 100 = 130.
    s.advance(100);
    // Due together: the earlier timer first, the periodic one re-armed later runs after it.
    const std::vector<std::string> want = {"10a@10", "10b@10", "tick@15", "30@30", "tick@30"};
    EXPECT_EQ(order, want);
    EXPECT_EQ(s.nowMs(), 130);
    EXPECT_FALSE(tick.active());
}

TEST(UiRuntimeScheduler, TimerPostedByATimerRunsAtItsOwnTime)
{
    ManualScheduler s;
    std::vector<std::int64_t> at;
    s.singleShot(5, [&] {
        at.push_back(s.nowMs());
        s.singleShot(5, [&] { at.push_back(s.nowMs()); });
        s.post([&] { at.push_back(s.nowMs()); });
    });
    s.runUntilIdle();
    // The outer timer runs at 5. The post has no delay and runs still at 5, ahead of the nested
    // timer, which counts from the moment it was set and is due at 5 + 5 = 10.
    EXPECT_EQ(at, (std::vector<std::int64_t>{5, 5, 10}));
}

TEST(UiRuntimeScheduler, CancelledTimersLeaveAtOnceEvenTheirOwnAndAfterTheScheduler)
{
    // Held by pointer so that the test can destroy the scheduler while a timer handle is still
    // alive.
    auto s = std::make_unique<ManualScheduler>();
    std::vector<std::string> order;
    auto tick = s->periodic(10, [&] { order.push_back("tick"); });
    auto later = s->singleShot(5, [&] { order.push_back("later"); });
    // Declared before it is assigned because the callback captures it by reference and cancels its
    // own timer through it.
    TimerHandle self;
    self = s->periodic(3, [&] {
        order.push_back("self");
        self.cancel();
    });
    EXPECT_EQ(s->pendingCount(), 3u);
    later.cancel();
    EXPECT_EQ(s->pendingCount(), 2u);
    // Periodic timers do not count as work to wait for; otherwise this call would have no end
    // while one is active.
    s->runUntilIdle();
    EXPECT_TRUE(order.empty()) << "a cancelled single shot leaves only periodic timers: nothing to run";

    // The self-cancelling timer fires at 3 and is gone before 6 and 9; the other periodic timer
    // fires at 10 and is the one still pending.
    s->advance(10);
    EXPECT_EQ(order, (std::vector<std::string>{"self", "tick"})) << "a periodic timer cancelled while it runs";
    EXPECT_EQ(s->pendingCount(), 1u);
    s.reset();
    // The handle outlives its scheduler here, so cancelling must not reach into the destroyed
    // object, and the handle must still report itself inactive.
    tick.cancel();
    EXPECT_FALSE(tick.active());
}

TEST(UiRuntimeScheduler, DebouncerFiresOnceAfterQuiet)
{
    ManualScheduler s;
    Debouncer debouncer(s, 1000);
    int fired = 0;
    // Calls come at 0, 600 and 1200, each before the 1000 ms of quiet are over, so each restarts
    // the wait. The loop leaves the clock at 1800 with the last call due at 2200, which the next
    // advance of 400 reaches exactly.
    for (int i = 0; i < 3; ++i) {
        debouncer.call([&] { ++fired; });
        s.advance(600);
    }
    EXPECT_EQ(fired, 0);
    s.advance(400);
    EXPECT_EQ(fired, 1);
    s.advance(5000);
    EXPECT_EQ(fired, 1);
}

// Posts from 4 threads keep each thread's order, on both schedulers and the Qt executor.
template <class Poster, class Drain>
void expectOrderFromFourThreads(Poster& scheduler, Drain drain)
{
    constexpr int kThreads = 4, kPerThread = 500;
    // The callbacks write here without a lock, which holds only while they run on the draining
    // thread and not on the posting ones.
    std::map<int, std::vector<int>> seen;
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // The thread and item numbers are copied because the callback runs after the loops
                // have moved on; the shared results are taken by reference and must outlive the
                // drain.
                scheduler.post([&, t, i] {
                    seen[t].push_back(i);
                    ++done;
                });
            }
        });
    }
    // Joined before draining, so all 4 * 500 = 2000 posts are already queued. A drain that makes a
    // single pass can rely on that.
    for (auto& thread : threads) {
        thread.join();
    }
    drain([&] { return done.load() == kThreads * kPerThread; });
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), std::size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i) {
            // Only the order within one thread is checked; how the four threads interleave is left
            // open.
            ASSERT_EQ(seen[t][std::size_t(i)], i);
        }
    }
}

TEST(UiRuntimeScheduler, TheEpochClockIsTheWallClockWhateverTheMonotonicOne)
{
    // The core records its times from the epoch; a monotonic clock from the scheduler's start
    // compared with them would make every core time lie in the future.
    QtScheduler qt;
    const auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // The two clocks are read one after the other, so a second of slack is allowed between them.
    EXPECT_LE(std::abs(qt.epochMs() - wall), 1000);
    EXPECT_LT(qt.nowMs(), 1000);

    ManualScheduler manual;
    manual.advance(1234);
    EXPECT_EQ(manual.epochMs(), 1234) << "the virtual epoch moves with the virtual clock";
}

TEST(UiRuntimeScheduler, ExecutorOrderFromFourThreads)
{
    ManualScheduler manual;
    // Ignores the finished predicate: every post is queued by now and due at the current virtual
    // time, so one pass runs them all.
    expectOrderFromFourThreads(manual, [&](auto) { manual.runPending(); });
    auto pumpUntil = [](auto finished) {
        // The round limit turns a lost post into a failed size check instead of a test that hangs.
        for (int round = 0; round < 10000 && !finished(); ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    };
    QtScheduler qt;
    expectOrderFromFourThreads(qt, pumpUntil);
    QtExecutor executor;
    expectOrderFromFourThreads(executor, pumpUntil);
}

TEST(UiRuntimeScheduler, QtExecutorDelaysRunAfterEarlierWork)
{
    QtExecutor executor;
    std::vector<std::string> order;
    // Queued first on purpose: even with a delay of 0 it must run after the plain post made behind
    // it, so a delay is not a shortcut past waiting work.
    executor.postAfter(std::chrono::milliseconds(0), [&] { order.push_back("after 0"); });
    executor.post([&] { order.push_back("posted"); });
    for (int round = 0; round < 1000 && order.size() < 2; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "after 0"}));
}

// The task is lazy, so the 10 ms start when it is first resumed and not when it is called. The
// instance is held by reference and must outlive the frame; the numbers are copied into it.
Task<int> addLater(UiInstance& instance, int a, int b)
{
    co_await instance.delay(10);
    co_return a + b;
}

Task<void> throwsLater(UiInstance& instance)
{
    co_await instance.delay(1);
    // Thrown after a suspension, so it does not reach whoever resumed the frame: the promise
    // stores it, and it is rethrown in the awaiting task or reported for a root.
    throw std::runtime_error("boom");
}

// Placed as a local in a coroutine, it counts the end of that frame, whether the body finished or
// the suspended frame was destroyed. It is built in place; a copy would be counted as well.
struct Tracker
{
    int* destroyed;
    ~Tracker() { ++*destroyed; }
};

class UiRuntimeTasks : public ::testing::Test
{
protected:
    // Declared before the host, which refers to it, and shared with every instance of a test, so
    // that virtual time goes on after an instance is gone.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    testing::FakeHost host{*scheduler};
};

TEST_F(UiRuntimeTasks, AwaitsResultsAndFailures)
{
    UiInstance instance(host, scheduler);
    std::vector<std::string> seen;
    // State comes in as parameters and not as captures: captures live in the lambda object, a
    // temporary that dies after the spawn statement, while parameters are kept in the frame across
    // its waits.
    instance.spawn([](UiInstance& inst, std::vector<std::string>& out) -> Task<void> {
        out.push_back("sum " + std::to_string(co_await addLater(inst, 2, 3)));
        try {
            co_await throwsLater(inst);
        } catch (const std::runtime_error& e) {
            out.push_back(std::string("caught ") + e.what());
        }
    }(instance, seen));
    scheduler->runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"sum 5", "caught boom"}));
}

// Takes the array by value so that its 64 ints live in the frame, which makes this frame much
// larger than that of a task holding one int.
Task<int> sumOf(std::array<int, 64> items)
{
    int sum = 0;
    for (int item : items) {
        sum += item;
    }
    co_return sum;
}

// Frames are reused from a per-thread cache: frames of two sizes, more than it holds, made on one
// thread and freed on another (a worker's cache dies with it), keep their own state.
TEST(UiRuntimeTaskFrames, FramesFreedOnAnotherThreadAreReusedSafely)
{
    const auto make = [](int round) {
        std::vector<Task<int>> tasks;
        for (int i = 0; i < 20; ++i) {
            // Tasks start suspended, so making them only allocates their frames. Small and large
            // ones alternate: even positions hold the small frame, odd ones the large.
            tasks.push_back([](int n) -> Task<int> { co_return n; }(round + i));
            std::array<int, 64> items{};
            items.fill(round + i);
            tasks.push_back(sumOf(items));
        }
        return tasks;
    };
    // Takes the tasks by value, so their frames are released on the thread that calls this and not
    // on the one that made them.
    const auto run = [](std::vector<Task<int>> tasks, int round) {
        std::vector<int> results;
        for (auto& task : tasks) {
            auto collect = [](Task<int> t, std::vector<int>& out) -> Task<void> {
                out.push_back(co_await std::move(t));
            };
            // The task moves into the collecting frame, which then owns it. Both frames are freed
            // when this variable leaves scope, once per pass, so later passes run beside blocks
            // already given back.
            auto collecting = collect(std::move(task), results);
            // Started by hand, without a TaskSet. Nothing in the chain waits, so this one call
            // runs the inner task, returns to the collector and finishes it.
            collecting.handle().resume();
            EXPECT_TRUE(collecting.done());
        }
        ASSERT_EQ(results.size(), 40u);
        for (int i = 0; i < 20; ++i) {
            // A frame sharing memory with another would show up as a wrong number here: for round
            // 100 and i = 3, the results at 6 and 7 must be 103 and 64 * 103 = 6592.
            EXPECT_EQ(results[2 * i], round + i);
            EXPECT_EQ(results[2 * i + 1], 64 * (round + i));
        }
    };
    for (int round = 0; round < 3; ++round) {
        auto made = make(round * 100);
        // Made here and freed on a worker, then below the other way round. Each worker is joined
        // at once, which keeps the captured references valid and the threads from overlapping; the
        // offset of 50 keeps the two batches' values apart.
        std::thread([&] { run(std::move(made), round * 100); }).join();
        std::vector<Task<int>> fromWorker;
        std::thread([&] { fromWorker = make(round * 100 + 50); }).join();
        run(std::move(fromWorker), round * 100 + 50);
    }
}

TEST_F(UiRuntimeTasks, SpawnedFailureIsLogged)
{
    testing::LogCapture logs;
    UiInstance instance(host, scheduler);
    instance.spawn(throwsLater(instance), "the boom task");
    scheduler->runUntilIdle();
    // A root has no awaiting task to receive its exception, so the label given to spawn is what
    // identifies it in the log.
    EXPECT_EQ(logs.count("the boom task failed: boom"), 1u);
}

TEST_F(UiRuntimeTasks, RootsThatEndAtOnceKeepNoPlaceAndARootMayCloseItsOwnSet)
{
    testing::LogCapture logs;
    UiInstance instance(host, scheduler);
    TaskSet tasks;
    bool ran = false;
    tasks.spawn([](bool& out) -> Task<void> {
        out = true;
        co_return;
    }(ran));
    tasks.spawn(
        []() -> Task<void> {
            throw std::runtime_error("at once");
            // Not reached, but it makes the lambda a coroutine. Without it the lambda would be a
            // plain function, and the exception would leave the call before spawn had a task.
            co_return;
        }(),
        "the quick task");
    EXPECT_TRUE(ran);
    EXPECT_EQ(tasks.size(), 0u);
    EXPECT_EQ(logs.count("the quick task failed: at once"), 1u);

    // The running root is not destroyed by the close it makes; it is dropped at its first wait.
    int destroyed = 0;
    bool closedThenRan = false;
    bool resumed = false;
    tasks.spawn([](UiInstance& inst, TaskSet& set, int* count, bool* closed, bool* after) -> Task<void> {
        Tracker tracker{count};
        // Closes the set from inside a root that spawn is still starting. Its frame must survive
        // until the body next suspends, since the body goes on using its locals.
        set.close();
        *closed = true;
        co_await inst.delay(10);
        *after = true;
    }(instance, tasks, &destroyed, &closedThenRan, &resumed));
    EXPECT_TRUE(closedThenRan);
    // Already 1 when spawn returns: the root reached its delay and was dropped there, which also
    // cancelled the timer, so running the scheduler afterwards has nothing to resume.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(tasks.size(), 0u);
    scheduler->runUntilIdle();
    EXPECT_FALSE(resumed);
}

// A result handed on: at once when the task never waits; when it ends, from a root of the
// instance, when it waits; never after a failure, nor when the instance goes while it waits.
TEST_F(UiRuntimeTasks, SpawnThenHandsTheResultOnAtOnceOrWhenTheTaskEnds)
{
    testing::LogCapture logs;
    std::vector<int> results;
    const auto record = [&results](int value) { results.push_back(value); };
    int destroyed = 0;
    {
        UiInstance instance(host, scheduler);
        // Started first but recorded second: it waits 10 ms for its 0 + 0, while the next task has
        // its 7 ready inside the call. The result 0 also shows that a zero is handed on like any
        // other value.
        spawnThen(instance, addLater(instance, 0, 0), record);
        spawnThen(
            instance, []() -> Task<int> { co_return 7; }(), record);
        EXPECT_EQ(results, std::vector<int>{7}) << "a task that ends at once answers inside the call";
        scheduler->runUntilIdle();
        EXPECT_EQ(results, (std::vector<int>{7, 0}));

        spawnThen(
            instance,
            []() -> Task<int> {
                throw std::runtime_error("at once");
                co_return 1;
            }(),
            record, "the quick call");
        // Fails at 1 ms through a nested task, so the exception crosses one await before it
        // reaches the root. The label still names the outer call, not the nested one.
        spawnThen(
            instance,
            [](UiInstance& inst) -> Task<int> {
                co_await throwsLater(inst);
                co_return 2;
            }(instance),
            record, "the slow call");
        scheduler->runUntilIdle();
        EXPECT_EQ(results, (std::vector<int>{7, 0}));
        EXPECT_EQ(logs.count("the quick call failed: at once"), 1u);
        EXPECT_EQ(logs.count("the slow call failed: boom"), 1u);

        spawnThen(
            instance,
            [](UiInstance& inst, int* count) -> Task<int> {
                Tracker tracker{count};
                // Still waiting when the block ends, so the instance destroys this frame and 3 is
                // not recorded.
                co_await inst.delay(10);
                co_return 3;
            }(instance, &destroyed),
            record);
    }
    EXPECT_EQ(destroyed, 1) << "a waiting task dies with its instance";
    scheduler->runUntilIdle();
    EXPECT_EQ(results, (std::vector<int>{7, 0}));
}

TEST_F(UiRuntimeTasks, DestroyedInstanceDestroysWaitingTasksUnresumed)
{
    int destroyed = 0;
    bool resumed = false;
    {
        UiInstance instance(host, scheduler);
        auto waiter = [](UiInstance& inst, int* count, bool* after) -> Task<void> {
            Tracker tracker{count};
            // Puts a nested task into the first wait. At 10 ms it ends and the waiter moves on to
            // its own delay of 1000, so the instance below is destroyed with both waiters in their
            // second wait.
            co_await addLater(inst, 1, 1);
            co_await inst.delay(1000);
            *after = true;
        };
        instance.spawn(waiter(instance, &destroyed, &resumed));
        instance.spawn(waiter(instance, &destroyed, &resumed));
        scheduler->advance(10);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2);
    scheduler->runUntilIdle();
    EXPECT_FALSE(resumed);
    EXPECT_EQ(scheduler->pendingCount(), 0u) << "the delays were cancelled with their frames";
}

TEST_F(UiRuntimeTasks, WhenAllRunsItsTasksSideBySide)
{
    UiInstance instance(host, scheduler);
    std::vector<std::string> seen;
    // The wait and the clock both go into the entry, so \"10 at 10\" after a start at 0 proves
    // that the task did not first wait for the 20 ms one.
    auto after = [](UiInstance& inst, std::int64_t ms, std::vector<std::string>& out) -> Task<void> {
        co_await inst.delay(ms);
        out.push_back(std::to_string(ms) + " at " + std::to_string(inst.scheduler().nowMs()));
    };
    instance.spawn([](UiInstance& inst, std::vector<std::string>& out, auto& later) -> Task<void> {
        co_await whenAll(later(inst, 20, out), later(inst, 10, out), [](std::vector<std::string>& o) -> Task<void> {
            o.push_back("at once");
            co_return;
        }(out));
        out.push_back("all at " + std::to_string(inst.scheduler().nowMs()));
        try {
            // Starts at 20. The failure comes at 21, but the other task runs on to 25, and only
            // then is the exception rethrown, so it is caught at 25 and after \"5 at 25\".
            co_await whenAll(later(inst, 5, out), throwsLater(inst));
        } catch (const std::runtime_error& e) {
            out.push_back(std::string("caught ") + e.what() + " at " + std::to_string(inst.scheduler().nowMs()));
        }
    }(instance, seen, after));
    scheduler->runUntilIdle();
    const std::vector<std::string> want = {"at once",   "10 at 10", "20 at 20",
                                           "all at 20", "5 at 25",  "caught boom at 25"};
    EXPECT_EQ(seen, want) << "together, not one after the other; a failure once all ended";

    int destroyed = 0;
    {
        UiInstance gone(host, scheduler);
        auto waiter = [](UiInstance& inst, int* count) -> Task<void> {
            Tracker tracker{count};
            co_await inst.delay(1000);
        };
        // Only one root is spawned; the two waiters belong to it. Destroying that root with the
        // instance must therefore reach both of them, long before their 1000 ms are over.
        gone.spawn(whenAll(waiter(gone, &destroyed), waiter(gone, &destroyed)));
        scheduler->advance(10);
    }
    EXPECT_EQ(destroyed, 2) << "the children die with the waiting frame";
}

} // namespace
} // namespace ui
