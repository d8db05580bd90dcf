/*
 * Checks the JSON form of the device list from both sides and the expiry limit. The writer is
 * compared with exact text, the reader runs through a table of accepted and refused inputs, and a
 * round trip ties the two together. The expiry test passes its own clock values, so no result
 * depends on the time of the run. Reader and expiry cases carry a name that is traced, so a
 * failure tells which row broke.
 */
#include "trusted_device_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace qel_common::config {
namespace {

// 24 * 60 * 60 * 1000 milliseconds.
constexpr std::int64_t kDay = 86400000;

// The bytes cover one-digit and three-digit output. The reader test spells this same device out as
// text, so a change here must be made there too.
TrustedDevice sample()
{
    return {{1, 2, 255}, 1700000000000, "123456789", "office mac", "Mac OS"};
}

TEST(TrustedDevicesJson, WriterForm)
{
    // An empty list has no comma and no space between its brackets.
    EXPECT_EQ(write_trusted_devices_json({}), "[]");
    EXPECT_EQ(write_trusted_devices_json({sample()}),
              R"([{"hwid":[1,2,255],"time":1700000000000,"id":"123456789","name":"office mac","platform":"Mac OS"}])");
    const TrustedDevice odd{{}, -5, "q\"b\\s/", "tab\tnl\ncr\r\x01\x1f\x7f", "caf\xC3\xA9 \xFF"};
    // Standard escapes only; DEL and non-ASCII stay raw; invalid UTF-8 becomes U+FFFD.
    EXPECT_EQ(write_trusted_devices_json({odd}),
              R"([{"hwid":[],"time":-5,"id":"q\"b\\s/","name":"tab\tnl\ncr\r\u0001\u001f)"
              "\x7f"
              R"(","platform":"café )"
              "\xEF\xBF\xBD"
              R"("}])");
}

