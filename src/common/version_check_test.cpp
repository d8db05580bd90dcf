#include "version_number.h"
#include "version_response.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace libtarnwick::common {
namespace {

struct NumberCase
{
    const char* name;
    std::string version;
    std::int64_t number;
};

const NumberCase kNumberCases[] = {
    {"BuiltIn", "1.6.0-varno", 1006000},
    {"Patch", "1.6.1", 1006010},
    {"SuffixNumber", "1.6.0-3", 1006003},
    {"SuffixThenMore", "1.6.0-3-beta", 1006003},
    {"SuffixNotANumber", "1.6.0-rc1", 1006000},
    {"Major", "2.0.0", 2000000},
    {"TwoPieces", "1.7", 1070},
    {"OnePiece", "5", 50},
    {"Empty", "", 0},
    {"OnlyDash", "-", 0},
    {"DashThenNumber", "-7", 7},
    {"PlusSign", "+5", 50},
    {"PlusSignedPieces", "1.+6.0", 1006000},
    {"DashEndsTheMainPart", "1.-6.0", 1000},
    {"LoneSign", "1.+.0", 1000000},
    {"DoubleSign", "1.+-6.0", 1000},
    {"DashAfterASign", "1.+-6", 1006},
    {"EmptyPieces", "1..0", 1000000},
    {"TrailingDot", "1.6.", 1006000},
    {"SpaceInPiece", "1. 6.0", 1000000},
    {"LetterInPiece", "1.6a.0", 1000000},
    {"EmptySuffix", "1.6.0--4", 1006000},
    {"PlusSuffix", "1.6.0-+4", 1006004},
    {"PieceAtMaximum", "9223372036854775807", static_cast<std::int64_t>(0x7FFFFFFFFFFFFFFFu * 10u)},
    {"PieceBeyondRangeIsZero", "9223372036854775808.1", 10},
    {"SuffixBeyondRangeIsZero", "1.6.0-9223372036854775808", 1006000},
    {"SuffixAtMaximumWraps", "1.6.0-9223372036854775807", static_cast<std::int64_t>(1006000u + 0x7FFFFFFFFFFFFFFFu)},
    {"ManyPiecesWrap", "999.999.999.999.999.999.999",
     static_cast<std::int64_t>(
         ((((((999ull * 1000 + 999) * 1000 + 999) * 1000 + 999) * 1000 + 999) * 1000 + 999) * 1000 + 999) +
         999ull * 9)},
};

class VersionCheckNumber : public ::testing::TestWithParam<NumberCase>
{};

TEST_P(VersionCheckNumber, Value)
{
    EXPECT_EQ(version_to_number(GetParam().version), GetParam().number) << GetParam().version;
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionCheckNumber, ::testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VersionCheckNumber, NewerThanTheBuiltInVersion)
{
    const auto built_in = version_to_number(kBuiltInVersion);
    EXPECT_GT(version_to_number("1.6.1"), built_in);
    EXPECT_GT(version_to_number("1.6.0-1"), built_in);
    EXPECT_EQ(version_to_number("1.6.0"), built_in);
    EXPECT_LT(version_to_number("1.7"), built_in);
    EXPECT_LT(version_to_number(""), built_in);
}

struct ResponseCase
{
    const char* name;
    std::string body;
    const char* url; // nullptr: a decoding error
};

const ResponseCase kResponseCases[] = {
    {"Object", R"({"url":"https://example.org/releases/1.6.1"})", "https://example.org/releases/1.6.1"},
    {"ObjectWithWhiteSpace", " \r\n\t{ \"url\" : \"u\" }\n ", "u"},
    {"ExtraMembersReadPast", R"({"a":1,"url":"u","b":{"url":[1,{"url":2}]},"c":[null,true]})", "u"},
    {"NestedUrlIsNotTheAnswer", R"({"x":{"url":"inner"}})", nullptr},
    {"MissingUrl", R"({"version":"1.6.1"})", nullptr},
    {"EmptyObject", "{}", nullptr},
    {"RepeatedUrl", R"({"url":"a","url":"b"})", nullptr},
    {"RepeatedUrlSameValue", R"({"url":"a","x":0,"url":"a"})", nullptr},
    {"UrlNumber", R"({"url":1})", nullptr},
    {"UrlNull", R"({"url":null})", nullptr},
    {"UrlObject", R"({"url":{}})", nullptr},
    {"UrlArray", R"({"url":["u"]})", nullptr},
    {"OneElementArray", R"(["https://example.org/x/1.6.1"])", "https://example.org/x/1.6.1"},
    {"EmptyArray", "[]", nullptr},
    {"TwoElementArray", R"(["a","b"])", nullptr},
    {"ArrayOfNumber", "[1]", nullptr},
    {"ArrayOfArray", R"([["u"]])", nullptr},
    {"ArrayOfObject", R"([{"url":"u"}])", nullptr},
    {"TopLevelText", R"("u")", nullptr},
    {"TopLevelNumber", "1", nullptr},
    {"TrailingBytes", R"({"url":"u"}x)", nullptr},
    {"TwoValues", R"({"url":"u"} {"url":"v"})", nullptr},
    {"Truncated", R"({"url":"u")", nullptr},
    {"Empty", "", nullptr},
    {"HtmlErrorPage", "<html>500</html>", nullptr},
    {"EscapedUrl", R"({"url":"a\/b\u00e9"})", "a/b\xc3\xa9"},
    {"NotUtf8", "{\"url\":\"\xff\"}", nullptr},
    {"AtTheLimit", "{\"url\":\"u\"" + std::string(kMaxVersionResponseBytes - 11, ' ') + "}", "u"},
    {"BeyondTheLimit", "{\"url\":\"u\"" + std::string(kMaxVersionResponseBytes - 10, ' ') + "}", nullptr},
};

class VersionCheckResponse : public ::testing::TestWithParam<ResponseCase>
{};

TEST_P(VersionCheckResponse, Grammar)
{
    const auto result = parse_version_response(GetParam().body);
    if (GetParam().url == nullptr) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, qel_common::ErrorKind::InvalidData);
        EXPECT_TRUE(result.error().text.starts_with("Failed to decode version response: ")) << result.error().text;
    } else {
        ASSERT_TRUE(result.has_value()) << result.error().text;
        EXPECT_EQ(*result, GetParam().url);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionCheckResponse, ::testing::ValuesIn(kResponseCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace libtarnwick::common
