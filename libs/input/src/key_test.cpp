/*
 * Pins the log text of keys, the index values shared with other processes, and key equality, so
 * that a reordered enum or a changed format fails here.
 */
#include "key.h"

#include <gtest/gtest.h>

namespace input {
namespace {

TEST(KeyText, Cases)
{
    struct Case
    {
        const char* name;
        Key key;
        std::string want;
    };
    const Case cases[] = {
        {"named key", Key{KeyName::Alt}, "Alt"},
        {"last named key", Key{KeyName::RightAlt}, "RightAlt"},
        {"layout character", Key::layout(U'a'), "Layout('a')"},
        {"layout character beyond ASCII", Key::layout(U'\u00e9'), "Layout('\xc3\xa9')"},
        {"raw code", Key::raw(57), "Raw(57)"},
        {"largest raw code", Key::raw(65535), "Raw(65535)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_text(c.key), c.want);
    }
}

TEST(KeyOrder, NamesKeepTheirIndexes)
{
    // The order is not alphabetical; other processes know the keys by these indexes.
    EXPECT_EQ(key_name(KeyName::F10), "F10");
    // Alt is 0 and F1 is 9, so F10 follows at 10; F2 comes only after F12, at 13.
    EXPECT_EQ(static_cast<int>(KeyName::F10), 10);
    EXPECT_EQ(static_cast<int>(KeyName::F2), 13);
    EXPECT_EQ(static_cast<int>(KeyName::Numpad0), 35);
    EXPECT_EQ(static_cast<int>(KeyName::Layout), 80);
    EXPECT_EQ(mouse_button_name(MouseButton::ScrollRight), "ScrollRight");
}

TEST(KeyEquality, VariantsWithDataCompareTheirData)
{
    EXPECT_EQ(Key::layout(U'a'), Key::layout(U'a'));
    EXPECT_NE(Key::layout(U'a'), Key::layout(U'b'));
    // Both payloads are zero here, so the stored name alone must tell the two keys apart.
    EXPECT_NE(Key::raw(0), Key::layout(U'\0'));
    EXPECT_NE(Key{KeyName::Numpad0}, Key{KeyName::NumpadEnter});
}

} // namespace
} // namespace input
