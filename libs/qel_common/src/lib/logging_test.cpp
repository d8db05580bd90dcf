/*
 * Checks logging from the specification text down to the bytes in the file. The LoggingSpec and
 * LoggingFormat tests call the parser and the formatter directly, the LoggingRotation fixture
 * steers RotatingFileSink with a fake clock, and LoggingSetup goes through setup_logging and the
 * process environment. Local time decides both the day change and the rotated names, so the
 * rotation tests pin TZ to Berlin for their whole run. Environment changes are made through
 * ScopedEnv, which undoes them at the end of the scope.
 */
#include "fake_clock.h"
#include "isolated_test.h"
#include "log.h"
#include "log_filter.h"
#include "log_line_format.h"
#include "peers.h"
#include "rotating_file_sink.h"
#include "setup_logging.h"

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>

namespace qel_common {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using log::Level;

// Sets (or, with nothing, unsets) one environment variable for a test and restores it.
class ScopedEnv
{
public:
    // The old value is copied before set runs, because setenv and unsetenv may invalidate the
    // pointer getenv returned. Of the name only the pointer is kept, so it must outlive the
    // object; the tests pass literals.
    ScopedEnv(const char* name, std::optional<std::string> value)
        : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        set(value);
    }
    // Nested objects for one variable unwind in reverse order, so the inner one puts back the
    // outer one's value.
    ~ScopedEnv() { set(saved_); }

private:
    // An empty string sets the variable to an empty text; only nullopt removes it.
    void set(const std::optional<std::string>& value)
    {
        if (value) {
            setenv(name_, value->c_str(), 1);
        } else {
            unsetenv(name_);
        }
        // localtime_r need not look at TZ again by itself, so each change, the restoring one
        // included, is followed by tzset.
        tzset();
    }

    const char* name_;
    std::optional<std::string> saved_;
};

class ScopedTimeZone : public ScopedEnv
{
public:
    explicit ScopedTimeZone(const char* zone)
        : ScopedEnv("TZ", zone)
    {}
};

// Builds an instant from UTC fields. The parameter named year hides the chrono type, hence the
// full qualification inside. Berlin is one hour ahead in winter and two in summer, so 11:34:56
// here on 15 January is 12:34:56 in an expected line.
system_clock::time_point utc(int year, unsigned month, unsigned day, int hour, int minute, int second)
{
    return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second};
}

