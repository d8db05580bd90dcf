/*
 * These tests pin down the library's small building blocks: results and errors, UTF-8 checking and
 * encoding, quoted debug text, errno mapping, logging, system paths and the replaceable clock.
 * Pure functions are tested with plain TEST cases, often a table run in a loop. Tests that change
 * process-wide state use the Foundation fixture and read what it offers, such as `logs` for
 * captured records and `system_root()` for the root that paths resolve under.
 */
#include "clock.h"
#include "debug_text.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "log.h"
#include "result.h"
#include "system_error.h"
#include "system_paths.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <optional>

namespace qel_common {
namespace {

// Shows both ways into a Result: the error and the plain int each convert implicitly on return.
Result<int> parse_digit(char c)
{
    if (c < '0' || c > '9') {
        return make_error(ErrorKind::InvalidInput, "not a digit");
    }
    return c - '0';
}

TEST(ResultType, ValueErrorAndVoid)
{
    auto ok = parse_digit('7');
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 7);
    auto bad = parse_digit('x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), (Error{ErrorKind::InvalidInput, "not a digit"}));
    EXPECT_EQ(bad.value_or(-1), -1);

    // A default-constructed Result<void> is a success, since there is no value to hand over.
    Result<void> done;
    EXPECT_TRUE(done);
    Result<void> failed = make_error(ErrorKind::TimedOut, "deadline has elapsed");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "deadline has elapsed");

    Result<std::string> text = std::string("abc");
    EXPECT_EQ(text->size(), 3u);
}

TEST(Utf8, ValidityAndLossyConversion)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool valid;
        std::string lossy;
    };
    // The lossy column has one U+FFFD (EF BF BD) for each part that cannot be decoded. C0 can
    // never start a sequence, so C0 AF gives two; A0 may not follow ED, so the surrogate gives
    // three; E2 82 is a proper start that breaks off at 'z', so it gives just one.
    const Case cases[] = {
        {"empty", "", true, ""},
        {"ascii longer than a word", "abcdefghijklmnop", true, "abcdefghijklmnop"},
        {"two-byte", "\xC3\xA9", true, "\xC3\xA9"},
        {"four-byte", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
        {"overlong slash", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"truncated three-byte keeps the rest", "a\xE2\x82z", false, "a\xEF\xBF\xBDz"},
        {"invalid byte after ascii run", "abcdefgh\xFF", false, "abcdefgh\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8::is_valid(c.bytes), c.valid);
        EXPECT_EQ(utf8::to_lossy(c.bytes), c.lossy);
    }
}

TEST(Utf8, ANonAsciiByteAtEveryPlaceOfALongText)
{
    // Longer than the widest block the check steps over, so every place of a block is reached.
    const std::string ascii(70, 'a');
    // The bound is inclusive, so the last of the 71 rounds puts the bytes at the very end, where
    // E2 82 is cut off by the end of the text and not by an 'a'.
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        SCOPED_TRACE(at);
        const std::string before = ascii.substr(0, at);
        const std::string after = ascii.substr(at);
        EXPECT_TRUE(utf8::is_valid(before + "\xC3\xA9" + after));
        EXPECT_FALSE(utf8::is_valid(before + "\xFF" + after));
        EXPECT_FALSE(utf8::is_valid(before + "\xE2\x82" + after));
    }
}

