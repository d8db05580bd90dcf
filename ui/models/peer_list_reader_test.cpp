// The one-pass reader against the general JSON path: wherever it takes a text it must give the
// same records, and it must give up on every text the JSON path reads differently or refuses.

#include "peer_list_reader.h"
#include "testing/peer_list_oracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

using testing::peersByJsonPath;
using testing::peerValues;

TEST(PlainPeerList, TakesThePlainShapeWithTheJsonPathsRecords)
{
    const std::vector<std::string> taken = {
        R"([])",
        " \n[ ]\t",
        R"([{}])",
        R"([{"id":"123456789","hash":"h","password":"","username":"ann","hostname":"desk","platform":"Linux",)"
        R"("alias":"Office","tags":["a","b"],"forceAlwaysRelay":"true","rdpPort":"3389","rdpUsername":"r",)"
        R"("loginName":"l","device_group_name":"g","note":"n","same_server":false}])",
        // Nulls read as empty, a repeated key replaces the earlier value.
        R"([{"id":null,"tags":null,"same_server":null,"alias":"x","alias":null}])",
        R"([{"id":"1","id":"2","tags":["a"],"tags":[],"same_server":true,"same_server":null}])",
        // Only the text "true" sets the relay flag; a note of another kind reads as none.
        R"([{"forceAlwaysRelay":true},{"forceAlwaysRelay":"TRUE"},{"forceAlwaysRelay":[1]}])",
        R"([{"note":"first","note":7},{"note":{"a":1}}])",
        // Keys the records do not hold, with any value.
        R"([{"extra":{"a":[1,-2,true,false,null,"t",{}],"b":[]},"n":0,"id":"9"}])",
        // Escapes and UTF-8.
        R"([{"alias":"a\"b\\c\/d\b\f\n\r\t","hostname":"Büro ∑ 𝄞"}])",
    };
    for (const auto& text : taken) {
        SCOPED_TRACE(text);
        const auto plain = readPlainPeerList(text);
        ASSERT_TRUE(plain.has_value());
        const auto expected = peersByJsonPath(text);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(peerValues(*plain), *expected);
    }
}

TEST(PlainPeerList, GivesUpWhereTheJsonPathReadsOtherwiseOrRefuses)
{
    const std::vector<std::string> handedOver = {
        "",
        "{}",
        "[",
        "[{}",
        "[{},]",
        "[{}] x",
        "[1]",
        "[\"id\"]",
        R"([{"id":1}])",
        R"([{"tags":"a"}])",
        R"([{"tags":[1]}])",
        R"([{"same_server":"true"}])",
        R"([{"id":"a\u0062"}])",
        R"([{"i\u0064":"a"}])",
        R"([{"n":1.5},{"n":1e3},{"n":01}])",
        R"([{"n":1234567890123456789012345678901234567890}])",
        R"([{"n":tru}])",
        R"([{"n":truex}])",
        "[{\"id\":\"a\tb\"}]",
        "[{\"id\":\"\xC0\xAF\"}]",     // overlong
        "[{\"id\":\"\xED\xA0\x80\"}]", // surrogate
        "[{\"id\":\"\xF4\x90\x80\x80\"}]",
        "[{\"id\":\"\xE2\x82\"}]",
        "\xEF\xBB\xBF[]",
        std::string("[{\"id\":\"a") + '\0' + "\"}]",
    };
    for (const auto& text : handedOver) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readPlainPeerList(text).has_value());
    }
}

TEST(PlainPeerList, DeepUnknownValuesAreHandedOver)
{
    const std::string deep = R"([{"x":)" + std::string(200, '[') + std::string(200, ']') + "}]";
    EXPECT_FALSE(readPlainPeerList(deep).has_value());
    const std::string shallow = R"([{"x":)" + std::string(20, '[') + std::string(20, ']') + "}]";
    EXPECT_TRUE(readPlainPeerList(shallow).has_value());
}

} // namespace
} // namespace ui
