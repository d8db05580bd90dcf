/*
 * Checks the UI binding's start-up, event dispatch, frame access and translation on an
 * InstanceFixture whose core calls can be scripted to fail or never answer. Symbols can be hidden
 * as well, which breaks the lookup and not a call. Event tests post JSON text to the "main" stream
 * and run the scheduler until idle, then compare the labels or event dumps that handlers pushed to
 * a shared list. The order in that list shows the order of dispatch. Errors are checked by
 * counting log lines with fixed prefixes.
 */
#include "platform_ffi.h"

#include <app_harness.h>
#include <log_capture.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ui {
namespace {

using testing::InstanceFixture;
using testing::LogCapture;

TEST(PlatformFfiInit, AFailingStepSkipsTheRestAndInitCompletes)
{
    // In the order init calls them; the loop below relies on that to turn `reached` into an
    // expected count for each step.
    const std::vector<std::string> steps = {"mainDeviceId", "mainDeviceName", "mainSetHomeDir", "mainInit"};
    struct Case
    {
        const char* name;
        // Null when no call is scripted to fail.
        const char* failing;
        // A symbol the binding does not find, instead of a failing call.
        const char* hidden;
        // Calls of `steps` made before the failure stopped the block.
        std::size_t reached;
        // Whether core() is set after init. A step that fails after the binding leaves the core
        // bound.
        bool bound;
    };
    // The failing call itself counts as reached: with "device name" the calls are mainDeviceId and
    // mainDeviceName, so reached is 2 and the other two steps stay at 0. "nothing fails" and "core
    // init" both reach 4 and differ in the "initialize failed: " line.
    const Case cases[] = {
        {"nothing fails", nullptr, nullptr, 4, true},
        {"frame lookup", nullptr, "session_get_rgba", 0, false},
        {"binding the core", nullptr, "store_post_message_fn", 0, false},
        {"device id", "mainDeviceId", nullptr, 1, true},
        {"device name", "mainDeviceName", nullptr, 2, true},
        {"home dir", "mainSetHomeDir", nullptr, 3, true},
        {"core init", "mainInit", nullptr, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceFixture f;
        LogCapture logs;
        if (c.failing) {
            f.core.fail(c.failing, "scripted failure");
        }
        // Symbols are hidden before the first platformFFI call below, since the binding is made on
        // first use.
        if (c.hidden) {
            f.hideSymbols({c.hidden});
        }
        bool completed = false;
        // State is passed as parameters because a coroutine lambda's captures die with the
        // temporary closure, while its parameters are kept in the coroutine's frame.
        f.instance->spawn([](UiInstance& i, bool& done) -> Task<void> {
            co_await platformFFI(i).init("main");
            done = true;
        }(*f.instance, completed));
        f.scheduler->runUntilIdle();
        EXPECT_TRUE(completed);
        EXPECT_EQ(platformFFI(*f.instance).core() != nullptr, c.bound);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // A step is called once when its index is below `reached`, and not at all otherwise.
            EXPECT_EQ(f.core.callCount(steps[i]), i < c.reached ? 1u : 0u) << steps[i];
        }
        EXPECT_EQ(logs.countPrefix("initialize failed: "), c.failing || c.hidden ? 1u : 0u);
        EXPECT_EQ(logs.count("initializing FFI main"), 1u);
        EXPECT_EQ(platformFFI(*f.instance).version().empty(), false) << "the version is read after the block";
    }
}

TEST(PlatformFfiInit, NeverAnsweredCallKeepsInitWaiting)
{
    InstanceFixture f;
    // No answer is not a failure: init has no result to act on, so it neither skips to its end nor
    // goes on to the next step.
    f.core.never("mainDeviceName");
    bool completed = false;
    f.instance->spawn([](UiInstance& i, bool& done) -> Task<void> {
        co_await platformFFI(i).init("main");
        done = true;
    }(*f.instance, completed));
    f.scheduler->runUntilIdle();
    EXPECT_FALSE(completed);
    EXPECT_EQ(f.core.callCount("mainSetHomeDir"), 0u);
}

TEST(PlatformFfiInit, ConnectionManagerWaitsForCmInitAndMainStartsTheUrlServer)
{
    InstanceFixture cm;
    // The desktop type is set before init, as the choice between the two start-up paths is made
    // while init runs.
    cm.instance->desktopType = DesktopType::cm;
    cm.init("cm");
    EXPECT_EQ(cm.core.callCount("cmInit"), 1u);
    EXPECT_EQ(cm.core.callCount("mainStartIpcUrlServer"), 0u);

    InstanceFixture main;
    main.init("main");
    EXPECT_EQ(main.core.callCount("cmInit"), 0u);
    EXPECT_EQ(main.core.callCount("mainStartIpcUrlServer"), 1u);
}

TEST(PlatformFfiStream, ArgumentByWindowKind)
{
    struct Case
    {
        const char* name;
        const char* appType;
        std::optional<int> windowId;
        const char* want;
    };
    // The window id is added for the "remote" type. A file transfer window has id 2 here and still
    // opens its stream as plain "file transfer".
    const Case cases[] = {
        {"remote desktop window 3", "remote", 3, "remote,3"},
        {"file transfer keeps its type", "file transfer", 2, "file transfer"},
        {"main", "main", std::nullopt, "main"},
        {"connection manager", "cm", std::nullopt, "cm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceFixture f;
        f.instance->windowId = c.windowId;
        f.init(c.appType);
        EXPECT_EQ(f.core.streamArguments(), std::vector<std::string>{c.want});
    }
}

// Starts a "main" instance for each test and collects in `seen` what the handlers report, in the
// order they ran.
class PlatformFfiEvents : public ::testing::Test
{
protected:
    void SetUp() override { f.init("main"); }

    PlatformFFI& ffi() { return platformFFI(*f.instance); }
    PlatformFFI::Handler recorder(std::string label)
    {
        // The label is read through the closure, not from the coroutine's frame. That holds
        // because the running dispatch keeps the handler list, and so the closure, alive.
        return [this, label](const PlatformFFI::Event&) -> Task<void> {
            seen.push_back(label);
            co_return;
        };
    }
    void post(const std::string& text)
    {
        // A failed ASSERT here leaves this helper and not the test that called it, so the test's
        // own expectations still run.
        ASSERT_EQ(f.core.postText("main", text), 1);
        f.scheduler->runUntilIdle();
    }

    InstanceFixture f;
    std::vector<std::string> seen;
};

TEST_F(PlatformFfiEvents, ReplaceKeepsPosition)
{
    EXPECT_TRUE(ffi().registerEventHandler("theme", "a", recorder("a1")));
    EXPECT_TRUE(ffi().registerEventHandler("theme", "b", recorder("b")));
    // A tag that is taken under the same name makes the registration return false and leaves the
    // first handler in place, as the next event shows with "a1".
    EXPECT_FALSE(ffi().registerEventHandler("theme", "a", recorder("a2"))) << "taken without replace";
    post(R"({"name":"theme"})");
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b"}));
    seen.clear();
    // With replace set, the new handler takes over the old one's place: "a3" runs before "b",
    // where removing and adding again would give "b", "a3".
    EXPECT_TRUE(ffi().registerEventHandler("theme", "a", recorder("a3"), true));
    post(R"({"name":"theme"})");
    EXPECT_EQ(seen, (std::vector<std::string>{"a3", "b"}));
}

TEST_F(PlatformFfiEvents, FallbackOnlyForUnhandledEvents)
{
    auto fallback = std::make_shared<PlatformFFI::Handler>(recorder("fallback"));
    ffi().setEventCallback(fallback);
    ffi().registerEventHandler("idle", "quiet", [](const PlatformFFI::Event&) -> Task<void> { co_return; });
    ffi().registerEventHandler("gone", "t", recorder("gone"));
    // Removing the last handler of a name must leave it as if it had never been registered, so its
    // events go to the fallback again.
    ffi().unregisterEventHandler("gone", "t");

    post(R"({"name":"idle"})");
    EXPECT_TRUE(seen.empty()) << "a handled event never reaches the fallback, even when its handler does nothing";
    post(R"({"name":"gone"})");
    post(R"({"name":"unknown"})");
    // An event without a name is not an error: it has no handlers and goes to the fallback.
    post(R"({"nothing":"here"})");
    EXPECT_EQ(seen, (std::vector<std::string>{"fallback", "fallback", "fallback"}));
}

TEST_F(PlatformFfiEvents, AGoneFallbackDropsEvents)
{
    LogCapture logs;
    auto fallback = std::make_shared<PlatformFFI::Handler>(recorder("fallback"));
    ffi().setEventCallback(fallback);
    // The binding holds the callback weakly, so dropping the last owner here is enough to end it.
    // The event that follows is dropped without an error line.
    fallback.reset();
    post(R"({"name":"orphan"})");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(logs.countPrefix("json.decode fail(): "), 0u);
}

TEST_F(PlatformFfiEvents, AThrowingHandlerStopsTheRest)
{
    LogCapture logs;
    ffi().registerEventHandler("e", "first", [](const PlatformFFI::Event&) -> Task<void> {
        throw std::runtime_error("handler broke");
        // Not reached, but it makes the lambda a coroutine, so the exception is raised inside the
        // Task instead of by a plain call.
        co_return;
    });
    ffi().registerEventHandler("e", "second", recorder("second"));
    post(R"({"name":"e"})");
    // The exception ends the dispatch of this event, so the handler registered after the throwing
    // one does not run.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(logs.count("json.decode fail(): handler broke"), 1u);
}

TEST_F(PlatformFfiEvents, BadEventsAreLoggedAndTheStreamGoesOn)
{
    LogCapture logs;
    auto fallback = std::make_shared<PlatformFFI::Handler>(recorder("fallback"));
    ffi().setEventCallback(fallback);
    // Reading a number as a string makes the JSON library throw a type error, which takes the same
    // path as an exception from the handler's own code.
    ffi().registerEventHandler("typed", "t", [](const PlatformFFI::Event& e) -> Task<void> {
        (void)e.at("value").get<std::string>();
        co_return;
    });
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"not JSON", "{nope"},
        {"not an object", "[1,2]"},
        {"name not text", R"({"name":7})"},
        {"handler's JSON type error", R"({"name":"typed","value":3})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the expected count stays 1 instead of growing with the cases.
        logs.clear();
        post(c.text);
        EXPECT_EQ(logs.countPrefix("json.decode fail(): "), 1u);
    }
    // None of the bad events fell through to the fallback, not even the one whose name is a
    // number.
    EXPECT_TRUE(seen.empty());
    post(R"({"name":"after"})");
    EXPECT_EQ(seen, std::vector<std::string>{"fallback"});
}

TEST_F(PlatformFfiEvents, WaitingHandlerDoesNotHoldBackLaterEvents)
{
    ffi().registerEventHandler("slow", "t", [this](const PlatformFFI::Event&) -> Task<void> {
        co_await f.instance->delay(100);
        seen.push_back("slow done");
    });
    ffi().registerEventHandler("fast", "t", recorder("fast"));
    // Posted directly because post() runs the scheduler until idle, which would finish the slow
    // handler's delay before the fast event arrives.
    f.core.postText("main", R"({"name":"slow"})");
    f.core.postText("main", R"({"name":"fast"})");
    f.scheduler->runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"fast", "slow done"}));
}