TEST(DebugText, EscapesAsTheDebugFormOfAText)
{
    struct Case
    {
        std::string_view text;
        std::string_view quoted;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
        {"\n\r\t", R"("\n\r\t")"},
        {std::string_view("a\0b", 3), R"("a\0b")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"grüß", "\"grüß\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_quoted(c.text), c.quoted);
    }
}

TEST(SystemError, KindAndTextFromErrno)
{
    EXPECT_EQ(errno_error(ENOENT), (Error{ErrorKind::NotFound, "No such file or directory"}));
    EXPECT_EQ(errno_error(EACCES).kind, ErrorKind::PermissionDenied);
    EXPECT_EQ(error_from_code(std::make_error_code(std::errc::connection_refused)).kind, ErrorKind::ConnectionRefused);
}

TEST(Utf8, AppendEncodesEachLength)
{
    struct Case
    {
        const char* name;
        char32_t code_point;
        std::string bytes;
    };
    // The values sit on both sides of each change of length: 0x7FF is still two bytes (DF BF),
    // 0x800 is the first to need three (E0 A0 80). The NUL case is built with a count because the
    // literal "\0" would convert to an empty string.
    const Case cases[] = {
        {"nul", U'\0', std::string(1, '\0')},
        {"last one-byte", U'\x7f', "\x7F"},
        {"first two-byte", U'\x80', "\xC2\x80"},
        {"last two-byte", U'\x7ff', "\xDF\xBF"},
        {"first three-byte", U'\x800', "\xE0\xA0\x80"},
        {"last three-byte", U'\xffff', "\xEF\xBF\xBF"},
        {"first four-byte", U'\x10000', "\xF0\x90\x80\x80"},
        {"last scalar", U'\x10ffff', "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with a character in place shows that append adds to the text and does not
        // replace it.
        std::string out = "x";
        utf8::append(out, c.code_point);
        EXPECT_EQ(out, "x" + c.bytes);
        EXPECT_TRUE(utf8::is_valid(out));
    }
}

class Foundation : public testing::IsolatedTest
{};

TEST_F(Foundation, LogRecordsCarryTargetFileAndLine)
{
    // Must stay directly above the warn call, as the record is expected to carry the line of that
    // call.
    const int line = __LINE__ + 1;
    log::warn("qel_common::config", "Failed to load config '/x'");
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, log::Level::Warn);
    EXPECT_EQ(records[0].target, "qel_common::config");
    EXPECT_EQ(records[0].file, "foundation_test.cpp");
    EXPECT_EQ(records[0].line, line);
    EXPECT_EQ(records[0].text, "Failed to load config '/x'");
}

TEST_F(Foundation, LevelRulesTakeTheLongestPrefix)
{
    // Both "qel_common" and "qel_common::config" match the config target, and the longer one
    // decides, so Trace passes there. The proxy target has only the "qel_common" rule, so Info is
    // dropped, and "other" falls back to the default.
    log::set_default_level(log::Level::Debug);
    log::set_target_level("qel_common", log::Level::Warn);
    log::set_target_level("qel_common::config", log::Level::Trace);
    EXPECT_FALSE(log::enabled("other", log::Level::Trace));
    EXPECT_TRUE(log::enabled("other", log::Level::Debug));
    EXPECT_FALSE(log::enabled("qel_common::proxy", log::Level::Info));
    EXPECT_TRUE(log::enabled("qel_common::config", log::Level::Trace));
    // A prefix matches whole path segments only.
    EXPECT_TRUE(log::enabled("qel_commonx", log::Level::Debug));
    log::info("qel_common::proxy", "dropped");
    log::info("qel_common::config", "kept");
    EXPECT_EQ(logs.texts(), std::vector<std::string>{"kept"});
}

TEST(LogFacade, NoSinkNoOutput)
{
    // A plain TEST, so the fixture's log capture is not set up; then even Error counts as
    // disabled, and logging must still be harmless to call.
    EXPECT_FALSE(log::enabled("anything", log::Level::Error));
    log::error("anything", "goes nowhere");
}

TEST_F(Foundation, SystemPathsResolveBelowTheRoot)
{
    EXPECT_EQ(system_paths::get(system_paths::Entry::Tmp), system_root() / "tmp");
    EXPECT_EQ(system_paths::under_root("/var/root/Library"), system_root() / "var/root/Library");
    // An override is used exactly as given, without being moved below the root, and real_path
    // still reports the standard location.
    system_paths::set_override(system_paths::Entry::MachineId, "/elsewhere/id");
    EXPECT_EQ(system_paths::get(system_paths::Entry::MachineId), "/elsewhere/id");
    EXPECT_EQ(std::string(system_paths::real_path(system_paths::Entry::MachineId)), "/etc/machine-id");
}

TEST_F(Foundation, FakeClockSleepsAtOnceAndRecords)
{
    auto fake = std::make_shared<testing::FakeClock>();
    set_clock(fake);
    const auto before = clock()->steady_now();
    // The fake moves its own steady time on by the 50 ms asked for, so the difference is exact and
    // no real time is spent.
    clock()->sleep_for(std::chrono::milliseconds{50});
    EXPECT_EQ(clock()->steady_now() - before, std::chrono::milliseconds{50});
    ASSERT_EQ(fake->sleeps().size(), 1u);
    // A time before the epoch must keep its sign and not wrap round to a huge number.
    fake->set_system_now(std::chrono::system_clock::time_point{std::chrono::milliseconds{-5}});
    EXPECT_EQ(system_now_millis(), -5);
}

} // namespace
} // namespace qel_common