// A file that cannot be opened reads as an empty string, so its absence shows in the checks that
// look for some text.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists direct entries only, and throws when the folder does not exist. The set makes comparisons
// independent of the order the directory returns.
std::set<std::string> file_names(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Makes a record to hand straight to a sink. The text is held as a view, so the caller's string
// must live until log returns. spdlog stamps the record with the real time, not the fake clock's,
// so the rotation tests judge by file names and message text rather than by the time in a line.
// Levels other than Warn become info.
spdlog::details::log_msg record(std::string_view text, Level level = Level::Info)
{
    const auto spd = level == Level::Warn ? spdlog::level::warn : spdlog::level::info;
    // The fixed source line keeps the part before the message equally long in each record, which
    // the size test needs.
    return spdlog::details::log_msg(spdlog::source_loc{__FILE__, 7, "f"}, "t", spd,
                                    spdlog::string_view_t(text.data(), text.size()));
}

// A rejected text shows up as the default filter, the same result as an unset variable. The
// accepted cases expect filters that differ from the default, so the two outcomes cannot be
// confused.
TEST(LoggingSpec, EnvironmentValueSelectsTheFilter)
{
    LogFilter info;
    info.default_level = Level::Info;
    LogFilter info_ipc_trace = info;
    info_ipc_trace.targets = {{"libtarnwick::ipc", Level::Trace}};
    LogFilter spaced;
    spaced.default_level = Level::Warn;
    spaced.targets = {{"third_party::webrtc::ice", Level::Error}, {"a", Level::Debug}};

    struct Case
    {
        const char* name;
        std::optional<std::string_view> value;
        LogFilter expected;
    };
    // In the long accepted text the spaces around each part are trimmed and a=off is overwritten
    // by a=Debug. "inf0" has the length of "info" but differs in its last character, and a pair in
    // first place is read whole as a level, which fails.
    const Case cases[] = {
        {"unset", std::nullopt, default_log_filter()},
        {"level only", "info", info},
        {"level and a target", "info,libtarnwick::ipc=trace", info_ipc_trace},
        {"capitals and spaces, last repeat wins", " WARN , third_party::webrtc::ice = error,a=off,a=Debug", spaced},
        {"misspelt level", "inf0", default_log_filter()},
        {"empty prefix and unknown level", "info,=x", default_log_filter()},
        {"empty", "", default_log_filter()},
        {"pair without a leading level", "libtarnwick::ipc=trace", default_log_filter()},
        {"trailing comma", "info,", default_log_filter()},
        {"pair without level", "info,libtarnwick", default_log_filter()},
        {"broken path separator", "info,a:::b=info", default_log_filter()},
        {"separator at the end", "info,a::=info", default_log_filter()},
        {"level word of another facility", "warning", default_log_filter()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log_filter_from(c.value), c.expected);
    }
}

TEST(LoggingSpec, CanonicalTextReadsBackTheSameFilter)
{
    // The second text prints as "off,a::b=error,b=trace": case and order change, the filter must
    // not.
    for (const auto* spec : {"info", "OFF,b=trace,a::b=error", "debug,x_1::y2=warn"}) {
        SCOPED_TRACE(spec);
        const auto filter = parse_log_spec(spec);
        ASSERT_TRUE(filter);
        EXPECT_EQ(parse_log_spec(format_log_spec(*filter)), filter);
    }
    EXPECT_EQ(format_log_spec(*parse_log_spec("Info,b=trace,a=error")), "info,a=error,b=trace");
}

class Logging : public testing::IsolatedTest
{};

// The longest matching prefix decides. third_party::webrtc::ice::agent falls under the ice entry
// at Error, so its warning is dropped although webrtc alone would pass it. third_party::webrtcx
// matches no entry, because a prefix ends at a "::" boundary, and the Debug default keeps its info
// record.
TEST_F(Logging, DefaultFilterHoldsBackThirdPartyChatter)
{
    apply_log_filter(default_log_filter());
    struct Case
    {
        const char* name;
        Level level;
        const char* target;
        bool kept;
    };
    const Case cases[] = {
        {"debug of our own module", Level::Debug, "libtarnwick::ipc", true},
        {"trace of our own module", Level::Trace, "libtarnwick::ipc", false},
        {"debug of the HTTP client", Level::Debug, "third_party::http", false},
        {"warn of the HTTP client", Level::Warn, "third_party::http", true},
        {"warn of the SCTP transport", Level::Warn, "third_party::webrtc::sctp", true},
        {"info of the WebRTC stack", Level::Info, "third_party::webrtc", false},
        {"warn of the peer-connection module", Level::Warn, "third_party::webrtc::peer_connection", false},
        {"error of the peer-connection module", Level::Error, "third_party::webrtc::peer_connection", true},
        {"warn below the ICE agent", Level::Warn, "third_party::webrtc::ice::agent", false},
        {"a name that only starts like the WebRTC stack", Level::Info, "third_party::webrtcx", true},
        {"info of the TLS library", Level::Info, "third_party::tls", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write the same text, so the capture is emptied first and the count can only
        // speak for this case.
        logs.clear();
        log::write(c.level, c.target, "record", std::source_location::current());
        EXPECT_EQ(logs.count("record"), c.kept ? 1u : 0u);
    }
}

// The cases cover both Berlin offsets, microseconds padded to six digits (7 becomes 000007), a
// record with no source, and a path outside the repository, which stays whole.
TEST(LoggingFormat, LineShowsLocalTimeOffsetLevelAndSource)
{
    ScopedTimeZone berlin("Europe/Berlin");
    const auto formatter = make_log_line_formatter();
    struct Case
    {
        const char* name;
        system_clock::time_point when;
        spdlog::level::level_enum level;
        spdlog::source_loc source;
        std::string expected;
    };
    const Case cases[] = {
        {"winter", utc(2024, 1, 15, 11, 34, 56) + microseconds{123456}, spdlog::level::info,
         spdlog::source_loc{VARNO_SOURCE_ROOT "/src/main.cpp", 42, "main"},
         "[2024-01-15 12:34:56.123456 +01:00] INFO [src/main.cpp:42] hello\n"},
        {"summer", utc(2024, 5, 1, 10, 34, 56) + microseconds{7}, spdlog::level::err,
         spdlog::source_loc{VARNO_SOURCE_ROOT "/src/ipc/x.cpp", 9, "f"},
         "[2024-05-01 12:34:56.000007 +02:00] ERROR [src/ipc/x.cpp:9] hello\n"},
        {"no source", utc(2024, 5, 1, 10, 0, 0), spdlog::level::warn, spdlog::source_loc{},
         "[2024-05-01 12:00:00.000000 +02:00] WARN [<unnamed>:0] hello\n"},
        {"outside the repository", utc(2024, 5, 1, 10, 0, 0), spdlog::level::debug,
         spdlog::source_loc{"/usr/include/x.h", 3, "f"},
         "[2024-05-01 12:00:00.000000 +02:00] DEBUG [/usr/include/x.h:3] hello\n"},
        {"trace", utc(2024, 5, 1, 10, 0, 0), spdlog::level::trace, spdlog::source_loc{"a.cpp", 1, "f"},
         "[2024-05-01 12:00:00.000000 +02:00] TRACE [a.cpp:1] hello\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This constructor takes the time as an argument, so the expected line can be exact to the
        // microsecond.
        spdlog::details::log_msg msg(c.when, c.source, "t", c.level, "hello");
        spdlog::memory_buf_t out;
        formatter->format(msg, out);
        EXPECT_EQ(std::string(out.data(), out.size()), c.expected);
    }
}

TEST_F(Logging, RecordsOfTheFacadeReachTheFileInTheLineFormat)
{
    ScopedTimeZone berlin("Europe/Berlin");
    auto sink = RotatingFileSink::open(scratch() / "service", "service", std::make_shared<testing::FakeClock>());
    ASSERT_TRUE(sink) << sink.error().text;
    log::add_sink(*sink);
    // The log call must stay on the line right after this one, or the number compared at the end
    // is wrong.
    const int line = __LINE__ + 1;
    log::info("libtarnwick::platform::macos", "Username: root");
    log::remove_sink(*sink);

    // The time is matched by shape because the test does not fix it, and the offset may be +01:00
    // or +02:00 depending on the season of the run.
    const std::regex shape(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} \+0[12]:00\] INFO )"
                           R"(\[libs/qel_common/src/lib/logging_test\.cpp:(\d+)\] Username: root\n)");
    std::smatch match;
    const auto text = read_file(scratch() / "service" / "service_rCURRENT.log");
    // regex_match must cover the whole text, so a second line in the file would fail as well.
    ASSERT_TRUE(std::regex_match(text, match, shape)) << text;
    EXPECT_EQ(match[1], std::to_string(line));
}

