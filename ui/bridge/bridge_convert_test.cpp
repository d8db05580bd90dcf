/*
 * Checks how C++ arguments become records allocated by the core, and what a caller sees when that
 * fails. Arguments are converted before the call goes out, so a failed conversion leaves no
 * recorded call. The core takes over records that are passed in a call; those converted directly,
 * or made before a later step failed, stay behind, and the test states their number in
 * leftRecords.
 */
#include "core_fixture.h"

#include <cstring>

namespace bridge {
namespace {

using testing::CoreFixture;
using testing::sessionFrom;

class BridgeConvert : public CoreFixture
{};

std::string bytesOf(const wire_uint_8_list* record)
{
    // The length comes from the record, because its bytes end without a NUL.
    return {reinterpret_cast<const char*>(record->ptr), static_cast<std::size_t>(record->len)};
}

TEST_F(BridgeConvert, TextRecords)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::int32_t count;
    };
    const Case cases[] = {
        {"empty text is a 0-byte record", "", 0},
        {"ascii", "hide_cm", 7},
        {"e acute counts 2 bytes", "\xC3\xA9", 2},
        {"no terminating NUL", "a b", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = convert().text(c.text);
        ASSERT_TRUE(record);
        ASSERT_NE(*record, nullptr);
        EXPECT_EQ((*record)->len, c.count);
        EXPECT_EQ(bytesOf(*record), c.text);
    }
    // Never passed to the core in a call, so the core reclaims them at its reset.
    leftRecords = std::size(cases);
}

TEST_F(BridgeConvert, AbsentOptionalTextIsNull)
{
    auto absent = convert().optionalText(std::nullopt);
    // Null stands for an absent text and a record of length 0 for an empty one, so the core can
    // tell them apart. Only the second allocates a record.
    ASSERT_TRUE(absent);
    EXPECT_EQ(*absent, nullptr);
    auto present = convert().optionalText(std::string());
    ASSERT_TRUE(present);
    ASSERT_NE(*present, nullptr);
    EXPECT_EQ((*present)->len, 0);
    leftRecords = 1;
}

TEST_F(BridgeConvert, TextLists)
{
    auto empty = convert().textList({});
    ASSERT_TRUE(empty);
    ASSERT_NE(*empty, nullptr);
    EXPECT_EQ((*empty)->len, 0);

    auto two = convert().textList({"x", "\xC3\xA9t\xC3\xA9"});
    ASSERT_TRUE(two);
    ASSERT_EQ((*two)->len, 2);
    EXPECT_EQ(bytesOf((*two)->ptr[0]), "x");
    EXPECT_EQ(bytesOf((*two)->ptr[1]), "\xC3\xA9t\xC3\xA9");
    // Two list records, one of them empty, and the two texts inside the other.
    leftRecords = 2 + 2;
}

TEST_F(BridgeConvert, I32ListCopiesTheIntegers)
{
    auto list = convert().i32List({3, -1, 2147483647});
    ASSERT_TRUE(list);
    ASSERT_EQ((*list)->len, 3);
    EXPECT_EQ((*list)->ptr[1], -1);
    EXPECT_EQ((*list)->ptr[2], 2147483647);
    leftRecords = 1;
}

TEST_F(BridgeConvert, MisalignedI32StorageFailsBeforeTheCall)
{
    standin_core::setMisalignedInt32Storage(true);
    auto list = convert().i32List({1});
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().code, "BRIDGE");
    EXPECT_NE(list.error().message.find("aligned"), std::string::npos);

    std::optional<BridgeError> failure;
    auto stream = api->sessionStartWithDisplays(SessionId::randomV4(), "peer", {0, 1});
    // The call goes out inside listen(), so the conversion error reaches the handler before
    // listen() returns, without a run of the executor.
    auto subscription = stream.listen([](EventToUI) {}, [&](const BridgeError& e) { failure = e; });
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->message.find("aligned"), std::string::npos);
    auto added = api->sessionAddExistedSync("peer", SessionId::randomV4(), {0}, false);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().code, "BRIDGE") << "a sync call fails before the call too";
    EXPECT_TRUE(standin_core::calls().empty());
    EXPECT_TRUE(standin_core::streamPorts("wire_session_start_with_displays").empty());
    // The int list of each attempt, and the text and session id records made before it.
    leftRecords = 1 + 3 + 3;
}

TEST_F(BridgeConvert, SessionIdTravelsAsItsSixteenBytes)
{
    const auto id = sessionFrom("00112233-4455-6677-8899-aabbccddeeff");
    ASSERT_TRUE(api->sessionGetRgbaSize(id, 4));
    const auto recorded = standin_core::calls();
    ASSERT_EQ(recorded.size(), 1u);
    const auto& args = recorded[0].arguments;
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].type, "session_id");
    // The explicit length is needed because the first byte is zero, which would otherwise end the
    // string at once.
    EXPECT_EQ(args[0].bytes, std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16));
    EXPECT_EQ(args[1].type, "usize");
    EXPECT_EQ(args[1].integer, 4);
}

TEST_F(BridgeConvert, MissingSupportFunctionFailsTheConversion)
{
    // Text and session ids both get their records from this function, so hiding it fails both
    // conversions below. No record is made, so none is left over.
    hidden = {"new_uint_8_list_0"};
    auto record = convert().text("x");
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error(), (BridgeError{"BRIDGE", "new_uint_8_list_0: symbol not found in the process", {}}));
    auto size = api->sessionGetRgbaSize(SessionId::randomV4(), 0);
    ASSERT_FALSE(size);
    EXPECT_EQ(size.error().code, "BRIDGE") << "a conversion failure reaches the caller unchanged";
    EXPECT_TRUE(standin_core::calls().empty());
}

} // namespace
} // namespace bridge
