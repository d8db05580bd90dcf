/*
 * Checks how streams open, deliver, fail, end and get cancelled, with the test playing the core. A
 * test listens to a stream from the api, posts messages to the subscription's port through
 * standin_core, and compares what reached its handlers. Posts that a port accepts reach the
 * handlers when executor->runPending() runs on the test thread, so it must come between posting
 * and checking. The port itself can close earlier, which is why several tests check the result of
 * a post before they run the executor.
 */
#include "app_type.h"
#include "core_fixture.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <utility>

namespace bridge {
namespace {

using standin_core::CoreValue;
using testing::CoreFixture;

// What a listener saw.
struct Seen
{
    std::vector<EventToUI> items;
    std::vector<BridgeError> errors;
    int done = 0;
};

class BridgeStream : public CoreFixture
{
protected:
    // The three handlers hold a reference to seen, so it must outlive the subscription. The tests
    // declare their Seen first, which makes it the last of the two to be destroyed.
    Subscription listen(Stream<EventToUI> stream, Seen& seen)
    {
        return stream.listen([&seen](EventToUI item) { seen.items.push_back(std::move(item)); },
                             [&seen](const BridgeError& e) { seen.errors.push_back(e); }, [&seen] { ++seen.done; });
    }

    Subscription start(Seen& seen) { return listen(api->sessionStart(SessionId::randomV4(), "peer"), seen); }
};

// Asking the api for a stream makes no native call and opens no port. Both happen in listen, so a
// stream that nobody listens to costs the core nothing.
TEST_F(BridgeStream, PortOpensOnlyOnListen)
{
    Seen seen;
    auto stream = api->sessionStart(SessionId::randomV4(), "peer");
    EXPECT_TRUE(standin_core::calls().empty());
    EXPECT_TRUE(standin_core::streamPorts("wire_session_start").empty());
    auto subscription = listen(std::move(stream), seen);
    const auto ports = standin_core::streamPorts("wire_session_start");
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(subscription.port(), ports[0]);
    EXPECT_EQ(subscription.label(), "session_start_0");
    Seen other;
    auto second = start(other);
    // The number at the end of the label tells apart two ports opened by the same function.
    EXPECT_EQ(second.label(), "session_start_1");
    EXPECT_EQ(ports::label(second.port()), "session_start_1");
}

// Posting one message at a time fixes the order even though four threads take turns, so the whole
// sequence can be compared, across all three variants.
TEST_F(BridgeStream, ItemsArriveInPostingOrderFromFourCoreThreads)
{
    standin_core::setCoreThreads(4);
    Seen seen;
    auto subscription = start(seen);
    // Each post is taken by whichever core thread is free, one after the other.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(standin_core::postRgba(subscription.port(), i));
    }
    ASSERT_TRUE(standin_core::postTexture(subscription.port(), 1, true));
    ASSERT_TRUE(standin_core::postEvent(subscription.port(), R"({"name":"x"})"));
    executor->runPending();
    // 40 rgba items, one texture and one event.
    ASSERT_EQ(seen.items.size(), 42u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(seen.items[i], EventToUI::rgba(i));
    }
    EXPECT_EQ(seen.items[40], EventToUI::texture(1, true));
    EXPECT_EQ(seen.items[41], EventToUI::event(R"({"name":"x"})"));
    EXPECT_TRUE(seen.errors.empty());
}

// The converter runs when the core posts, and only the item handler waits for the executor. The
// bool in each pair records this: it is true when the converter ran on a thread other than the
// test's.
TEST_F(BridgeStream, ListenAsConvertsOnThePostingThread)
{
    const auto testThread = std::this_thread::get_id();
    std::vector<std::pair<std::string, bool>> seen;
    std::vector<BridgeError> errors;
    auto subscription = api->startGlobalEventStream("main").listenAs<std::pair<std::string, bool>>(
        [testThread](std::string text) { return std::make_pair(text + "!", std::this_thread::get_id() != testThread); },
        [&seen](std::pair<std::string, bool> item) { seen.push_back(std::move(item)); },
        [&errors](const BridgeError& e) { errors.push_back(e); });
    ASSERT_TRUE(standin_core::postText(subscription.port(), "a"));
    ASSERT_TRUE(standin_core::postText(subscription.port(), "b"));
    // The stream carries texts, so this integer does not decode. The port still accepts the post,
    // and the failure reaches the error handler after the two good items.
    ASSERT_TRUE(standin_core::postValue(subscription.port(), CoreValue::int32(3)));
    executor->runPending();
    const std::vector<std::pair<std::string, bool>> want = {{"a!", true}, {"b!", true}};
    EXPECT_EQ(seen, want) << "converted in posting order, on the core's thread";
    ASSERT_EQ(errors.size(), 1u) << "an item that does not decode ends the stream before any conversion";
    EXPECT_FALSE(subscription.isActive());
}

// Four threads posting at once may interleave in any way, so only the order within each thread is
// checked.
TEST_F(BridgeStream, ConcurrentPostsKeepEachThreadsOrder)
{
    standin_core::setCoreThreads(4);
    Seen seen;
    auto subscription = start(seen);
    EXPECT_EQ(standin_core::postRgbaBurst(subscription.port(), 0, 4000), 4000u);
    executor->runPending();
    ASSERT_EQ(seen.items.size(), 4000u);
    // Thread t posted displays t*1000 … t*1000+999 in order.
    std::map<int, int> lastOfThread;
    for (const auto& item : seen.items) {
        const int display = item.asRgba()->field0;
        // Display 2345 gives thread 2, since each thread posts its own block of 1000.
        const int thread = display / 1000;
        // The first item of a thread has no predecessor to compare with.
        if (lastOfThread.contains(thread)) {
            EXPECT_GT(display, lastOfThread[thread]);
        }
        lastOfThread[thread] = display;
    }
    EXPECT_EQ(lastOfThread.size(), 4u);
}

// Whatever moment the cancel hits, a post is either taken or refused, and the listener hears of
// none of them.
TEST_F(BridgeStream, PostsRacingACancelAreTakenOrRefused)
{
    standin_core::setCoreThreads(4);
    for (int round = 0; round < 20; ++round) {
        Seen seen;
        auto subscription = start(seen);
        // Copied before the burst starts, so that the posting thread never touches the
        // subscription while this thread cancels it.
        const auto port = subscription.port();
        std::size_t accepted = 0;
        std::thread burst([&] { accepted = standin_core::postRgbaBurst(port, 0, 4000); });
        // The cancel lands while the core's threads are posting, or just before or after.
        std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
        subscription.cancel();
        // The join must come before accepted is read, because the other thread writes it without a
        // lock.
        burst.join();
        EXPECT_FALSE(standin_core::postRgba(port, 1)) << "a post after the cancel is refused";
        executor->runPending();
        EXPECT_TRUE(seen.items.empty()) << "nothing taken before the cancel is delivered after it";
        // The count depends on timing and can be anything from 0 to 4000, so only the upper limit
        // can be checked.
        EXPECT_LE(accepted, 4000u);
    }
}

TEST_F(BridgeStream, FailureEndsTheStreamWithThatError)
{
    Seen seen;
    auto subscription = start(seen);
    ASSERT_TRUE(standin_core::postRgba(subscription.port(), 1));
    ASSERT_TRUE(standin_core::postError(subscription.port(), "E7", "session lost", CoreValue::text("why")));
    // The result of this post is not checked. What matters is that display 2 does not appear among
    // the items below.
    standin_core::postRgba(subscription.port(), 2);
    executor->runPending();
    EXPECT_EQ(seen.items, std::vector<EventToUI>{EventToUI::rgba(1)});
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0], (BridgeError{"E7", "session lost", Value::text("why")}));
    // A failure takes the place of the normal end, so the done handler stays silent.
    EXPECT_EQ(seen.done, 0);
    EXPECT_FALSE(subscription.isActive());
    EXPECT_FALSE(ports::isOpen(subscription.port()));
}