// Tests start at 12:00 UTC on 1 March 2026, which is 13:00 in Berlin; that is why rotated names
// below read 2026-03-01_13-00-00. SetUp only names folder_; it comes into being when a sink opens
// or write_file runs.
class LoggingRotation : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        folder_ = scratch() / "logs" / "service";
        clock_->set_system_now(utc(2026, 3, 1, 12, 0, 0));
    }

    // gtest's fatal assertions work only in functions returning void, so a failed open is noted
    // with EXPECT_TRUE and gives a null pointer.
    std::shared_ptr<RotatingFileSink> open_sink(RotationLimits limits = {})
    {
        auto sink = RotatingFileSink::open(folder_, "service", clock_, limits);
        EXPECT_TRUE(sink);
        return sink ? *sink : nullptr;
    }

    void write_file(const std::string& name, std::string_view text)
    {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / name) << text;
    }

    // Leaves a current file as an earlier run would, with the modification time standing for its
    // last write.
    void write_current(std::string_view text, system_clock::time_point modified)
    {
        write_file("service_rCURRENT.log", text);
        // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
        // modification time to a whole second.
        const timespec times[2] = {{0, UTIME_OMIT}, {system_clock::to_time_t(modified), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder_ / "service_rCURRENT.log").c_str(), times, 0), 0);
    }

    ScopedTimeZone zone_{"Europe/Berlin"};
    std::shared_ptr<testing::FakeClock> clock_ = std::make_shared<testing::FakeClock>();
    std::filesystem::path folder_;
};

