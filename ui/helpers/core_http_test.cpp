#include "core_fixture.h"
#include "core_http.h"
#include "ui_log.h"

namespace helpers {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;
using standin_core::ReplyMode;

constexpr const char* kStatus = "wire_main_get_http_status";
constexpr const char* kRequest = "wire_main_http_request";
// The body is itself JSON held as text: its escaped quotes decode once, so the response's body is
// {"ok":true} and is not parsed further.
const std::string kFinal = R"({"status_code":200,"headers":{"a":"b"},"body":"{\"ok\":true}"})";

class HttpThroughCore : public bridge::testing::CoreFixture
{
protected:
    // Lets the core answer and the executor run until both are quiet.
    void pump()
    {
        // Tasks the executor runs may call the core again, and the core's replies may schedule
        // more tasks, so the two alternate until a pass runs no task.
        do {
            standin_core::drain();
        } while (executor->runPending() > 0);
    }

    // Moves time in steps of at most 10 ms and pumps before each, so a timer set by one step's
    // work is in place before time moves on. One large advance would not let polls chain. For 25
    // ms the steps are 10, 10 and 5.
    void runFor(std::chrono::milliseconds duration)
    {
        for (auto left = duration; left.count() > 0; left -= std::chrono::milliseconds(10)) {
            pump();
            executor->advance(std::min(left, std::chrono::milliseconds(10)));
        }
        // Work that falls due on the last step still has to run before the caller looks.
        pump();
    }

    // Returns copies in call order, so a result taken earlier does not change when later calls are
    // recorded.
    std::vector<standin_core::RecordedCall> callsOf(const char* symbol)
    {
        std::vector<standin_core::RecordedCall> out;
        for (auto& call : standin_core::calls()) {
            if (call.symbol == symbol) {
                out.push_back(call);
            }
        }
        return out;
    }

    bridge::Pending<HttpResponse> send(std::string url = "https://api.example/api/login",
                                       HttpMethod method = HttpMethod::get)
    {
        return sendThroughCore(*api, std::move(url), method, std::nullopt, std::nullopt);
    }
};

TEST_F(HttpThroughCore, PollsEvery100MsUntilTheFinalAnswer)
{
    // The first poll goes out at once, so the three blank answers are used at 0, 100 and 200 ms
    // and the final one at 300 ms. That is why the response is still open after 290 ms and settled
    // 10 ms later.
    for (int i = 0; i < 3; ++i) {
        standin_core::queueAnswer(kStatus, Answer::value(CoreValue::text(" ")));
    }
    standin_core::queueAnswer(kStatus, Answer::value(CoreValue::text(kFinal)));
    auto response = send();
    runFor(std::chrono::milliseconds(290));
    EXPECT_FALSE(response.isSettled());
    runFor(std::chrono::milliseconds(10));
    ASSERT_TRUE(response.isSettled());
    ASSERT_TRUE(*response.peek()) << response.peek()->error().message;
    EXPECT_EQ(response.peek()->value(), (HttpResponse{200, {{"a", "b"}}, "{\"ok\":true}"}));
    EXPECT_EQ(callsOf(kStatus).size(), 4u);
}

TEST_F(HttpThroughCore, NoneFailsAtOnce)
{
    standin_core::queueAnswer(kStatus, Answer::value(CoreValue::null()));
    auto response = send();
    pump();
    ASSERT_TRUE(response.isSettled());
    EXPECT_EQ(response.peek()->error().message, "The HTTP request failed");
    // One second spans ten poll intervals, enough for a leftover timer to show itself.
    runFor(std::chrono::seconds(1));
    EXPECT_EQ(callsOf(kStatus).size(), 1u) << "no further call";
}

TEST_F(HttpThroughCore, UndecodableAnswers)
{
    // Each text breaks one rule: not JSON, missing or mistyped status_code, a header that is not
    // text, headers as an array, a null body, a fractional status, or a top level that is no
    // object.
    const std::string texts[] = {
        "not json",
        R"({"headers":{},"body":""})",
        R"({"status_code":"200","headers":{},"body":""})",
        R"({"status_code":200,"headers":{"a":1},"body":""})",
        R"({"status_code":200,"headers":[],"body":""})",
        R"({"status_code":200,"headers":{},"body":null})",
        R"({"status_code":2.5,"headers":{},"body":""})",
        "[1,2]",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        standin_core::queueAnswer(kStatus, Answer::value(CoreValue::text(text)));
        // The text's index in the array gives each request its own URL.
        auto response = send("https://api.example/" + std::to_string(&text - texts));
        pump();
        ASSERT_TRUE(response.isSettled());
        EXPECT_EQ(response.peek()->error().message, "Failed to parse response.\n" + text);
    }
}

