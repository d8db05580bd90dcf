/*
 * Checks synchronous calls, whose answer is a list of a payload and an ok flag that the bridge
 * decodes and then gives back to the core to free. Each test prepares an answer in standin_core,
 * makes the call, and looks at the value or error as well as the count of freed answers. A refusal
 * by the core gives EXECUTE_SYNC, while a call that cannot be made, decoded or freed gives
 * EXECUTE_SYNC_ABORT. No executor run is needed, since the result is returned directly.
 */
#include "core_fixture.h"

namespace bridge {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;
using testing::CoreFixture;

class BridgeSync : public CoreFixture
{
protected:
    Result<std::size_t, BridgeError> size() { return api->sessionGetRgbaSize(SessionId::randomV4(), 0); }
};

TEST_F(BridgeSync, Answers)
{
    struct Case
    {
        const char* name;
        Answer answer;
        // Empty when the call must fail; only then is error compared.
        std::optional<std::size_t> value;
        BridgeError error;
    };
    const Case cases[] = {
        {"ok true gives the value", Answer::value(CoreValue::int64(7)), 7, {}},
        {"a 32-bit integer serves too", Answer::value(CoreValue::int32(9)), 9, {}},
        {"ok false gives EXECUTE_SYNC with the text",
         Answer::failure("no such session"),
         std::nullopt,
         {"EXECUTE_SYNC", "no such session", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin_core::queueAnswer("wire_session_get_rgba_size", c.answer);
        // The counter keeps growing over the loop, so each case compares it with its value just
        // before the call. The answer must be freed on failure as well as on success.
        const auto freedBefore = standin_core::freedAnswers();
        auto result = size();
        EXPECT_EQ(standin_core::freedAnswers(), freedBefore + 1) << "freed exactly once";
        ASSERT_EQ(result.has_value(), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(*result, *c.value);
        } else {
            EXPECT_EQ(result.error(), c.error);
        }
    }
    EXPECT_EQ(standin_core::liveAnswers(), 0u);
}

// A text answer is read straight from the core's tree: it must come out as the text decoder makes
// it of the copied value, bad bytes repaired, and what is no text must still fail.
TEST_F(BridgeSync, TextAnswersAsTheTextDecoderReadsThem)
{
    struct Case
    {
        const char* name;
        CoreValue payload;
        // True for broken bytes too, because they are repaired and not refused. Only a payload
        // that is no text makes the call fail.
        bool sound;
    };
    // The broken cases differ in how many replacement characters come out. The lone byte in the
    // fourth case becomes one, the two bytes of the cut sequence become one together, and the
    // overlong form becomes two, since neither of its bytes can start a sequence.
    const Case cases[] = {
        {"plain", CoreValue::text("dark"), true},
        {"empty", CoreValue::text(""), true},
        {"multibyte", CoreValue::text("gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"), true},
        {"a lone continuation byte", CoreValue::text("a\x80z"), true},
        {"a cut sequence at the end", CoreValue::text("ab\xE2\x82"), true},
        {"an overlong form", CoreValue::text("\xC0\xAFx"), true},
        {"a null text", CoreValue::nullText(), false},
        {"a number", CoreValue::int32(4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin_core::queueAnswer("wire_main_get_option_sync",
                                  Answer::whole(CoreValue::list({c.payload, CoreValue::boolean(true)})));
        auto result = api->mainGetOptionSync("theme");
        ASSERT_EQ(result.has_value(), c.sound);
        if (c.sound) {
            // The expected text comes from decodeText on a copied value, so the test fails if the
            // direct reading and the ordinary decoder ever drift apart.
            const auto expected = decodeText(Value::text(c.payload.bytes));
            ASSERT_TRUE(expected);
            EXPECT_EQ(*result, *expected);
        } else {
            EXPECT_EQ(result.error().code, "EXECUTE_SYNC_ABORT");
        }
    }
    EXPECT_EQ(standin_core::liveAnswers(), 0u);
}

TEST_F(BridgeSync, MalformedAnswersAbortAndAreFreed)
{
    struct Case
    {
        const char* name;
        CoreValue whole;
    };
    // Some cases break the frame, which must be a list of exactly two items with a bool second,
    // and others break only the payload. An integer 1 does not pass for true, a size of -1 is out
    // of range, and a refusal must bring its text.
    const Case cases[] = {
        {"second item not a bool", CoreValue::list({CoreValue::int64(3), CoreValue::int32(1)})},
        {"payload of the wrong type", CoreValue::list({CoreValue::text("3"), CoreValue::boolean(true)})},
        {"negative size", CoreValue::list({CoreValue::int64(-1), CoreValue::boolean(true)})},
        {"ok false without a text", CoreValue::list({CoreValue::int32(5), CoreValue::boolean(false)})},
        {"not a list", CoreValue::int64(3)},
        {"one item", CoreValue::list({CoreValue::int64(3)})},
        {"three items", CoreValue::list({CoreValue::int64(3), CoreValue::boolean(true), CoreValue::null()})},
        {"a null text payload", CoreValue::list({CoreValue::nullText(), CoreValue::boolean(false)})},
        {"a list with a null item", CoreValue::listWithNullItem()},
        {"a negative count", CoreValue::listWithCount(-2)},
        {"an unknown tag", CoreValue::unknownTag(11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standin_core::queueAnswer("wire_session_get_rgba_size", Answer::whole(c.whole));
        const auto freedBefore = standin_core::freedAnswers();
        auto result = size();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, "EXECUTE_SYNC_ABORT");
        // The message must name the native function, or a caller could not tell which call went
        // wrong.
        EXPECT_NE(result.error().message.find("wire_session_get_rgba_size"), std::string::npos);
        // An answer that fails to decode still belongs to the core and must go back to it, or it
        // would leak.
        EXPECT_EQ(standin_core::freedAnswers(), freedBefore + 1);
    }
}

// A call without a result ignores its payload, so even an unknown tag nested inside it does no
// harm. The ok flag still counts, and the answer is still freed.
TEST_F(BridgeSync, NothingTakesAnyPayload)
{
    standin_core::setAnswer("wire_session_next_rgba",
                            Answer::value(CoreValue::list({CoreValue::text("x"), CoreValue::unknownTag(99)})));
    EXPECT_TRUE(api->sessionNextRgba(SessionId::randomV4(), 1));
    EXPECT_EQ(standin_core::freedAnswers(), 1u);
}

// The lookup fails before the call is made, so there is neither a recorded call nor an answer to
// free.
TEST_F(BridgeSync, MissingSymbolAbortsWithNothingFreed)
{
    hidden = {"wire_session_get_rgba_size"};
    auto result = size();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "EXECUTE_SYNC_ABORT");
    EXPECT_EQ(result.error().message, "wire_session_get_rgba_size: symbol not found in the process");
    EXPECT_TRUE(standin_core::calls().empty());
    EXPECT_EQ(standin_core::freedAnswers(), 0u);
    leftRecords = 1;
}

// The value 5 is decoded, yet the caller gets an error, because the answer could not be given back
// to the core.
TEST_F(BridgeSync, MissingFreeFailsAfterDecoding)
{
    hidden = {"free_WireSyncReturn"};
    standin_core::setAnswer("wire_session_get_rgba_size", Answer::value(CoreValue::int64(5)));
    auto result = size();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "EXECUTE_SYNC_ABORT");
    EXPECT_EQ(result.error().message, "free_WireSyncReturn: symbol not found in the process");
    EXPECT_EQ(standin_core::calls().size(), 1u) << "the function ran and its answer was decoded";
    // The answer stays alive, as there was no function to free it with.
    leftAnswers = 1;
}

// Calls callSync directly with a slot, a descriptor and a decoder, to show that the same path
// serves other result types.
TEST_F(BridgeSync, OtherResultTypesThroughTheSameFrame)
{
    standin_core::setAnswer("wire_cm_can_elevate", Answer::value(CoreValue::boolean(true)));
    auto elevate = platform().callSync<bool>(slots().wire_cm_can_elevate, calls::cm_can_elevate, decodeBool);
    ASSERT_TRUE(elevate);
    EXPECT_TRUE(*elevate);

    // The bool decoder does not convert numbers, so a 1 is refused where true was accepted.
    standin_core::setAnswer("wire_cm_can_elevate", Answer::value(CoreValue::int32(1)));
    auto asInteger = platform().callSync<bool>(slots().wire_cm_can_elevate, calls::cm_can_elevate, decodeBool);
    ASSERT_FALSE(asInteger);
    EXPECT_EQ(asInteger.error().code, "EXECUTE_SYNC_ABORT");

    // Unanswered: the result type's empty value.
    auto option = platform().callSync<std::string>(slots().wire_main_get_option_sync, calls::main_get_option_sync,
                                                   decodeText, *convert().text("theme"));
    ASSERT_TRUE(option);
    EXPECT_EQ(*option, "");
    // One for each of the three calls, including the one whose payload was refused.
    EXPECT_EQ(standin_core::freedAnswers(), 3u);
}

} // namespace
} // namespace bridge