TEST_F(LoggingRotation, FirstRecordAfterLocalMidnightStartsANewFile)
{
    // 23:59:59 in Berlin is 22:59:59 UTC.
    clock_->set_system_now(utc(2026, 3, 1, 22, 59, 59));
    auto sink = open_sink();
    sink->log(record("before midnight"));
    // Two seconds take Berlin from 23:59:59 on 1 March to 00:00:01 on 2 March. The rotated file is
    // named after the moment of rotation, so the record of 1 March ends up in a file dated 2
    // March.
    clock_->advance(seconds{2});
    sink->log(record("after midnight"));

    EXPECT_EQ(file_names(folder_), (std::set<std::string>{"service_r2026-03-02_00-00-01.log", "service_rCURRENT.log"}));
    EXPECT_NE(read_file(folder_ / "service_r2026-03-02_00-00-01.log").find("before midnight"), std::string::npos);
    const auto current = read_file(folder_ / "service_rCURRENT.log");
    EXPECT_NE(current.find("after midnight"), std::string::npos);
    EXPECT_EQ(current.find("before midnight"), std::string::npos);
}

TEST_F(LoggingRotation, MidnightInUtcIsNotALocalDayChange)
{
    clock_->set_system_now(utc(2026, 3, 1, 23, 59, 59)); // 00:59:59 in Berlin
    auto sink = open_sink();
    sink->log(record("one"));
    // UTC passes midnight here while Berlin goes from 00:59:59 to 01:00:01 on the same day. A sink
    // that counted days in UTC would rotate and fail the test.
    clock_->advance(seconds{2});
    sink->log(record("two"));
    EXPECT_EQ(file_names(folder_), (std::set<std::string>{"service_rCURRENT.log"}));
}

TEST_F(LoggingRotation, RecordPastTheSizeLimitStartsANewFile)
{
    auto sink = open_sink();
    // An empty record measures what the formatter adds around the message, newline included.
    // Taking that off the payload makes each line exactly 1,048,576 bytes, so sixteen of them give
    // 16,777,216.
    spdlog::memory_buf_t probe;
    make_log_line_formatter()->format(record(""), probe);
    constexpr std::size_t kLine = 1 << 20;
    const std::string payload(kLine - probe.size(), 'x');
    for (int i = 0; i < 16; ++i) {
        sink->log(record(payload));
    }
    // A file exactly at the default limit is not rotated yet; the seventeenth record would pass it
    // and so opens a new file.
    EXPECT_EQ(std::filesystem::file_size(folder_ / "service_rCURRENT.log"), 16'777'216u);
    EXPECT_EQ(file_names(folder_).size(), 1u);

    sink->log(record(payload));
    EXPECT_EQ(file_names(folder_), (std::set<std::string>{"service_r2026-03-01_13-00-00.log", "service_rCURRENT.log"}));
    EXPECT_EQ(std::filesystem::file_size(folder_ / "service_r2026-03-01_13-00-00.log"), 16'777'216u);
    EXPECT_EQ(std::filesystem::file_size(folder_ / "service_rCURRENT.log"), kLine);
}

