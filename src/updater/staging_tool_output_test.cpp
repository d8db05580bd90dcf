/*
 * Checks the three output parsers with tables of made-up tool results; no tool is run. Each row
 * goes through one parser and then through a shared check, which compares either the value or the
 * exact error text, so a change of wording in the parsers has to be repeated here.
 */
#include "staging_tool_output.h"

#include <gtest/gtest.h>

namespace libtarnwick::updater {
namespace {

// Builds the wait status of a normal exit, which holds the code in its second byte: code 1 becomes
// 256.
ToolOutput exited(int code, std::string out, std::string err = {})
{
    return ToolOutput{std::move(out), std::move(err), code << 8};
}

struct Case
{
    const char* name;
    ToolOutput output;
    std::string want; // the value, or the error text after "!"
};

void check(const Case& c, qel_common::Result<std::string> got)
{
    SCOPED_TRACE(c.name);
    // Searching backwards from position 0 can match only at the start, so a "!" later in the text
    // is no marker. A failed ASSERT leaves this function only, and the remaining rows still run.
    if (c.want.rfind("!", 0) == 0) {
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().text, c.want.substr(1));
    } else {
        ASSERT_TRUE(got) << got.error().text;
        EXPECT_EQ(*got, c.want);
    }
}

TEST(BundleStagingToolOutput, StagingDirectoryFromMktemp)
{
    // "/tmp/" fills indexes 0 to 4, so the bad byte after it is reported at index 5.
    const Case cases[] = {
        {"trimmed", exited(0, "  /tmp/.tarnwickupdate-root-AbC123\n"), "/tmp/.tarnwickupdate-root-AbC123"},
        {"exit status not consulted", exited(1, "/tmp/.tarnwickupdate-root-x\n"), "/tmp/.tarnwickupdate-root-x"},
        {"empty", exited(0, " \n\t"), "![root-update] Failed to create temp directory"},
        {"not UTF-8", exited(0, "/tmp/\xff\n"),
         "![root-update] mktemp output error: invalid utf-8 sequence of 1 bytes from index 5"},
    };
    for (const auto& c : cases) {
        check(c, staging_dir_from_mktemp(c.output));
    }
}

TEST(BundleStagingToolOutput, MountPointFromMktemp)
{
    // The killed row passes a raw status of 9, termination by signal 9, which no exit code
    // produces. In the last row \xc3 opens a two-byte sequence that the output cuts short, hence
    // "incomplete" rather than "invalid".
    const Case cases[] = {
        {"trimmed", exited(0, "/tmp/.tarnwickmount-q1\r\n"), "/tmp/.tarnwickmount-q1"},
        {"failed run", exited(1, "/tmp/.tarnwickmount-q1\n"), "!Failed to create a private DMG mount directory"},
        {"killed", ToolOutput{"/tmp/x\n", "", 9}, "!Failed to create a private DMG mount directory"},
        {"empty", exited(0, "\n"), "!Failed to create a private DMG mount directory"},
        {"not UTF-8", exited(0, "/tmp/\xc3"),
         "!Invalid DMG mount directory: incomplete utf-8 byte sequence from index 5"},
    };
    for (const auto& c : cases) {
        check(c, mount_dir_from_mktemp(c.output));
    }
}

TEST(BundleStagingToolOutput, StagedVersionFromPlistBuddy)
{
    // Error output is decoded leniently: \xfe becomes U+FFFD, the bytes ef bf bd.
    const Case cases[] = {
        {"plain", exited(0, "2.0.0\n"), "2.0.0"},
        {"trailing space", exited(0, "2.0.0 \n"), "2.0.0"},
        {"trailing newline", exited(0, "2.0.0\n\n"), "2.0.0"},
        {"missing key", exited(1, "", "Print: Entry, \":CFBundleShortVersionString\", Does Not Exist\n"),
         "![root-update] failed to read staged bundle version: Print: Entry, \":CFBundleShortVersionString\", Does "
         "Not Exist"},
        {"error output not UTF-8", exited(1, "", " bad \xfe\n"),
         "![root-update] failed to read staged bundle version: bad \xef\xbf\xbd"},
        {"not UTF-8", exited(0, "2.\xff\n"),
         "![root-update] staged bundle version is not UTF-8: invalid utf-8 sequence of 1 bytes from index 2"},
        {"empty", exited(0, "  \n"), "![root-update] staged bundle version is empty"},
    };
    for (const auto& c : cases) {
        check(c, staged_version_from_output(c.output));
    }
}

} // namespace
} // namespace libtarnwick::updater
