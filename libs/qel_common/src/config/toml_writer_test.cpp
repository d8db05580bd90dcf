#include "toml_writer.h"

#include <gtest/gtest.h>

namespace qel_common::config {
namespace {

TEST(TomlWriterStrings, LiteralWhereAllowedAtAnyPosition)
{
    // A character that rules out a literal string, placed at every offset of a long text so the
    // word-at-a-time scan meets it in each lane and in the tail.
    struct Case
    {
        const char* name;
        char c;
        bool literal;
    };
    const Case cases[] = {
        {"quote", '\'', false},
        {"newline", '\n', false},
        {"NUL", '\0', false},
        {"DEL", '\x7F', false},
        {"unit separator", '\x1F', false},
        {"tab", '\t', true},
        {"space", ' ', true},
        {"double quote", '"', true},
        {"backslash", '\\', true},
        {"byte 0x80 of a character", '\x80', true},
    };
    for (const auto& c : cases) {
        for (std::size_t at = 0; at < 19; ++at) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
            std::string text(19, 'a');
            text[at] = c.c;
            if (static_cast<unsigned char>(c.c) >= 0x80) {
                // Keep the text valid UTF-8: U+00C0 .. as two bytes.
                text[at] = '\xC3';
                text.insert(at + 1, 1, c.c);
            }
            TomlTable document;
            document.add("k", text);
            const auto out = emit_toml(document);
            EXPECT_EQ(out.rfind("k = '", 0) == 0, c.literal) << out;
        }
    }
}

} // namespace
} // namespace qel_common::config
