/*
 * Checks the stream item's equality, hash, text forms and decoding from wire values. Equality and
 * decoding run from tables, and each row's name goes into the trace so that a failure tells which
 * row broke. Decoding rows are built with WireBuilder, copied into a Value and handed to
 * decodeEventToUI.
 */
#include "decoders.h"
#include "event_to_ui.h"
#include "wire_builder.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace bridge {
namespace {

using testing::WireBuilder;

TEST(EventToUi, Equality)
{
    struct Case
    {
        const char* name;
        EventToUI a;
        EventToUI b;
        bool equal;
    };
    // Some rows put the same number under different alternatives, such as rgba(1) and texture(1,
    // false), because the alternative counts in the comparison and not just the fields.
    const Case cases[] = {
        {"rgba of one display", EventToUI::rgba(1), EventToUI::rgba(1), true},
        {"rgba of two displays", EventToUI::rgba(1), EventToUI::rgba(2), false},
        {"rgba and texture of one display", EventToUI::rgba(1), EventToUI::texture(1, false), false},
        {"textures with different gpu flags", EventToUI::texture(1, true), EventToUI::texture(1, false), false},
        {"textures alike", EventToUI::texture(0, true), EventToUI::texture(0, true), true},
        {"events by content", EventToUI::event(std::string("{\"name\":\"a\"}")), EventToUI::event("{\"name\":\"a\"}"),
         true},
        {"events of different texts", EventToUI::event("close"), EventToUI::event("Close"), false},
        {"event and rgba", EventToUI::event("1"), EventToUI::rgba(1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equal items must share a hash; unequal ones may collide, so nothing is asked of them.
        if (c.equal) {
            EXPECT_EQ(std::hash<EventToUI>{}(c.a), std::hash<EventToUI>{}(c.b));
        }
    }
    // Five items go in and four stay: the second rgba(1) is a duplicate, while the two textures
    // differ in field1 and both remain.
    const std::unordered_set<EventToUI> set{EventToUI::rgba(1), EventToUI::rgba(1), EventToUI::texture(1, false),
                                            EventToUI::texture(1, true), EventToUI::event("close")};
    EXPECT_EQ(set.size(), 4u);
}

TEST(EventToUi, TextForms)
{
    EXPECT_EQ(EventToUI::event("close").toString(), "EventToUI.event(field0: close)");
    EXPECT_EQ(EventToUI::rgba(2).toString(), "EventToUI.rgba(field0: 2)");
    EXPECT_EQ(EventToUI::texture(1, false).toString(), "EventToUI.texture(field0: 1, field1: false)");
    EXPECT_EQ(EventToUI::texture(0, true).toString(), "EventToUI.texture(field0: 0, field1: true)");
}

TEST(EventToUi, Decoding)
{
    WireBuilder b;
    struct Case
    {
        const char* name;
        WireValue* wire;
        std::optional<EventToUI> want;
    };
    // Integers may come in either width: int64(3) gives display 3 and int64(2) selects the
    // texture, but 1 << 32 does not fit the 32-bit field and must fail. The flag has to be a
    // boolean, so int32(1) in its place fails too.
    const Case cases[] = {
        {"event", b.list({b.int32(0), b.text("{\"name\":\"x\"}")}), EventToUI::event("{\"name\":\"x\"}")},
        {"close event", b.list({b.int32(0), b.text("close")}), EventToUI::event("close")},
        {"rgba", b.list({b.int32(1), b.int64(3)}), EventToUI::rgba(3)},
        {"texture", b.list({b.int64(2), b.int32(1), b.boolean(1)}), EventToUI::texture(1, true)},
        {"variant 3", b.list({b.int32(3), b.int32(0)}), std::nullopt},
        {"event without text", b.list({b.int32(0), b.int32(0)}), std::nullopt},
        {"rgba with a text display", b.list({b.int32(1), b.text("0")}), std::nullopt},
        {"texture without its flag", b.list({b.int32(2), b.int32(1)}), std::nullopt},
        {"texture with an integer flag", b.list({b.int32(2), b.int32(1), b.int32(1)}), std::nullopt},
        {"rgba display beyond 32 bits", b.list({b.int32(1), b.int64(std::int64_t{1} << 32)}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decodeEventToUI(Value::copyFrom(c.wire));
        // A mismatch ends the test here, before the lines below read a value or an error that is
        // not there.
        ASSERT_EQ(decoded.has_value(), c.want.has_value());
        if (c.want) {
            EXPECT_EQ(*decoded, *c.want);
        } else {
            EXPECT_EQ(decoded.error().text, "unreachable");
            EXPECT_TRUE(decoded.error().exact);
        }
    }
}

} // namespace
} // namespace bridge