// Event trees are reused from one event to the next: none may show another event's members, and a
// waiting handler's event stays as it was while later events are handled.
TEST_F(PlatformFfiEvents, EachHandlerSeesExactlyItsEvent)
{
    // Reads the event after its delay, when the later events have been handled. Its tree must not
    // have been refilled in the meantime.
    ffi().registerEventHandler("slow", "t", [this](const PlatformFFI::Event& e) -> Task<void> {
        co_await f.instance->delay(100);
        seen.push_back(e.dump());
    });
    ffi().registerEventHandler("e", "t", [this](const PlatformFFI::Event& e) -> Task<void> {
        seen.push_back(e.dump());
        co_return;
    });
    // A long text between short events: the event after it must show nothing of "big".
    const std::string large(5000, 'x');
    // The order matters, as each text could inherit from the one before. The bare {"name":"e"}
    // follows one with "dark" and "n" and must show neither, the fourth puts "name" second to
    // check the member order, and the last repeats a key and must end as a fresh parse gives it.
    const std::vector<std::string> texts = {
        R"({"name":"slow","a":"kept while others run"})",
        R"({"name":"e","dark":"dark","n":1})",
        R"({"name":"e"})",
        R"({"b":true,"name":"e","dark":"light"})",
        R"({"name":"e","big":")" + large + R"("})",
        R"({"name":"e","nested":{"x":[1]}})",
        R"({"name":"e","n":2,"n":"again"})",
    };
    for (const auto& text : texts) {
        ASSERT_EQ(f.core.postText("main", text), 1);
    }
    f.scheduler->runUntilIdle();
    std::vector<std::string> want;
    // Starts at 1 because text 0 belongs to the slow handler, whose dump arrives after the others
    // and is added last.
    for (std::size_t i = 1; i < texts.size(); ++i) {
        want.push_back(PlatformFFI::Event::parse(texts[i]).dump());
    }
    want.push_back(PlatformFFI::Event::parse(texts[0]).dump());
    EXPECT_EQ(seen, want);
}