// Closing and telling the listener are two steps: the port refuses posts as soon as the end is
// posted, while the done handler waits for the executor.
TEST_F(BridgeStream, EndClosesThePortAtOnce)
{
    Seen seen;
    auto subscription = start(seen);
    ASSERT_TRUE(standin_core::endStream(subscription.port()));
    EXPECT_FALSE(standin_core::postRgba(subscription.port(), 1)) << "closed when [2] was posted";
    executor->runPending();
    EXPECT_TRUE(seen.items.empty());
    EXPECT_TRUE(seen.errors.empty());
    EXPECT_EQ(seen.done, 1);
}

TEST_F(BridgeStream, CancelClosesThePort)
{
    Seen seen;
    auto subscription = start(seen);
    ASSERT_TRUE(standin_core::postRgba(subscription.port(), 1));
    subscription.cancel();
    EXPECT_FALSE(standin_core::postRgba(subscription.port(), 2));
    executor->runPending();
    EXPECT_TRUE(seen.items.empty()) << "an item posted before the cancel is not delivered after it";
    // A cancel by the listener is not reported back to it as an end.
    EXPECT_EQ(seen.done, 0);
}

TEST_F(BridgeStream, BadItemsEndTheStream)
{
    struct Case
    {
        const char* name;
        CoreValue message;
        std::string error;
    };
    // The first two replies have a valid [0, value] frame, but decodeEventToUI refuses the value:
    // variant 3 does not exist, and variant 1 needs an integer display. Their error is the bare
    // word. The other two errors carry the function name in front, and the last one fails in the
    // frame itself, because 4 is no known reply number.
    const Case cases[] = {
        {"unknown variant",
         CoreValue::list({CoreValue::int32(0), CoreValue::list({CoreValue::int32(3), CoreValue::int32(0)})}),
         "unreachable"},
        {"fields of the wrong kinds",
         CoreValue::list({CoreValue::int32(0), CoreValue::list({CoreValue::int32(1), CoreValue::text("0")})}),
         "unreachable"},
        {"item that is no list", CoreValue::list({CoreValue::int32(0), CoreValue::int32(1)}),
         "wire_session_start: expected a list that begins with the variant number, got a 32-bit integer"},
        {"unexpected message", CoreValue::list({CoreValue::int32(4)}),
         "wire_session_start: expected [0, value], [1, code, message, details] or [2], got 4 in a list of 1 items"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        auto subscription = start(seen);
        // The port accepts a malformed message like any other; only the listener learns that it
        // was bad.
        ASSERT_TRUE(standin_core::postMessage(subscription.port(), c.message));
        standin_core::postRgba(subscription.port(), 1);
        executor->runPending();
        EXPECT_TRUE(seen.items.empty());
        ASSERT_EQ(seen.errors.size(), 1u);
        EXPECT_EQ(seen.errors[0], (BridgeError{"BRIDGE", c.error, {}}));
        EXPECT_FALSE(ports::isOpen(subscription.port()));
    }
}

TEST_F(BridgeStream, GlobalStreamCarriesTexts)
{
    std::vector<std::string> texts;
    // Only the item handler is given here, as the error and end handlers can be left out.
    auto subscription = api->startGlobalEventStream(appType(AppKind::RemoteDesktop, 3)).listen([&](std::string t) {
        texts.push_back(std::move(t));
    });
    ASSERT_TRUE(standin_core::postText(subscription.port(), R"({"name":"theme"})"));
    executor->runPending();
    EXPECT_EQ(texts, std::vector<std::string>{R"({"name":"theme"})"});
    const auto recorded = standin_core::calls();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].symbol, "wire_start_global_event_stream");
    EXPECT_EQ(recorded[0].arguments[0].bytes, "remote,3");
    EXPECT_EQ(recorded[0].port, subscription.port());
}

// With no native function to call, the error arrives during listen itself, so this test needs no
// runPending before its checks.
TEST_F(BridgeStream, MissingSymbolIsTheErrorWhenListened)
{
    hidden = {"wire_session_start"};
    Seen seen;
    auto subscription = start(seen);
    ASSERT_EQ(seen.errors.size(), 1u);
    EXPECT_EQ(seen.errors[0], (BridgeError{"BRIDGE", "wire_session_start: symbol not found in the process", {}}));
    EXPECT_FALSE(subscription.isActive());
    leftRecords = 2;
}

TEST_F(BridgeStream, DisplaysTravelInOrder)
{
    Seen seen;
    // The displays are deliberately unsorted, so that sorting them on the way would show. They are
    // argument 2, after the session id and the peer.
    auto subscription = listen(api->sessionStartWithDisplays(SessionId::randomV4(), "peer", {2, 0, 1}), seen);
    const auto recorded = standin_core::calls();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].arguments[2].type, "i32_list");
    EXPECT_EQ(recorded[0].arguments[2].integers, (std::vector<std::int32_t>{2, 0, 1}));
}

} // namespace
} // namespace bridge