TEST(TrustedDevicesJson, ReaderVerdicts)
{
    const auto device = sample();
    const TrustedDevice text_hwid{{'a', 'b', 0xC3, 0xA9}, 0, "", "", ""};
    struct Case
    {
        const char* name;
        std::string text;
        // No value means that the text is refused, which differs from an accepted empty list.
        std::optional<std::vector<TrustedDevice>> want;
    };
    const std::string object =
        R"({"hwid":[1,2,255],"time":1700000000000,"id":"123456789","name":"office mac","platform":"Mac OS"})";
    // The same five values as in `object`, without names, so both must give an equal device.
    const std::string tuple = R"([[1,2,255],1700000000000,"123456789","office mac","Mac OS"])";
    // The number cases follow the path a number takes through the parser. 18446744073709551616 is
    // one more than 64 unsigned bits hold, so it arrives as a float and passes only because "y" is
    // skipped. 9223372036854775808 still fits unsigned but not signed, so it is refused as a time.
    // The refused rows that use the array form each spoil one position, or the number of values,
    // and keep the rest well formed.
    const std::vector<Case> cases = {
        {"empty list", "[]", std::vector<TrustedDevice>{}},
        {"object", "[" + object + "]", std::vector{device}},
        {"five-value array reads like the object", "[" + tuple + "]", std::vector{device}},
        {"both forms, white space around", " \n[" + object + " , " + tuple + "]\t", std::vector{device, device}},
        {"members in any order, others skipped",
         R"([{"platform":"Mac OS","x":{"a":[1,{"b":null}],"c":1.5},"name":"office mac","id":"123456789",)"
         R"("time":1700000000000,"y":18446744073709551616,"hwid":[1,2,255]}])",
         std::vector{device}},
        {"hwid as a string is its bytes", R"([{"hwid":"ab\u00e9","time":0,"id":"","name":"","platform":""}])",
         std::vector{text_hwid}},
        {"time at both ends of 64 bits", R"([[[],9223372036854775807,"","",""],[[],-9223372036854775808,"","",""]])",
         std::vector<TrustedDevice>{{{}, std::numeric_limits<std::int64_t>::max(), "", "", ""},
                                    {{}, std::numeric_limits<std::int64_t>::min(), "", "", ""}}},
        {"missing platform", R"([{"hwid":[1],"time":1,"id":"","name":""}])", std::nullopt},
        {"four values", R"([[[1],1,"",""]])", std::nullopt},
        {"six values", R"([[[1],1,"","","",""]])", std::nullopt},
        {"a member given twice", R"([{"hwid":[1],"time":1,"id":"a","id":"b","name":"","platform":""}])", std::nullopt},
        {"an unknown member given twice", R"([{"hwid":[1],"time":1,"id":"","name":"","platform":"","x":1,"x":2}])",
         std::nullopt},
        {"a name twice deep inside a skipped member",
         R"([{"hwid":[1],"time":1,"id":"","name":"","platform":"","x":[{"k":1,"k":1}]}])", std::nullopt},
        {"one bad element spoils the list", "[" + object + R"(,{"hwid":[1]}])", std::nullopt},
        {"hwid byte 256", R"([[[256],1,"","",""]])", std::nullopt},
        {"hwid byte -1", R"([[[-1],1,"","",""]])", std::nullopt},
        {"hwid byte 1.0", R"([[[1.0],1,"","",""]])", std::nullopt},
        {"hwid holding a string", R"([[["1"],1,"","",""]])", std::nullopt},
        {"hwid a number", R"([[1,1,"","",""]])", std::nullopt},
        {"time beyond 64 bits", R"([[[],9223372036854775808,"","",""]])", std::nullopt},
        {"time below 64 bits", R"([[[],-9223372036854775809,"","",""]])", std::nullopt},
        {"time 1.0", R"([[[],1.0,"","",""]])", std::nullopt},
        {"time true", R"([[[],true,"","",""]])", std::nullopt},
        {"time a string", R"([[[],"1","","",""]])", std::nullopt},
        {"id a number", R"([[[],1,2,"",""]])", std::nullopt},
        {"name null", R"([[[],1,"",null,""]])", std::nullopt},
        {"an element that is neither", R"([null])", std::nullopt},
        {"an object at the top", object, std::nullopt},
        {"something after the list", "[] []", std::nullopt},
        {"empty text", "", std::nullopt},
        {"unfinished", "[" + object, std::nullopt},
        {"not JSON", "[{hwid:1}]", std::nullopt},
        {"invalid UTF-8 in a string", "[[[],1,\"\xFF\",\"\",\"\"]]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the whole optional, so a wrong verdict and a wrong device both fail.
        EXPECT_EQ(read_trusted_devices_json(c.text), c.want);
    }
}

TEST(TrustedDevicesJson, RoundTrip)
{
    // Texts here must be valid UTF-8, since the writer would replace bad bytes and the lists would
    // differ. The rows cover the smallest time, empty texts, escapes, zero bytes in hwid and a
    // four-byte character.
    const std::vector<TrustedDevice> devices = {sample(),
                                                {{}, std::numeric_limits<std::int64_t>::min(), "", "\"\\\n", "x"},
                                                {{0, 0}, 0, "\xF0\x9F\x98\x80", "\x01", "Linux"}};
    EXPECT_EQ(read_trusted_devices_json(write_trusted_devices_json(devices)), devices);
}

TEST(TrustedDevicesExpiry, NinetyDays)
{
    // A fixed clock, far enough from 0 that the clamp plays no part in the first rows.
    const std::int64_t now = 1767225600000;
    struct Case
    {
        const char* name;
        std::int64_t time;
        std::int64_t now;
        bool expired;
    };
    // The last two rows have clocks below 0, which count as 0, so the limit is -90 days: a time of
    // exactly that is kept and one millisecond less is expired.
    const Case cases[] = {
        {"exactly 90 days old", now - 90 * kDay, now, false},
        {"one millisecond older", now - 90 * kDay - 1, now, true},
        {"trusted just now", now, now, false},
        {"from the future", std::numeric_limits<std::int64_t>::max(), now, false},
        {"at the bottom of the range", std::numeric_limits<std::int64_t>::min(), now, true},
        {"a clock before the epoch counts as 0", -90 * kDay, -1000 * kDay, false},
        {"and 0 minus 90 days minus 1 is expired", -90 * kDay - 1, std::numeric_limits<std::int64_t>::min(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_trusted_device_expired({{}, c.time, "", "", ""}, c.now), c.expired);
    }
}

} // namespace
} // namespace qel_common::config
