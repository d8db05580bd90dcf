/*
 * Checks the cpuinfo parser on fixed texts, then the system_info service on a file written below
 * the test's system root. One generated sample serves both parts, so the counts of 8 logical and 4
 * physical processors must agree between them.
 */
#include "isolated_test.h"
#include "system_info.h"
#include "system_paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace platform::darwin {
namespace {

// Two sockets, two cores each, with hyper-threading: eight logical processors.
std::string xeon_cpuinfo()
{
    std::string text;
    // Physical id and core id for each processor. Entries i and i + 4 are the same, as
    // hyper-threads of one core are.
    const char* pairs[][2] = {{"0", "0"}, {"0", "1"}, {"1", "0"}, {"1", "1"},
                              {"0", "0"}, {"0", "1"}, {"1", "0"}, {"1", "1"}};
    for (int i = 0; i < 8; ++i) {
        text += "processor\t: " + std::to_string(i) + "\n";
        text += "vendor_id\t: GenuineIntel\n";
        text += "model name\t: Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz\n";
        // The first speed tells cutting from rounding: 2399.998 must come out as 2399, not 2400.
        text += "cpu MHz\t\t: " + std::string(i == 0 ? "2399.998" : "1200.000") + "\n";
        text += std::string("physical id\t: ") + pairs[i][0] + "\n";
        text += std::string("core id\t\t: ") + pairs[i][1] + "\n";
        // The second colon in the value must not disturb the parser, and the empty line closes the
        // block.
        text += "flags\t\t: fpu vme de: pse\n\n";
    }
    return text;
}

TEST(ParseCpuinfo, Cases)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t cpus;
        std::string first_brand;
        std::uint64_t first_mhz;
        std::uint32_t physical;
    };
    // Missing and malformed fields fall back to "" or 0 but do not drop the processor; only a
    // missing "processor" line does that.
    const Case cases[] = {
        {"two sockets with hyper-threading", xeon_cpuinfo(), 8, "Intel(R) Xeon(R) CPU E5-2680 v4 @ 2.40GHz", 2399, 4},
        {"empty", "", 0, "", 0, 0},
        {"no processor line", "model name\t: X\ncpu MHz\t: 1000\n", 0, "", 0, 0},
        {"no speed, no core ids, no final blank line", "processor\t: 0\nmodel name\t: ARMv8\n", 1, "ARMv8", 0, 0},
        {"CRLF lines and a speed that is not a number", "processor : 0\r\ncpu MHz : fast\r\n", 1, "", 0, 0},
        {"a speed beyond 64 bits", "processor : 0\ncpu MHz : 99999999999999999999999.5\n", 1, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto facts = parse_cpuinfo(c.text);
        ASSERT_EQ(facts.cpus.size(), c.cpus);
        if (c.cpus > 0) {
            EXPECT_EQ(facts.cpus[0].brand, c.first_brand);
            EXPECT_EQ(facts.cpus[0].mhz, c.first_mhz);
        }
        EXPECT_EQ(facts.physical_cores, c.physical);
    }
}

class CpuinfoFile : public qel_common::testing::IsolatedTest
{};

TEST_F(CpuinfoFile, ReadBelowTheSystemRoot)
{
    // The same reference is used before and after the file changes, so the test also shows that
    // results are not cached.
    auto& info = system_info();
    EXPECT_TRUE(info.logical_cpus().empty());
    EXPECT_FALSE(info.sysctl_u32("hw.physicalcpu"));

    std::filesystem::create_directories(system_root() / "proc");
    std::ofstream(system_root() / "proc/cpuinfo") << xeon_cpuinfo();
    EXPECT_EQ(info.logical_cpus().size(), 8u);
    EXPECT_EQ(info.sysctl_u32("hw.physicalcpu").value_or(0), 4u);
    EXPECT_FALSE(info.sysctl_u32("hw.logicalcpu"));

    // Opening the stream truncates the earlier file. One processor without ids remains, so the
    // core count is an error and not 0.
    std::ofstream(system_root() / "proc/cpuinfo") << "processor\t: 0\n";
    EXPECT_FALSE(info.sysctl_u32("hw.physicalcpu"));
}

} // namespace
} // namespace platform::darwin
