// Settings records are strict by type on both paths: a present member that does not read as its
// type refuses the message, with one Warn line that names kind, record and member, no value.

#include "decode_data_text.h"
#include "ipc_decode.h"

#include "isolated_test.h"
#include "log.h"

#include <gtest/gtest.h>

#include <string>

namespace libtarnwick::ipc {
namespace {

// An empty fixture of its own: the base supplies `logs`, which the tests below clear and read
// back.
class IpcSettingsStrict : public qel_common::testing::IsolatedTest
{};

struct Row
{
    const char* name;
    std::string config;
    std::string config2;
    std::string warning;
};

// Builds the whole text of the expected line. The test compares it for equality, so a line that
// also carried the offending value would fail even where no separate search looks for that value.
std::string warning(std::string_view member, std::string_view record)
{
    return "Refused SyncConfig message: member `" + std::string(member) + "` of " + std::string(record) +
           " has the wrong type";
}

TEST_F(IpcSettingsStrict, FlippedRowsInBothKeyOrders)
{
    // Valid text that goes into the first record of each row, so a line that dumped the record
    // would fail the search for stored-password below.
    const std::string password = R"("password":"00stored-password-value")";
    const Row rows[] = {
        {"id as a number", R"({"id":123456789,)" + password + "}", "{}", warning("id", "struct Config")},
        {"key_confirmed as text", R"({"key_confirmed":"true",)" + password + "}", "{}",
         warning("key_confirmed", "struct Config")},
        {"keys_confirmed with a number", R"({"keys_confirmed":{"a":true,"b":7},)" + password + "}", "{}",
         warning("keys_confirmed", "struct Config")},
        {"nat_type out of range", "{" + password + "}", R"({"nat_type":2147483648})",
         warning("nat_type", "struct Config2")},
        {"key_pair of three lists", R"({"key_pair":[[1],[2],[3]],)" + password + "}", "{}",
         warning("key_pair", "struct Config")},
        {"key_pair as an object", R"({"key_pair":{"a":[1]},)" + password + "}", "{}",
         warning("key_pair", "struct Config")},
        {"proxy as a number", "{" + password + "}", R"({"socks":{"proxy":1080}})",
         warning("proxy", "struct Socks5Server")},
        {"null member", R"({"salt":null,)" + password + "}", "{}", warning("salt", "struct Config")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string content = "[" + row.config + "," + row.config2 + "]";
        // With `c` first the reader meets the content before it knows the kind. Both orders must
        // end in the same error and the same line.
        for (const std::string& text :
             {R"({"t":"SyncConfig","c":)" + content + "}", R"({"c":)" + content + R"(,"t":"SyncConfig"})"}) {
            SCOPED_TRACE(text);
            // Drops the line of the previous pass. The count of one below covers both decode calls
            // of this pass together, so a line from each of them would fail.
            logs.clear();
            const auto decoded = decode_data_text(text);
            // A failure here ends the whole test, not just this row, because error() below needs a
            // failed result.
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error().kind, ReaderErrorKind::WrongMemberType);
            EXPECT_FALSE(decode_ipc_frame(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
                             .has_value());
            const auto records = logs.records();
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].level, qel_common::log::Level::Warn);
            EXPECT_EQ(records[0].target, "libtarnwick::ipc");
            EXPECT_EQ(records[0].text, row.warning);
            EXPECT_FALSE(logs.mentions("stored-password"));
            // 2147483648 is one past the largest signed 32-bit value. Both numbers are searched
            // for in every row, though each occurs in a single one.
            EXPECT_FALSE(logs.mentions("2147483648"));
            EXPECT_FALSE(logs.mentions("1080"));
        }
    }
}

TEST_F(IpcSettingsStrict, MissingMembersTakeTheirEmptyValues)
{
    // Absence is not a wrong type: `salt` as null is refused above, while `socks` as null reads as
    // no proxy because that member is optional. `key_pair` is left out and must come back with an
    // empty secret key.
    for (const std::string text : {R"({"t":"SyncConfig","c":[{"id":"x"},{"socks":null}]})",
                                   R"({"c":[{"id":"x"},{"socks":null}],"t":"SyncConfig"})"}) {
        const auto decoded = decode_data_text(text);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
        const auto& pair = *std::get<kind::SyncConfig>(*decoded).value;
        EXPECT_EQ(pair.first.id, "x");
        EXPECT_TRUE(pair.first.key_pair.secret_key.empty());
        EXPECT_FALSE(pair.second.socks.has_value());
    }
    EXPECT_TRUE(logs.records().empty());
}

} // namespace
} // namespace libtarnwick::ipc