TEST_F(HttpThroughCore, UndecodableAnswerShowsNoSecret)
{
    const std::string text =
        R"({"headers":{"Authorization":"Bearer eyJhbGciOi.J9.c2ln"},"body":"","access_token":"t0k"})";
    const std::string shown = R"({"headers":{"Authorization":"Bearer ***"},"body":"","access_token":"***"})";
    std::vector<std::string> lines;
    // The sink keeps a reference to lines and comes off before the first ASSERT, because a failed
    // ASSERT returns from the test and would leave the sink pointing at a destroyed vector.
    const int sink = ui::log::addSink(
        [&](ui::log::Level, std::string_view, std::string_view message) { lines.emplace_back(message); });
    standin_core::queueAnswer(kStatus, Answer::value(CoreValue::text(text)));
    auto response = send();
    pump();
    ui::log::removeSink(sink);
    ASSERT_TRUE(response.isSettled());
    EXPECT_EQ(response.peek()->error().message, "Failed to parse response.\n" + shown);
    // The log and the returned error carry the same masked text; only the log adds the reason.
    EXPECT_EQ(lines, (std::vector<std::string>{"Failed to parse response\n" + shown +
                                               "\nError:\nstatus_code is missing or not an integer"}));
}

TEST_F(HttpThroughCore, RequestTravelsAsTheCoreExpects)
{
    standin_core::setAnswer(kStatus, Answer::value(CoreValue::text(kFinal)));
    auto plain = send("https://api.example/api/ab", HttpMethod::post);
    auto withBody = sendThroughCore(*api, "https://api.example/api/peers", HttpMethod::delete_,
                                    std::map<std::string, std::string>{{"Authorization", "Bearer t"}}, "[1]");
    pump();
    const auto requests = callsOf(kRequest);
    ASSERT_EQ(requests.size(), 2u);
    // The core takes URL, method, body, headers, while sendThroughCore takes headers before body,
    // so index 2 is the body and 3 the headers.
    const auto& first = requests[0].arguments;
    EXPECT_EQ(first[0].bytes, "https://api.example/api/ab");
    EXPECT_EQ(first[1].bytes, "post");
    EXPECT_TRUE(first[2].isNull) << "an absent body is a null pointer";
    EXPECT_EQ(first[3].bytes, R"({"Content-Type":"application/json"})");
    const auto& second = requests[1].arguments;
    EXPECT_EQ(second[1].bytes, "delete");
    EXPECT_EQ(second[2].bytes, "[1]");
    EXPECT_EQ(second[3].bytes, R"({"Authorization":"Bearer t"})") << "a caller's headers replace the default";
    EXPECT_TRUE(plain.isSettled());
    EXPECT_TRUE(withBody.isSettled());
}

TEST_F(HttpThroughCore, OneUrlTakesTurnsAndTwoUrlsRunAtOnce)
{
    // Polls stay unanswered in this mode until the test posts to their port, which holds both
    // first turns open.
    standin_core::setReplyMode(kStatus, ReplyMode::Manual);
    auto a = send("https://api.example/x");
    auto b = send("https://api.example/x");
    auto c = send("https://api.example/y");
    pump();
    auto requests = callsOf(kRequest);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].arguments[0].bytes, "https://api.example/x");
    EXPECT_EQ(requests[1].arguments[0].bytes, "https://api.example/y") << "another URL does not wait";
    const auto polls = callsOf(kStatus);
    ASSERT_EQ(polls.size(), 2u);
    // The first poll belongs to the first request for x, so this answer settles a and frees the
    // URL for b, while c still waits for its own.
    ASSERT_TRUE(standin_core::postValue(*polls[0].port, CoreValue::text(kFinal)));
    pump();
    EXPECT_TRUE(a.isSettled());
    EXPECT_FALSE(b.isSettled());
    requests = callsOf(kRequest);
    ASSERT_EQ(requests.size(), 3u) << "the second request for x starts after the first one's answer";
    EXPECT_EQ(requests[2].arguments[0].bytes, "https://api.example/x");
    EXPECT_FALSE(c.isSettled());
}

TEST_F(HttpThroughCore, ATurnEndsAfterThirtySeconds)
{
    // A standing answer serves each poll, so only the time limit can end the turn.
    standin_core::setAnswer(kStatus, Answer::value(CoreValue::text(" ")));
    auto first = send("https://api.example/slow");
    auto next = send("https://api.example/slow");
    runFor(std::chrono::milliseconds(29990));
    EXPECT_FALSE(first.isSettled());
    EXPECT_EQ(callsOf(kRequest).size(), 1u);
    runFor(std::chrono::milliseconds(10));
    ASSERT_TRUE(first.isSettled());
    EXPECT_EQ(first.peek()->error().message, "The HTTP request failed");
    EXPECT_EQ(callsOf(kRequest).size(), 2u) << "the next request for the URL starts";
    // Its thirty seconds count from its own hand-over, which has only just happened, not from when
    // it began waiting.
    EXPECT_FALSE(next.isSettled());
}

TEST_F(HttpThroughCore, ATurnOfAFailedHandOverPassesOn)
{
    // Queued once, the failure meets only the first request; the second is handed over normally.
    // The core's own error code reaches the caller instead of the general failure message.
    standin_core::queueAnswer(kRequest, Answer::failure("no network", "E_NET"));
    standin_core::setAnswer(kStatus, Answer::value(CoreValue::text(kFinal)));
    auto failed = send("https://api.example/z");
    auto next = send("https://api.example/z");
    pump();
    ASSERT_TRUE(failed.isSettled());
    EXPECT_EQ(failed.peek()->error().code, "E_NET");
    ASSERT_TRUE(next.isSettled());
    EXPECT_TRUE(*next.peek());
}

} // namespace
} // namespace helpers
