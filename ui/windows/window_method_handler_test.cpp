/*
 * Checks with a fake host that a held handler answers calls, and that once its holder is gone both
 * the window and a copy taken earlier answer none.
 */
#include "window_method_handler.h"

#include <fake_host.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ui {
namespace {

struct HeldHandler : ::testing::Test
{
    // Declared first, because the host takes it by reference and the held handler is installed
    // through the host.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    testing::FakeHost host{*scheduler};
    std::vector<std::string> reached;
    std::optional<WindowMethodHandler> held{
        std::in_place, host.multi, 3, "Remote Page",
        [this](const std::string& method, const host::Json&, int, host::Reply reply) {
            reached.push_back(method);
            reply(host::Json(method + " answered"));
        }};

    // The answer the caller hears once the queue has run: the value, or "none".
    std::string call(const std::string& method)
    {
        std::optional<std::string> heard;
        host.multi.invoke(3, method, nullptr, 0, [&heard](host::Answer answer) {
            // An error and an answer without a value both read as "none".
            heard = answer && *answer ? answer->value().get<std::string>() : "none";
        });
        scheduler->runUntilIdle();
        // "unanswered" means no reply came at all, which sets it apart from "none".
        return heard.value_or("unanswered");
    }
};

TEST_F(HeldHandler, AnswersWhileHeldAndNoneOnceItsHolderGoesEvenThroughAKeptCopy)
{
    EXPECT_EQ(host.multi.windows[3].kind, "Remote Page");
    EXPECT_EQ(call("active_session"), "active_session answered");

    // What a facility may still run once the window's handler is taken away.
    const host::MethodHandler kept = host.multi.windows[3].handler;
    held.reset();
    EXPECT_FALSE(host.multi.windows[3].handler) << "taken away with its holder";
    EXPECT_EQ(call("get_remote_list"), "none");

    std::optional<host::Answer> fromCopy;
    // The copy is called directly, not through the queue, so its answer is there on return without
    // running the scheduler.
    kept("get_remote_list", nullptr, 0, [&fromCopy](host::Answer answer) { fromCopy = std::move(answer); });
    ASSERT_TRUE(fromCopy && *fromCopy);
    EXPECT_FALSE(fromCopy->value().has_value());
    EXPECT_EQ(reached, std::vector<std::string>{"active_session"}) << "nothing reached the handler after its holder";
}

} // namespace
} // namespace ui
