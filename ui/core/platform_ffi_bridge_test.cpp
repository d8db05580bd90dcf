/*
 * Checks the UI binding against the exported functions that standin_core answers, so calls pass
 * through the symbol lookup and the typed API. A test starts an instance, finds the port of its
 * event stream in the recorded calls, then posts texts to that port or sets frames under a session
 * id. Posted texts take effect after standin_core::drain() and a run of the scheduler, in that
 * order. The standin_core state is shared between tests, so both fixtures reset it before and
 * after a test and expect an empty fault list.
 */
#include "platform_ffi.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

// The port the core's global stream was opened on with this argument, or 0.
std::int64_t streamPortFor(const std::string& argument)
{
    // Takes the first recorded call that matches, so the log must not hold calls of an earlier
    // test. Callers assert that the result is not 0 before they post to it.
    for (const auto& call : standin_core::calls()) {
        if (call.symbol == "wire_start_global_event_stream" && !call.arguments.empty() &&
            call.arguments[0].bytes == argument && call.port) {
            return *call.port;
        }
    }
    return 0;
}

class PlatformFfiBridge : public ::testing::Test
{
protected:
    void SetUp() override { standin_core::reset(); }
    void TearDown() override
    {
        // The instance goes first, so that faults raised while it shuts down are still in the
        // report that reset returns.
        f.reset();
        const auto report = standin_core::reset();
        EXPECT_TRUE(report.faults.empty());
    }

    std::unique_ptr<testing::InstanceFixture> f = std::make_unique<testing::InstanceFixture>();
};

TEST_F(PlatformFfiBridge, GlobalStreamByWindowKindThroughTheCore)
{
    // Set before init, which forms the stream argument: "remote" with window 3 opens the stream as
    // "remote,3".
    f->instance->windowId = 3;
    f->init("remote");
    auto& ffi = platformFFI(*f->instance);
    ASSERT_NE(ffi.core(), nullptr);
    std::vector<std::string> seen;
    ffi.registerEventHandler("language", "language", [&](const PlatformFFI::Event& e) -> Task<void> {
        seen.push_back(e.dump());
        co_return;
    });
    const auto port = streamPortFor("remote,3");
    ASSERT_NE(port, 0);
    EXPECT_TRUE(standin_core::postText(port, R"({"name":"language"})"));
    testing::LogCapture logs;
    // The port accepts the text although it is not JSON. The parse fails later on the instance's
    // side and shows up as one log line.
    EXPECT_TRUE(standin_core::postText(port, "not json"));
    standin_core::drain();
    f->scheduler->runUntilIdle();
    EXPECT_EQ(seen, std::vector<std::string>{R"({"name":"language"})"});
    EXPECT_EQ(logs.countPrefix("json.decode fail(): "), 1u);
}

TEST_F(PlatformFfiBridge, FramesThroughTheCore)
{
    f->init("main");
    auto& ffi = platformFFI(*f->instance);
    const std::string session = "00112233-4455-6677-8899-aabbccddeeff";
    standin_core::setFrame(session, 0, std::vector<std::uint8_t>(32, 7));
    EXPECT_EQ(ffi.getRgbaSize(session, 0), 32u);
    ffi.nextRgba(session, 0);
    EXPECT_EQ(standin_core::frameCounts(session, 0).nexts, 1);
    // A text that is no session id makes the size call fail, and the binding answers that with 0.
    EXPECT_EQ(ffi.getRgbaSize("not a uuid", 0), 0u);
}

TEST_F(PlatformFfiBridge, ADestroyedInstanceClosesItsStream)
{
    f->init("cm");
    const auto port = streamPortFor("cm");
    ASSERT_NE(port, 0);
    // After the instance is gone its port refuses the post, so a late event cannot reach freed
    // handlers.
    f->instance.reset();
    EXPECT_FALSE(standin_core::postText(port, R"({"name":"late"})"));
}

} // namespace
} // namespace ui

namespace ui {
namespace {

// Every call goes to the core's exported functions.
class PlatformFfiTypedApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes before the fixture is built, so the recorded calls are those of this
        // test's instance.
        standin_core::reset();
        f = std::make_unique<testing::InstanceFixture>();
    }
    void TearDown() override
    {
        f.reset();
        const auto report = standin_core::reset();
        EXPECT_TRUE(report.faults.empty());
    }
    bool called(const std::string& symbol)
    {
        for (const auto& call : standin_core::calls()) {
            if (call.symbol == symbol) {
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<testing::InstanceFixture> f;
};

TEST_F(PlatformFfiTypedApi, InitAndHelpersReachTheCoresFunctions)
{
    standin_core::setAnswer("wire_translate", standin_core::Answer::value(standin_core::CoreValue::text("Start")));
    f->instance->desktopType = DesktopType::cm;
    bool done = false;
    // The lambda captures nothing and takes references as parameters. They live in the coroutine's
    // frame, while captures would be lost with the temporary lambda at the first suspension.
    f->instance->spawn([](UiInstance& i, bool& out) -> Task<void> {
        co_await platformFFI(i).init("cm");
        out = true;
    }(*f->instance, done));
    // Replies come from the core's own thread: let it post, then run what arrived.
    for (int round = 0; round < 100 && !done; ++round) {
        standin_core::drain();
        f->scheduler->runUntilIdle();
    }
    ASSERT_TRUE(done);
    auto& ffi = platformFFI(*f->instance);
    ASSERT_NE(ffi.core(), nullptr);
    for (const char* symbol :
         {"wire_cm_init", "wire_main_device_id", "wire_main_device_name", "wire_main_set_home_dir", "wire_main_init"}) {
        EXPECT_TRUE(called(symbol)) << symbol;
    }
    EXPECT_EQ(ffi.translate("Home", "en_US"), "Start");
    standin_core::setAnswer("wire_translate", standin_core::Answer::failure("no table"));
    // The same call answered "Start" a moment ago, so the fallback to the name comes from the
    // failure and not from a kept translation.
    EXPECT_EQ(ffi.translate("Home", "en_US"), "Home") << "a failed translation answers the text";

    const std::string session = "00112233-4455-6677-8899-aabbccddeeff";
    standin_core::setFrame(session, 2, std::vector<std::uint8_t>(8, 9));
    auto view = ffi.getRgba(session, 2, 8);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->data(), standin_core::frameAddress(session, 2)) << "zero-copy through session_get_rgba";
}

} // namespace
} // namespace ui
