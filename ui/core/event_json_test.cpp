#include "event_json.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Equal and of the same kinds: 1 parsed as unsigned and as signed compare equal, yet differ.
bool sameTree(const Json& a, const Json& b)
{
    if (a.type() != b.type() || a != b) {
        return false;
    }
    if (!a.is_object()) {
        return true;
    }
    auto x = a.items().begin();
    for (auto y = b.items().begin(); y != b.items().end(); ++x, ++y) {
        if (x.key() != y.key() || !sameTree(x.value(), y.value())) {
            return false;
        }
    }
    return true;
}

struct Case
{
    std::string text;
    // The scanner builds the tree itself rather than leaving the text to the general parser.
    bool scanned;
};

TEST(EventJson, GivesTheGeneralParsersTreeOrLeavesTheText)
{
    const Case cases[] = {
        {R"({"name":"theme","dark":"dark"})", true},
        {"{}", true},
        {" \t\r\n{ \"a\" : 1 , \"b\" :\t-2 }\n ", true},
        {R"({"a":0,"b":-0,"c":123456789012345678,"d":-123456789012345678})", true},
        {R"({"t":true,"f":false,"n":null,"s":""})", true},
        {R"({"e":"\"\\\/\b\f\n\r\t"})", true},
        // A repeated key keeps its first place and its last value.
        {R"({"a":1,"b":2,"a":"x"})", true},
        {R"({"a":1,"a":{"x":1}})", false},
        // Left to the general parser, which takes them.
        {"{\"u\":\"h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xED\x9F\xBF \xF4\x8F\xBF\xBF\"}", false},
        {"{\"\xC3\xA9\":1}", false},
        {R"({"a":1.5})", false},
        {R"({"a":1e3})", false},
        {R"({"a":-1E-3})", false},
        {R"({"a":1234567890123456789})", false},
        {R"({"a":18446744073709551616})", false},
        {R"({"a":-9223372036854775809})", false},
        {R"({"a":"\u00e9\ud83d\ude00"})", false},
        {R"({"a":[1,2]})", false},
        {R"({"a":{"b":null}})", false},
        {"\xEF\xBB\xBF{}", false},
        {"[]", false},
        {"\"text\"", false},
        {"5", false},
        // Refused by both: the general parser gives the error.
        {"", false},
        {"{", false},
        {R"({"a")", false},
        {R"({"a":})", false},
        {R"({"a":1,})", false},
        {R"({,"a":1})", false},
        {R"({"a":1} x)", false},
        {R"({"a":1}{})", false},
        {std::string("{\"a\":1}\0", 8), false},
        {std::string("{\"a\0\":1}", 8), false},
        {R"({"a":01})", false},
        {R"({"a":-})", false},
        {R"({"a":+1})", false},
        {R"({"a":1.})", false},
        {R"({"a":tru})", false},
        {R"({"a":truex})", false},
        {R"({"a":nul})", false},
        {R"({"a":"\x"})", false},
        {R"({"a":"\u12"})", false},
        {R"({"a":"\ud800"})", false},
        {"{\"a\":\"\t\"}", false},
        {"{\"a\":\"\x7F\"}", true},
        {R"({a:1})", false},
        {R"({"a" 1})", false},
        {"{\"a\":\"\xC0\xAF\"}", false},
        {"{\"a\":\"\xC1\xBF\"}", false},
        {"{\"a\":\"\xE0\x80\xAF\"}", false},
        {"{\"a\":\"\xED\xA0\x80\"}", false},
        {"{\"a\":\"\xF0\x80\x80\xAF\"}", false},
        {"{\"a\":\"\xF4\x90\x80\x80\"}", false},
        {"{\"a\":\"\xF5\x80\x80\x80\"}", false},
        {"{\"a\":\"\x80\"}", false},
        {"{\"a\":\"\xC3\"}", false},
        {"{\"a\":\"\xE2\x82\"}", false},
        {"{\"a\":\"\xC3", false},
        {"{\"\xFF\":1}", false},
    };
    // Each text into a fresh tree and into the tree the case before left, as a recycled event.
    Json recycled;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Json fresh;
        const bool scanned = parseFlatObject(c.text, fresh);
        EXPECT_EQ(scanned, c.scanned);
        EXPECT_EQ(parseFlatObject(c.text, recycled), c.scanned);
        try {
            const auto parsed = Json::parse(c.text);
            if (scanned) {
                EXPECT_TRUE(sameTree(fresh, parsed)) << fresh.dump() << " vs " << parsed.dump();
                EXPECT_TRUE(sameTree(recycled, parsed)) << recycled.dump() << " vs " << parsed.dump();
            }
        } catch (const Json::exception&) {
            EXPECT_FALSE(scanned) << "scanned a text the parser refuses";
        }
    }
}

// A recycled tree keeps nothing of its last event: members gone, moved, retyped or repeated.
TEST(EventJson, ARecycledTreeHoldsOnlyTheNewEvent)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"({"name":"theme","dark":"dark","x":1})", R"({"name":"theme"})"},
        {R"({"name":"theme"})", R"({"name":"theme","dark":"light","x":true})"},
        {R"({"a":"a long text beyond the short-string buffer","b":2})", R"({"a":"s","b":"t"})"},
        {R"({"a":1,"b":2,"c":3})", R"({"a":1,"c":3,"b":2})"},
        {R"({"a":"x","b":"y"})", R"({"b":null,"a":-5})"},
        {R"({"a":"x","b":"y"})", R"({"a":"z","a":"w","b":"v"})"},
        {R"({"a":"x","b":"y","c":"z"})", R"({"c":1,"a":2,"c":3})"},
        {R"({"a":1})", "{}"},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(before + " then " + after);
        Json tree;
        ASSERT_TRUE(parseFlatObject(before, tree));
        ASSERT_TRUE(parseFlatObject(after, tree));
        EXPECT_TRUE(sameTree(tree, Json::parse(after))) << tree.dump();
    }
}

} // namespace
} // namespace ui
