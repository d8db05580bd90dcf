/*
 * Checks what the caller of a window call receives when the target's handler throws, refuses or
 * stays silent. A fake host plays the target as window 4, and a hand-driven scheduler runs the
 * waiting task until it is idle.
 */
#include "window_calls.h"

#include <fake_host.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace ui {
namespace {

TEST(WindowCalls, AFailingHandlerGivesTheCallerAFailedResult)
{
    auto scheduler = std::make_shared<ManualScheduler>();
    testing::FakeHost host(*scheduler);
    UiInstance main(host, scheduler);
    host.multi.windows[4].handler = [](const std::string& method, const host::Json&, int, host::Reply reply) {
        if (method == "throws") {
            throw std::runtime_error("no tab for 77");
        }
        if (method == "refuses") {
            reply(qel_common::make_error(qel_common::ErrorKind::PermissionDenied, "not now"));
        }
        // Any other method: the handler returns without a reply.
    };
    struct Case
    {
        const char* name;
        const char* method;
        // Empty when the call must succeed with null; otherwise the message the failure must
        // carry.
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"a handler that throws", "throws", "no tab for 77"},
        {"a handler that refuses", "refuses", "not now"},
        {"no reply stays null", "active_session", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bridge::Pending<nlohmann::ordered_json>::Outcome> outcome;
        // The lambda captures nothing: a coroutine frame keeps its parameters but not the closure,
        // which is a temporary here and gone before the task resumes.
        main.spawn([](UiInstance& i, const char* method, auto& out) -> Task<void> {
            out = co_await awaitReply(i.scheduler(), callWindow(i, 4, method, "77"));
        }(main, c.method, outcome));
        scheduler->runUntilIdle();
        ASSERT_TRUE(outcome.has_value()) << "the caller always hears an answer";
        // Holds in both directions: a case with an error text needs a failure, one without needs a
        // value.
        ASSERT_EQ(outcome->has_value(), !c.error);
        if (c.error) {
            EXPECT_EQ(outcome->error().code, kWindowCallFailed);
            EXPECT_EQ(outcome->error().message, *c.error);
        } else {
            EXPECT_TRUE(outcome->value().is_null());
        }
    }
}

} // namespace
} // namespace ui
