/*
 * Checks the machine-id conversion in two ways: a table of texts passed straight to the parser,
 * and a real file read below the test's system root. The table covers accepted forms as well as
 * wrong lengths and characters, and each refusal must carry the same error text.
 */
#include "platform_uuid.h"

#include "isolated_test.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform::frameworks {
namespace {

TEST(MachineIdText, Cases)
{
    struct Case
    {
        const char* name;
        std::string contents;
        // Empty means that the contents must be refused.
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"lower case with newline", "0123456789abcdef0123456789abcdef\n", "01234567-89AB-CDEF-0123-456789ABCDEF"},
        {"no newline", "fedcba9876543210FEDCBA9876543210", "FEDCBA98-7654-3210-FEDC-BA9876543210"},
        {"two newlines", "0123456789abcdef0123456789abcdef\n\n", std::nullopt},
        {"31 digits", "0123456789abcdef0123456789abcde\n", std::nullopt},
        {"33 digits", "0123456789abcdef0123456789abcdef0", std::nullopt},
        {"not hex", "0123456789abcdef0123456789abcdeg\n", std::nullopt},
        {"already dashed", "01234567-89ab-cdef-0123-456789abcdef", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the table row in a failure message, as all rows share the same assertions.
        SCOPED_TRACE(c.name);
        const auto got = PlatformUuid::from_machine_id(c.contents);
        if (c.want) {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().text, "platform UUID unavailable: malformed machine id");
        }
    }
}

class MachineIdFile : public qel_common::testing::IsolatedTest
{};

TEST_F(MachineIdFile, ReadBelowTheSystemRoot)
{
    // Before the file is written, the read must give an error.
    EXPECT_FALSE(PlatformUuid::read());
    // The temporary stream closes at the end of this statement, so the text is flushed before the
    // next read.
    std::ofstream(system_root() / "etc/machine-id") << "0123456789abcdef0123456789abcdef\n";
    EXPECT_EQ(PlatformUuid::read().value_or(""), "01234567-89AB-CDEF-0123-456789ABCDEF");
}

} // namespace
} // namespace platform::frameworks
