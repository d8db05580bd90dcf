/*
 * Checks the exact text describeBuild() gives and the members readInstalledBuild() returns, each
 * through a table of named cases. The first test walks its table once per time zone under a guard
 * that switches the process zone and restores it, so one build moment is compared with three local
 * times. The second compares what the JSON reader accepts and what it refuses.
 */
#include "describe_build.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace ui {
namespace {

// Sets TZ for one scope and puts the old zone back.
class TimeZone
{
public:
    explicit TimeZone(const char* zone)
    {
        // Copied into a string before setenv(), because the pointer getenv() returned may not
        // survive the change.
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", zone, 1);
        // The C library's local time follows a changed TZ reliably once tzset() has read it again.
        tzset();
    }
    ~TimeZone()
    {
        // An unset TZ and an empty one mean different things, so a zone that was absent is removed
        // again, not set to "".
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(DescribeBuild, UnderThreeZones)
{
    struct Case
    {
        const char* name;
        std::string version;
        std::string buildDate;
        // Per zone: UTC, Asia/Tokyo (+9), America/New_York (-5 in March before the switch).
        std::string utc, tokyo, newYork;
    };
    // For 14:05 UTC the table wants 14:05, 23:05 in Tokyo (+9) and 09:05 in New York (-5). 20:30
    // UTC on 31 December is 05:30 in Tokyo on 1 January, so day, month and year all move.
    const Case cases[] = {
        {"UTC build moment in local time", "1.6.0-beta", "2025-03-07 14:05 UTC", "1.6.0 · 07.03.2025, 14:05",
         "1.6.0 · 07.03.2025, 23:05", "1.6.0 · 07.03.2025, 09:05"},
        {"seconds and the rest are dropped", "1.6.0", "2025-03-07 14:05:59 UTC", "1.6.0 · 07.03.2025, 14:05",
         "1.6.0 · 07.03.2025, 23:05", "1.6.0 · 07.03.2025, 09:05"},
        {"the day moves across midnight", "2.0", "2025-12-31 20:30 UTC", "2.0 · 31.12.2025, 20:30",
         "2.0 · 01.01.2026, 05:30", "2.0 · 31.12.2025, 15:30"},
        {"no UTC: already local", "1.6.0", "2025-03-07 14:05", "1.6.0 · 07.03.2025, 14:05", "1.6.0 · 07.03.2025, 14:05",
         "1.6.0 · 07.03.2025, 14:05"},
        {"a date alone is midnight", "1.6.0", "2025-03-07", "1.6.0 · 07.03.2025, 00:00", "1.6.0 · 07.03.2025, 00:00",
         "1.6.0 · 07.03.2025, 00:00"},
        {"UTC after a date alone is too short", "1.6.0", "2025-03-07 UTC", "1.6.0", "1.6.0", "1.6.0"},
        {"a version without a leading digit is whole", "v1.6", "2025-03-07", "v1.6 · 07.03.2025, 00:00",
         "v1.6 · 07.03.2025, 00:00", "v1.6 · 07.03.2025, 00:00"},
        {"a date that does not parse", "1.6.0", "7 March 2025, 14:05", "1.6.0", "1.6.0", "1.6.0"},
        {"no such month", "1.6.0", "2025-13-07 14:05", "1.6.0", "1.6.0", "1.6.0"},
        {"an empty date", "1.6.0", "", "1.6.0", "1.6.0", "1.6.0"},
        {"other scripts' digits are no version digits", "\u0661.2", "", "\u0661.2", "\u0661.2", "\u0661.2"},
        {"a trailing dot is not part of the version", "1.6.", "2025-03-07", "1.6 · 07.03.2025, 00:00",
         "1.6 · 07.03.2025, 00:00", "1.6 · 07.03.2025, 00:00"},
    };
    // Each zone is paired with a pointer to the member holding its expected text, so one loop body
    // serves all three columns.
    for (const auto& [zone, pick] : {std::pair{"UTC", &Case::utc}, std::pair{"Asia/Tokyo", &Case::tokyo},
                                     std::pair{"America/New_York", &Case::newYork}}) {
        TimeZone tz(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            EXPECT_EQ(describeBuild(c.version, c.buildDate), c.*pick);
        }
    }
}

TEST(DescribeBuild, InstalledBuildAnswer)
{
    struct Case
    {
        const char* name;
        const char* json;
        std::optional<std::pair<std::string, std::string>> want;
    };
    const Case cases[] = {
        {"both members", R"({"version":"1.5.2","build_date":"2024-11-02 08:00 UTC"})",
         std::pair{"1.5.2", "2024-11-02 08:00 UTC"}},
        {"absent members read as empty", "{}", std::pair{"", ""}},
        {"no object", R"(["1.5.2"])", std::nullopt},
        {"not JSON", "1.5.2", std::nullopt},
        {"a numeric version", R"({"version":1.5,"build_date":"2024-11-02"})", std::nullopt},
        {"a null build date", R"({"version":"1.5.2","build_date":null})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readInstalledBuild(c.json);
        // ASSERT ends the test on a mismatch, so c.want is known to hold a pair wherever it is
        // read below.
        ASSERT_EQ(read.has_value(), c.want.has_value());
        if (read) {
            EXPECT_EQ(read->version, c.want->first);
            EXPECT_EQ(read->buildDate, c.want->second);
        }
    }
}

} // namespace
} // namespace ui
