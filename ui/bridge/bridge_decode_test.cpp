/*
 * Feeds hand-built wire values to the decoders and the reply classifier, with no core or executor
 * involved. WireBuilder makes a WireValue tree, Value::copyFrom turns it into a Value, and a
 * decoder then either yields a typed result or refuses it. isStreamEnd is different: it reads the
 * wire tree directly, before any copy. External arrays keep pointing at the builder's data and
 * report their release to it, so each test declares its builder before the values that use it.
 */
#include "decoders.h"
#include "value.h"
#include "wire_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace bridge {
namespace {

using testing::WireBuilder;

// Every decoder as one signature: whether it accepted the value.
using Accepts = std::function<bool(const Value&)>;

// T is deduced from the decoder and then dropped, which lets decoders with different result types
// share one table.
template <class T>
Accepts accepts(Decoded<T> (*decode)(const Value&))
{
    return [decode](const Value& v) { return decode(v).has_value(); };
}

TEST(BridgeDecode, ResultTypeByTag)
{
    WireBuilder b;
    struct Case
    {
        const char* name;
        Accepts decode;
        WireValue* wire;
        bool accepted;
    };
    // Null passes only for the optional decoders and decodeNothing. An integer may come in either
    // width as long as its value fits: the smallest 32-bit number passes under tag 3, while 2^31
    // is one above the largest and fails. Integers are not turned into bools or doubles. An array
    // needs code 6 under both array tags, and may lack data only when its count is 0.
    const Case cases[] = {
        {"nothing takes null", accepts(decodeNothing), b.null(), true},
        {"nothing takes a text", accepts(decodeNothing), b.text("x"), true},
        {"nothing takes a list", accepts(decodeNothing), b.list({b.int32(1)}), true},
        {"nothing takes an unknown tag", accepts(decodeNothing), b.tag(42), true},
        {"text from tag 5", accepts(decodeText), b.text("a"), true},
        {"text from null fails", accepts(decodeText), b.null(), false},
        {"text with a null pointer fails", accepts(decodeText), b.nullText(), false},
        {"text from an unknown tag fails", accepts(decodeText), b.tag(9), false},
        {"optional text from null", accepts(decodeOptionalText), b.null(), true},
        {"optional text from tag 5", accepts(decodeOptionalText), b.text(""), true},
        {"optional text from an integer fails", accepts(decodeOptionalText), b.int32(0), false},
        {"bool from tag 1", accepts(decodeBool), b.boolean(1), true},
        {"bool from the integer 1 fails", accepts(decodeBool), b.int32(1), false},
        {"optional bool from null", accepts(decodeOptionalBool), b.null(), true},
        {"optional bool from an integer fails", accepts(decodeOptionalBool), b.int64(1), false},
        {"i32 from tag 2", accepts(decodeI32), b.int32(-5), true},
        {"i32 from tag 3 in range", accepts(decodeI32), b.int64(std::numeric_limits<std::int32_t>::min()), true},
        {"i32 from tag 3 beyond 32 bits fails", accepts(decodeI32), b.int64(std::int64_t{1} << 31), false},
        {"i32 from a double fails", accepts(decodeI32), b.float64(1), false},
        {"i64 from tag 2", accepts(decodeI64), b.int32(7), true},
        {"i64 from tag 3", accepts(decodeI64), b.int64(std::numeric_limits<std::int64_t>::max()), true},
        {"usize from tag 3", accepts(decodeUsize), b.int64(std::int64_t{1} << 40), true},
        {"usize from a negative tag 2 fails", accepts(decodeUsize), b.int32(-1), false},
        {"usize from a negative tag 3 fails", accepts(decodeUsize), b.int64(-1), false},
        {"optional i32 from null", accepts(decodeOptionalI32), b.null(), true},
        {"optional i32 from tag 3", accepts(decodeOptionalI32), b.int64(3), true},
        {"optional i32 beyond 32 bits fails", accepts(decodeOptionalI32), b.int64(-(std::int64_t{1} << 33)), false},
        {"optional i32 from a text fails", accepts(decodeOptionalI32), b.text("3"), false},
        {"f64 from tag 4", accepts(decodeF64), b.float64(0.5), true},
        {"f64 from a 32-bit integer fails", accepts(decodeF64), b.int32(1), false},
        {"f64 from a 64-bit integer fails", accepts(decodeF64), b.int64(1), false},
        {"text list of texts", accepts(decodeTextList), b.list({b.text("a"), b.text("b")}), true},
        {"empty text list", accepts(decodeTextList), b.list({}), true},
        {"text list with an integer fails", accepts(decodeTextList), b.list({b.text("a"), b.int32(1)}), false},
        {"text list with a null item fails", accepts(decodeTextList), b.list({b.text("a"), nullptr}), false},
        {"text list with a negative count fails", accepts(decodeTextList), b.listWithCount(-1, {}), false},
        {"text list from a text fails", accepts(decodeTextList), b.text("a"), false},
        {"optional i32 list from null", accepts(decodeOptionalI32List), b.null(), true},
        {"optional i32 list from tag 7 code 6", accepts(decodeOptionalI32List), b.typedArray(6, {1, 2}), true},
        {"optional i32 list from tag 8 code 6", accepts(decodeOptionalI32List), b.externalArray(6, {1}), true},
        {"optional i32 list from tag 7 code 5 fails", accepts(decodeOptionalI32List), b.typedArray(5, {1}), false},
        {"optional i32 list from tag 8 code 7 fails", accepts(decodeOptionalI32List), b.externalArray(7, {1}), false},
        {"typed array without data fails", accepts(decodeOptionalI32List), b.typedArrayWithoutData(6, 3), false},
        {"empty typed array without data", accepts(decodeOptionalI32List), b.typedArrayWithoutData(6, 0), true},
        {"optional i32 list from a list fails", accepts(decodeOptionalI32List), b.list({b.int32(1)}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The malformed rows pass through copyFrom too, so null items, negative counts and missing
        // data must survive the copy and be refused by the decoder.
        EXPECT_EQ(c.decode(Value::copyFrom(c.wire)), c.accepted);
    }
}

TEST(BridgeDecode, Values)
{
    WireBuilder b;
    // Decodes across widths: -7 travels as 64 bits into an i32, and 12 on the next line as 32 bits
    // into a usize.
    EXPECT_EQ(*decodeI32(Value::copyFrom(b.int64(-7))), -7);
    EXPECT_EQ(*decodeUsize(Value::copyFrom(b.int32(12))), 12u);
    EXPECT_EQ(*decodeF64(Value::copyFrom(b.float64(2.25))), 2.25);
    // 7 reads as true, so the core's flag need not be exactly 1.
    EXPECT_EQ(*decodeOptionalBool(Value::copyFrom(b.boolean(7))), std::optional<bool>(true));
    EXPECT_EQ(*decodeTextList(Value::copyFrom(b.list({b.text("z"), b.text("a")}))),
              (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(decodeOptionalI32List(Value::copyFrom(b.typedArray(6, {4, -5})))->value().toVector(),
              (std::vector<std::int32_t>{4, -5}));
}

TEST(BridgeDecode, TextBytesThatAreNotUtf8BecomeReplacementCharacters)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string want;
    };
    // Each bad part becomes U+FFFD, the bytes EF BF BD. The cut-off E2 82 is the valid start of
    // one character and gives one replacement. ED A0 cannot start a character, so the surrogate's
    // three bytes give three, and C0 AF gives two. The literals are split before "b" because a hex
    // escape would otherwise take it in as another digit.
    const Case cases[] = {
        {"valid text stays", "h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
        {"a stray byte",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a truncated sequence", "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"an encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    WireBuilder b;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(*decodeText(Value::copyFrom(b.text(c.bytes))), c.want);
    }
}

TEST(BridgeDecode, ExternalArrayIsUsedInPlaceAndReleasedOnceWhenDropped)
{
    WireBuilder b;
    WireValue* wire = b.externalArray(6, {10, 20, 30});
    {
        auto decoded = decodeOptionalI32List(Value::copyFrom(wire));
        ASSERT_TRUE(decoded);
        // Copying an I32Array shares the elements, and the equal address below shows that neither
        // the decode nor this copy moved them.
        const I32Array copy = **decoded;
        EXPECT_EQ(copy.view().data(), wire->value.external_typed_array.data);
        EXPECT_EQ(b.releases(), 0);
        // Drops the first holder. The release has to wait for `copy`, whose elements are still
        // read below.
        decoded = std::optional<I32Array>{};
        EXPECT_EQ(b.releases(), 0) << "a copy still holds the elements";
        EXPECT_EQ(copy[2], 30);
    }
    EXPECT_EQ(b.releases(), 1);
}

TEST(BridgeDecode, ExternalArrayOfAFailedDecodeIsReleasedToo)
{
    WireBuilder b;
    // The temporary Value dies at the end of this statement, and the array's release comes with
    // it.
    EXPECT_FALSE(decodeOptionalI32List(Value::copyFrom(b.externalArray(7, {1}))));
    // Here the array sits inside a list that is no text, so the release must also reach nested
    // values. With the one above, that makes two.
    EXPECT_FALSE(decodeText(Value::copyFrom(b.list({b.externalArray(6, {1})}))));
    EXPECT_EQ(b.releases(), 2);
}

TEST(BridgeDecode, ReplyClassifier)
{
    WireBuilder b;
    struct Case
    {
        const char* name;
        WireValue* wire;
        std::optional<Reply::Kind> kind;
    };
    // The first integer selects the shape and the length must match it exactly: [0, value], [1,
    // code, message, details] or [2]. So [0] and [2, null] are both refused. The value and the
    // details may be null, but the failure's code must be a text.
    const Case cases[] = {
        {"item", b.list({b.int32(0), b.text("v")}), Reply::Kind::Item},
        {"item with a 64-bit first item", b.list({b.int64(0), b.null()}), Reply::Kind::Item},
        {"failure", b.list({b.int32(1), b.text("c"), b.text("m"), b.null()}), Reply::Kind::Failure},
        {"end", b.list({b.int32(2)}), Reply::Kind::End},
        {"failure with an integer code", b.list({b.int32(1), b.int32(3), b.text("m"), b.null()}), std::nullopt},
        {"item without its value", b.list({b.int32(0)}), std::nullopt},
        {"end with a value", b.list({b.int32(2), b.null()}), std::nullopt},
        {"unknown first item", b.list({b.int32(3), b.null()}), std::nullopt},
        {"first item a text", b.list({b.text("0"), b.null()}), std::nullopt},
        {"empty list", b.list({}), std::nullopt},
        {"no list", b.int32(0), std::nullopt},
        {"null first item", b.list({nullptr, b.null()}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = classifyReply(Value::copyFrom(c.wire));
        // Stops before the dereference below when only one side has a kind.
        ASSERT_EQ(reply.has_value(), c.kind.has_value());
        if (c.kind) {
            EXPECT_EQ(reply->kind, *c.kind);
        }
    }
    auto failure = classifyReply(Value::copyFrom(b.list({b.int32(1), b.text("E1"), b.text("bad"), b.int32(4)})));
    // The details stay a Value of the type that was sent, here a 32-bit 4.
    EXPECT_EQ(failure->failure, (BridgeError{"E1", "bad", Value::int32(4)}));
}

TEST(BridgeDecode, StreamEndIsSeenInTheCoresMemory)
{
    WireBuilder b;
    EXPECT_TRUE(isStreamEnd(b.list({b.int32(2)})));
    EXPECT_TRUE(isStreamEnd(b.list({b.int64(2)})));
    // Only a list of exactly one item counts as the end, so a 2 followed by anything is an
    // ordinary message.
    EXPECT_FALSE(isStreamEnd(b.list({b.int32(2), b.null()})));
    EXPECT_FALSE(isStreamEnd(b.list({nullptr})));
    // The count claims one item but none is supplied, so the check must not trust the count alone.
    EXPECT_FALSE(isStreamEnd(b.listWithCount(1, {})));
    EXPECT_FALSE(isStreamEnd(nullptr));
}

TEST(BridgeDecode, DeepTreesAreRefusedNotRecursedWithoutEnd)
{
    WireBuilder b;
    // Built with an empty slot first, because the list must exist before it can be made its own
    // only item.
    WireValue* cyclic = b.list({nullptr});
    cyclic->value.list.items[0] = cyclic;
    // The tree has no bottom, so the copy needs a depth limit; without one it would recurse until
    // the stack ran out.
    EXPECT_FALSE(decodeTextList(Value::copyFrom(cyclic)));
}

} // namespace
} // namespace bridge