TEST_F(LoggingRotation, RotationsInOneSecondGetCounters)
{
    // Each line alone is longer than ten bytes, so a record over the limit is still written into
    // an empty file and the next one rotates it. The files of a, b and c get no counter, _1 and
    // _2, while d stays in the current file.
    auto sink = open_sink({.max_file_bytes = 10, .kept_files = 90});
    for (const auto* text : {"a", "b", "c", "d"}) {
        sink->log(record(text));
    }
    EXPECT_EQ(file_names(folder_),
              (std::set<std::string>{"service_r2026-03-01_13-00-00.log", "service_r2026-03-01_13-00-00_1.log",
                                     "service_r2026-03-01_13-00-00_2.log", "service_rCURRENT.log"}));
    EXPECT_NE(read_file(folder_ / "service_r2026-03-01_13-00-00_2.log").find("] c\n"), std::string::npos);
}

TEST_F(LoggingRotation, KeepsTheNewestNinetyRotatedFiles)
{
    // 90 rotated files, the oldest two in one second (counters 9 and 10), plus files that are not
    // rotated logs.
    for (int day = 1; day <= 28; ++day) {
        for (int hour : {1, 2, 3}) {
            char name[64];
            std::snprintf(name, sizeof name, "service_r2026-02-%02d_%02d-00-00.log", day, hour);
            write_file(name, "old");
        }
    }
    for (const auto* name : {"service_r2026-01-31_00-00-00.log", "service_r2026-01-31_00-00-00_1.log",
                             "service_r2026-01-31_00-00-00_2.log", "service_r2026-02-28_04-00-00.log",
                             "service_r2026-01-30_23-59-59_10.log", "service_r2026-01-30_23-59-59_9.log"}) {
        write_file(name, "old");
    }
    write_file("service_r2025-01-01_00-00-00.txt", "kept");
    write_file("other_r2025-01-01_00-00-00.log", "kept");
    write_file("service_r2025-01-01_00-00-00_x.log", "kept");
    // 28 days of 3 files make 84, the six listed names bring that to 90, and three names that do
    // not fit the pattern are added.
    ASSERT_EQ(file_names(folder_).size(), 93u);

    auto sink = open_sink({.max_file_bytes = 10, .kept_files = 90});
    sink->log(record("first"));
    sink->log(record("second")); // rotates: 91 rotated files

    const auto names = file_names(folder_);
    // One of the 91 rotated files goes, leaving 90, next to the current file and the three foreign
    // ones.
    EXPECT_EQ(names.size(), 90u + 1 + 3);
    EXPECT_TRUE(names.contains("service_r2026-03-01_13-00-00.log"));
    // Counters must compare as numbers: as plain text _10 sorts before _9, and the newer file
    // would be deleted.
    EXPECT_TRUE(names.contains("service_r2026-01-30_23-59-59_10.log"));
    EXPECT_FALSE(names.contains("service_r2026-01-30_23-59-59_9.log"));
    EXPECT_TRUE(names.contains("service_r2025-01-01_00-00-00.txt"));
    EXPECT_TRUE(names.contains("other_r2025-01-01_00-00-00.log"));
    EXPECT_TRUE(names.contains("service_r2025-01-01_00-00-00_x.log"));
}

TEST_F(LoggingRotation, CurrentFileOfAnEarlierDayIsRotatedAtOpen)
{
    // 2026-02-28 21:30:05 in Berlin.
    write_current("yesterday\n", utc(2026, 2, 28, 20, 30, 5));

    // The rotated name comes from the file's modification time, 21:30:05 the day before, not from
    // the fake clock's 13:00:00.
    auto sink = open_sink();
    sink->log(record("today"));

    EXPECT_EQ(read_file(folder_ / "service_r2026-02-28_21-30-05.log"), "yesterday\n");
    const auto current = read_file(folder_ / "service_rCURRENT.log");
    EXPECT_EQ(current.find("yesterday"), std::string::npos);
    EXPECT_NE(current.find("today"), std::string::npos);
}