TEST_F(PlatformFfiEvents, HandlersChangedDuringDispatchApplyFromTheNextEvent)
{
    ffi().registerEventHandler("e", "first", [this](const PlatformFFI::Event&) -> Task<void> {
        seen.push_back("first");
        // Drops itself while it runs: the dispatch under way keeps the list it started with.
        ffi().unregisterEventHandler("e", "first");
        // Removed before its turn, yet it still runs for this event, because the list in use is
        // replaced and not changed.
        ffi().unregisterEventHandler("e", "second");
        ffi().registerEventHandler("e", "third", recorder("third"));
        co_await f.instance->delay(10);
        seen.push_back("first done");
    });
    ffi().registerEventHandler("e", "second", recorder("second"));
    post(R"({"name":"e"})");
    // "first done" comes before "second": handlers of one event are awaited one after another,
    // even across a delay. "third" is absent because it is not in the list this dispatch started
    // with.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first done", "second"}));
    seen.clear();
    post(R"({"name":"e"})");
    EXPECT_EQ(seen, std::vector<std::string>{"third"});
}

TEST(PlatformFfiFrames, ZeroCopyAndNull)
{
    InstanceFixture f;
    f.init("main");
    auto& ffi = platformFFI(*f.instance);
    const std::string session = "00112233-4455-6677-8899-aabbccddeeff";
    EXPECT_FALSE(ffi.getRgba(session, 0, 16).has_value()) << "the core holds no frame";

    // Display 1 is a separate frame from display 0 of the same session, which was empty above.
    standin_core::setFrame(session, 1, std::vector<std::uint8_t>(16, 0xab));
    EXPECT_EQ(ffi.getRgbaSize(session, 1), 16u);
    auto view = ffi.getRgba(session, 1, 16);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->size(), 16u);
    EXPECT_EQ((*view)[15], 0xab);
    // Equal addresses prove that no copy was made. The view is read before nextRgba, which ends
    // its validity.
    EXPECT_EQ(view->data(), standin_core::frameAddress(session, 1)) << "the view is the core's own memory";
    ffi.nextRgba(session, 1);
    EXPECT_EQ(standin_core::frameCounts(session, 1).nexts, 1);
}

TEST(PlatformFfiFrames, WithoutAccessorAnswersNone)
{
    InstanceFixture f;
    f.hideSymbols({"session_get_rgba"});
    f.init("main");
    // The frame exists under the id that is asked for, so the empty answer comes from the missing
    // accessor alone.
    standin_core::setFrame("s", 0, std::vector<std::uint8_t>(4, 1));
    EXPECT_FALSE(platformFFI(*f.instance).getRgba("s", 0, 4).has_value());
}

TEST(PlatformFfiTranslate, FailureAnswersTheText)
{
    InstanceFixture f;
    f.init("main");
    LogCapture logs;
    f.core.fail("translate", "no translation table");
    // A failed call gives back the name itself, so the caller still has a text to show, and the
    // failure is logged once.
    EXPECT_EQ(platformFFI(*f.instance).translate("Home", "de_DE"), "Home");
    EXPECT_EQ(logs.countPrefix("translate failed: "), 1u);
}

} // namespace
} // namespace ui
