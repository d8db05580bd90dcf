/*
 * Feeds fixed codesign display texts to team_identifier_from_display and compares the optional it
 * returns; codesign itself is not run.
 */
#include "bundle_verifier.h"

#include <gtest/gtest.h>

namespace libtarnwick::updater {
namespace {

TEST(BundleStagingTeamIdentifier, FromCodesignDisplay)
{
    struct Case
    {
        const char* name;
        std::string output;
        std::optional<std::string> want;
    };
    // A want of std::nullopt marks text that yields no team, as when the key stands later in its
    // line. In the last case the byte ff cannot occur in valid UTF-8, so it becomes U+FFFD, whose
    // encoding is the three bytes ef bf bd.
    const Case cases[] = {
        {"among other lines", "Executable=/x\nAuthority=Developer ID\nTeamIdentifier=AB12CD34EF\nSealed Resources\n",
         "AB12CD34EF"},
        {"carriage return and spaces", "TeamIdentifier= AB12CD34EF \r\n", "AB12CD34EF"},
        {"last line without newline", "Identifier=x\nTeamIdentifier=AB12CD34EF", "AB12CD34EF"},
        {"first of two", "TeamIdentifier=FIRST\nTeamIdentifier=SECOND\n", "FIRST"},
        {"ad hoc", "Signature=adhoc\nTeamIdentifier=not set\n", std::nullopt},
        {"empty value", "TeamIdentifier=\n", std::nullopt},
        {"not at line start", "Note: TeamIdentifier=AB12CD34EF\n", std::nullopt},
        {"no line", "x: code object is not signed at all\n", std::nullopt},
        {"invalid UTF-8 replaced", "TeamIdentifier=A\xff\n", "A\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(team_identifier_from_display(c.output), c.want);
    }
}

} // namespace
} // namespace libtarnwick::updater