TEST_F(LoggingRotation, CurrentFileOfTodayIsContinued)
{
    // 08:00 UTC is 09:00 in Berlin, on the same local day as the fake clock.
    write_current("earlier today\n", utc(2026, 3, 1, 8, 0, 0));

    auto sink = open_sink();
    sink->log(record("now"));

    EXPECT_EQ(file_names(folder_), (std::set<std::string>{"service_rCURRENT.log"}));
    const auto current = read_file(folder_ / "service_rCURRENT.log");
    // rfind with position 0 tests for a prefix: the old text must still come first, so the sink
    // appended instead of truncating.
    EXPECT_EQ(current.rfind("earlier today\n", 0), 0u);
    EXPECT_NE(current.find("now"), std::string::npos);
}

// Runs a separate program whose clock is moved by faketime, so the rotation is seen with the
// process's real clock instead of FakeClock. The start time is meant as Berlin time, through the
// TZ the fixture has set.
TEST_F(LoggingRotation, RealProcessUnderFaketimeRotatesAtLocalMidnight)
{
    const fs::path faketime = "/usr/bin/faketime";
    ASSERT_EQ(testing::missing_program(faketime, "faketime"), "");
    const auto helper = testing::binary_dir() / "libs/qel_common/src/lib/logging_test_helper";
    // 300 s of its time before midnight leave the helper 300 ms of real time to start, also when
    // the machine is busy.
    const auto run = testing::run_command(
        {faketime.string(), "-f", "@2026-03-01 23:55:00 x1000", helper.string(), folder_.string()});
    ASSERT_EQ(run.exit_code, 0);

    std::vector<std::string> rotated;
    for (const auto& name : file_names(folder_)) {
        // At a thousandfold speed one real millisecond is a second for the helper, so the second
        // of the rotation cannot be foretold and the name is matched only down to the minute.
        if (name.starts_with("service_r2026-03-02_00-00-")) {
            rotated.push_back(name);
        }
    }
    ASSERT_EQ(rotated.size(), 1u) << ::testing::PrintToString(file_names(folder_));
    EXPECT_NE(read_file(folder_ / rotated[0]).find("] INFO [libs/qel_common/src/lib/logging_test_helper.cpp:"),
              std::string::npos);
    EXPECT_NE(read_file(folder_ / rotated[0]).find("before midnight"), std::string::npos);
    const auto current = read_file(folder_ / "service_rCURRENT.log");
    EXPECT_TRUE(current.starts_with("[2026-03-02 00:00:")) << current;
    EXPECT_NE(current.find("after midnight"), std::string::npos);
}

TEST_F(LoggingRotation, FolderThatCannotBeMadeIsAnError)
{
    // The plain file sits where open needs a directory, so the failure must come back in the
    // result.
    write_file("blocker", "a file where a folder must go");
    EXPECT_FALSE(RotatingFileSink::open(folder_ / "blocker" / "service", "service", clock_));
}

class LoggingSetup : public testing::IsolatedTest
{
protected:
    // The test binary's own name is the file's base name, as "service" is the daemon's.
    fs::path current_file() const { return home() / "Library/Logs/Varno/service/logging_test_rCURRENT.log"; }
};

TEST_F(LoggingSetup, InstallsOnceIntoTheNamedSubFolder)
{
    // Removes a value the test run may have inherited, so that the default filter applies.
    ScopedEnv spec("VARNO_LOG", std::nullopt);
    auto handle = setup_logging(false, "service");
    ASSERT_TRUE(handle);
    log::debug("libtarnwick::ipc", "kept at debug");
    log::debug("third_party::http", "held back");

    {
        ScopedEnv trace("VARNO_LOG", "trace");
        // The second call must fail without side effects: it neither makes the "other" folder nor
        // takes up the trace level set in the environment at that moment.
        EXPECT_FALSE(setup_logging(false, "other"));
    }
    log::trace("libtarnwick::ipc", "trace stays off");
    handle.reset();
    // Dropping the handle does not remove the logger, so this record must still reach the file.
    log::info("libtarnwick::ipc", "after the handle is gone");

    const auto text = read_file(current_file());
    EXPECT_NE(text.find("kept at debug"), std::string::npos);
    EXPECT_EQ(text.find("held back"), std::string::npos);
    EXPECT_EQ(text.find("trace stays off"), std::string::npos);
    EXPECT_NE(text.find("after the handle is gone"), std::string::npos);
    EXPECT_FALSE(fs::exists(home() / "Library/Logs/Varno/other"));
}

