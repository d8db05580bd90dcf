// The answer readers of the address-book API and the share-rule labels.

#include "ab_answers.h"

#include <app_harness.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

// The empty braces leave the headers out; the readers under test look only at status and body.
helpers::HttpResponse answer(std::int64_t status, std::string body)
{
    return helpers::HttpResponse{status, {}, std::move(body)};
}

TEST(AbAnswerDecode, ActionAnswers)
{
    struct Case
    {
        const char* name;
        std::int64_t status;
        std::string body;
        std::string want;
    };
    // Only the first row is a success. The last one shows that an empty object is not an empty
    // body: with 200 and no "error" the text "{}" itself comes back as the error.
    const Case cases[] = {
        {"200 and empty is success", 200, "", ""},
        {"500 empty", 500, "", "HTTP 500"},
        {"400 without error", 400, R"({"a":1})", R"(HTTP 400, {"a":1})"},
        {"200 that is no JSON", 200, "oops", "oops"},
        {"the error wins", 500, R"({"error":"full"})", "full"},
        {"an empty error counts as none", 403, R"({"error":""})", R"(HTTP 403, {"error":""})"},
        {"200 with an empty object", 200, "{}", "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_jsonDecodeActionResp(answer(c.status, c.body)), c.want);
    }
}

TEST(AbAnswerDecode, BodiesAsObjectsAndLists)
{
    // Just over the 128 limit for showing a body, so the parser's message has to appear in its
    // place.
    const std::string long130(130, 'x');
    auto map = _jsonDecodeRespMap(long130, 502);
    ASSERT_FALSE(map);
    EXPECT_TRUE(map.error().starts_with("HTTP 502, [json.exception.parse_error")) << map.error();
    auto shortText = _jsonDecodeRespMap("oops", 200);
    ASSERT_FALSE(shortText);
    EXPECT_EQ(shortText.error(), "oops");
    auto list = _jsonDecodeRespMap("[1]", 401);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), "HTTP 401, [1]") << "a short body is shown itself";
    auto empty = _jsonDecodeRespList("", 200);
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().starts_with("[json.exception.parse_error")) << "an empty body shows the parse error";
    // Valid JSON of the wrong kind and 138 characters long: nothing fails to parse, so the reason
    // is the type mismatch, and status 200 adds no prefix.
    auto tooLongObject = _jsonDecodeRespList("{\"a\":\"" + long130 + "\"}", 200);
    ASSERT_FALSE(tooLongObject);
    EXPECT_EQ(tooLongObject.error(), "expected a JSON list, got object");
    EXPECT_TRUE(_jsonDecodeRespMap(R"({"a":1})", 500)) << "the status is the caller's to read";
    EXPECT_TRUE(_jsonDecodeRespList("[]", 200));
}

TEST(AbAnswerDecode, ShareRuleLabels)
{
    testing::InstanceFixture f;
    f.init();
    EXPECT_EQ(ShareRule::desc(*f.instance, 1), "Read-only");
    EXPECT_EQ(ShareRule::desc(*f.instance, 2), "Read/Write");
    EXPECT_EQ(ShareRule::desc(*f.instance, 3), "Full Control");
    // An unknown rule falls through to its plain number instead of an empty label.
    EXPECT_EQ(ShareRule::desc(*f.instance, 4), "4");
}

// Wrong types must fail rather than be converted, while absent members of a profile fall back to
// their defaults. A tag is stricter, since its colour has to be there.
TEST(AbAnswerDecode, RecordsReadStrictTypesAndColoursAsTheirLow32Bits)
{
    auto tag = AbTag::fromJson(AbJson::parse(R"({"name":"a","color":4281295500})"));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->color, 0xFF2F628Cu);
    // A negative number takes the signed branch; its low 32 bits are all ones.
    EXPECT_EQ(AbTag::fromJson(AbJson::parse(R"({"name":"a","color":-1})"))->color, 0xFFFFFFFFu);
    EXPECT_FALSE(AbTag::fromJson(AbJson::parse(R"({"name":"a"})")));
    EXPECT_FALSE(AbTag::fromJson(AbJson::parse(R"({"name":"a","color":"red"})")));
    // The colour is fine here, so the failure comes from the name's type alone.
    EXPECT_FALSE(AbTag::fromJson(AbJson::parse(R"({"name":1,"color":1})")));
    auto profile = AbProfile::fromJson(AbJson::parse(R"({"guid":"g","info":[1],"note":"n"})"));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->rule, 0);
    EXPECT_EQ(profile->info, AbJson::parse("[1]"));
    EXPECT_FALSE(AbProfile::fromJson(AbJson::parse(R"({"guid":7})")));
    // A number written as text is not accepted as a rule.
    EXPECT_FALSE(AbProfile::fromJson(AbJson::parse(R"({"rule":"2"})")));
}

// An unescaped slash or question mark would split the path or start a query, and the request would
// reach another address.
TEST(AbGuidPath, TheGuidIsOneComponent)
{
    EXPECT_EQ(abPathSegment("a/b"), "a%2Fb");
    EXPECT_EQ(abPathSegment("0b3f-AA_1.x"), "0b3f-AA_1.x") << "a normal guid is unchanged";
    // A space has to become %20, as the plus sign stands for a space only in form-encoded data,
    // not in a path.
    EXPECT_EQ(abPathSegment("a b?c"), "a%20b%3Fc");
}

} // namespace
} // namespace ui