TEST_F(LoggingSetup, ValidSpecificationReplacesTheDefaultFilter)
{
    ScopedEnv spec("VARNO_LOG", "info,libtarnwick::ipc=trace");
    // The variable is set before this call, as the filter is chosen during set-up. The returned
    // handle is a temporary that ends with the statement, and the records below are still written.
    ASSERT_TRUE(setup_logging(false, "service"));
    log::debug("libtarnwick::common", "debug elsewhere");
    log::trace("libtarnwick::ipc", "trace of ipc");
    const auto text = read_file(current_file());
    EXPECT_EQ(text.find("debug elsewhere"), std::string::npos);
    EXPECT_NE(text.find("trace of ipc"), std::string::npos);
}

TEST_F(LoggingSetup, NameWithASlashReplacesTheFolder)
{
    // A name with a slash is the folder itself; a plain one such as "service" is a sub-folder of
    // the log folder under the home.
    ASSERT_TRUE(setup_logging(false, (scratch() / "elsewhere").string()));
    log::info("libtarnwick::ipc", "here");
    EXPECT_NE(read_file(scratch() / "elsewhere/logging_test_rCURRENT.log").find("here"), std::string::npos);
}

TEST_F(LoggingSetup, NoLogFolderMeansNoLogger)
{
    struct Case
    {
        const char* name;
        bool unknown_home;
    };
    for (const Case c : {Case{"no home known", true}, Case{"a file where the folder must go", false}}) {
        SCOPED_TRACE(c.name);
        // Set-up runs once per process even when it fails, so each case needs a fresh state.
        restart_process_state();
        // This variable hides the fixture's home(), hence this->home() below. It is filled in one
        // case only, and its destructor puts HOME back at the end of the iteration.
        std::optional<ScopedEnv> home;
        if (c.unknown_home) {
            home.emplace("HOME", std::nullopt);
            // The account data goes as well as HOME, so that neither can supply a home folder.
            platform().set_account(std::nullopt, std::nullopt);
        } else {
            fs::create_directories(this->home() / "Library/Logs");
            std::ofstream(this->home() / "Library/Logs/Varno") << "not a folder";
        }
        EXPECT_FALSE(setup_logging(false, "service"));
        EXPECT_FALSE(setup_logging(false, "service")) << "the set-up runs once, also when it failed";
        log::info("libtarnwick::ipc", "dropped");
        // An unknown home must not act as an empty path, which would put the folder directly under
        // the root.
        EXPECT_FALSE(fs::exists("/service"));
        platform().set_account("/var/root", "root");
    }
}

TEST_F(LoggingSetup, BackgroundWriterKeepsEveryRecordInOrder)
{
    auto handle = setup_logging(true, "service");
    ASSERT_TRUE(handle);
    // Four times the queue: the loggers wait for room, nothing is dropped.
    for (int i = 0; i < 200; ++i) {
        log::info("libtarnwick::ipc", "record " + std::to_string(i));
    }
    // The file is read right after this, so letting go of the handle must leave all 200 records
    // written.
    handle.reset();

    std::ifstream in(current_file());
    int expected = 0;
    // The line count doubles as the expected number, so a lost, repeated or swapped record shows
    // at its line, and the final check catches a missing tail.
    for (std::string line; std::getline(in, line); ++expected) {
        EXPECT_TRUE(line.ends_with("] record " + std::to_string(expected))) << line;
    }
    EXPECT_EQ(expected, 200);
}

} // namespace
} // namespace qel_common
