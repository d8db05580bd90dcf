/*
 * Checks the fingerprint from its text form up to the state kept by the process. The first tests
 * pass fixed values through the field, text and digest functions and through the parsers of route,
 * networksetup and interface-list data. Machine then bundles fakes so that gathering can be run
 * with each source failing in turn, and the program fixture runs real processes, including ones
 * that flood or hang. The last fixture installs fakes for the whole process; since facts are
 * gathered at most once per process, its tests need a process that has none yet.
 */
#include "config/config.h"
#include "fake_system.h"
#include "fingerprint.h"
#include "hardware_facts.h"
#include "isolated_test.h"
#include "mac_address.h"
#include "system_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace qel_common::fingerprint {
namespace {

using namespace std::chrono_literals;
using platform::darwin::LinkEntry;

// The key of the AES standard's own example.
constexpr FingerprintKey kTestKey = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// SHA-512 of the empty input.
const std::string kEmptyDigest = "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                                 "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e";

// Lower-case digits, to match the expected literals.
std::string hex(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const auto b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The id and address go through their field functions, so both have the 16-byte width the block
// layout relies on; facts not set here keep the defaults of the struct.
HardwareFacts example_facts()
{
    HardwareFacts facts;
    facts.brand = "Intel(R) Core(TM) i7-8700B CPU @ 3.20GHz";
    facts.speed_max = "3200";
    facts.cores = "12";
    facts.physical_cores = "6";
    facts.id = id_field("123456789");
    facts.addr = addr_field("a4:83:e7:12:34:56");
    return facts;
}

TEST(DeviceFingerprint, Vectors)
{
    // Expected bytes computed independently (Python hashlib and cryptography) from the same texts.
    struct Case
    {
        const char* name;
        std::vector<std::string> names;
        std::string text;
        std::string want;
    };
    // The texts walk the split between digest and blocks: up to 32 bytes everything goes into the
    // blocks and the digest is that of empty input, while at 33 bytes the leading "x" alone is
    // hashed. The last 32 bytes of that case equal the 32-byte case, so their blocks match too.
    const Case cases[] = {
        {"eol alone: empty digest, the line feed in block 1, block 2 all zero",
         {"eol"},
         "\n",
         kEmptyDigest + "0d1933062742fe018cfe06e1a81aa001" + "c6a13b37878f5b826f4f8162a1c8d879"},
        {"17 bytes: one byte in block 1, sixteen in block 2",
         {},
         "abcdefghijklmnopq",
         kEmptyDigest + "d2568a7788909a658bd21b45d5bf7af18b591470257bcbc985e5c74d6e1477c4"},
        {"32 bytes: nothing hashed",
         {},
         "0123456789abcdef0123456789ABCDEF",
         kEmptyDigest + "281567ab2f4cf0d73d3198225b8b8393a5ba2b6280d433bccfe6a0461cb88c4e"},
        {"33 bytes: only the first byte hashed",
         {},
         "x0123456789abcdef0123456789ABCDEF",
         "a4abd4448c49562d828115d13a1fccea927f52b4d5459297f8b43e42da89238b"
         "c13626e43dcb38ddb082488927ec904fb42057443983e88585179d50551afe62"
         "281567ab2f4cf0d73d3198225b8b8393a5ba2b6280d433bccfe6a0461cb88c4e"},
        {"id twice: the two copies are the two blocks",
         {"id", "id"},
         "123456789       123456789       ",
         kEmptyDigest + "3285a3eb834a7bd9449350ead5dc7f3a3285a3eb834a7bd9449350ead5dc7f3a"},
        {"no name at all", {}, "", kEmptyDigest},
        {"only unknown names, case matters", {"EOL", "mac", ""}, "", kEmptyDigest},
    };
    const auto facts = example_facts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases without names give their text directly and check the bytes alone. The others also
        // prove that fact_text builds that text; the unknown names must add nothing.
        if (!c.names.empty()) {
            EXPECT_EQ(fact_text(facts, c.names), c.text);
        }
        EXPECT_EQ(hex(fingerprint_of_text(c.text, kTestKey)), c.want);
    }
}

TEST(DeviceFingerprint, FullListEndsWithTheIdAndAddressBlocks)
{
    // In the full list the id and address come last at 16 bytes each, so together they are exactly
    // the 32 bytes left out of the digest.
    const std::vector<std::string> all(kAllFactNames.begin(), kAllFactNames.end());
    const auto text = fact_text(example_facts(), all);
    EXPECT_EQ(text, "\nLEIntel(R) Core(TM) i7-8700B CPU @ 3.20GHz3200126"
                    "0macosx86_64123456789       a483e71234560000");
    const auto fingerprint = fingerprint_of_text(text, kTestKey);
    // 64 bytes of digest and two blocks of 16.
    ASSERT_EQ(fingerprint.size(), 96u);
    // A 16-byte text is all tail: it fills block one, at offset 64, and leaves block two zero.
    // Bytes 64 to 79 are therefore that field encrypted alone.
    const auto id_only = fingerprint_of_text("123456789       ", kTestKey);
    const auto addr_then_zero = fingerprint_of_text("a483e71234560000", kTestKey);
    // The id is block 1 and the address block 2: each encrypted on its own.
    EXPECT_TRUE(std::equal(id_only.begin() + 64, id_only.begin() + 80, fingerprint.begin() + 64));
    // The offsets differ on purpose: the address alone lies in block one at 64, but in the full
    // list it is block two at 80. They can match only if no block depends on the one before.
    EXPECT_TRUE(std::equal(addr_then_zero.begin() + 64, addr_then_zero.begin() + 80, fingerprint.begin() + 80));
}

TEST(DeviceFingerprint, Fields)
{
    struct Case
    {
        const char* name;
        std::string id;
        std::string want;
    };
    // The accented letter takes two bytes, C3 A9. After 15 letters it fills bytes 15 and 16, so
    // the cut at 16 lands on A9, backs up to 15, and one space restores the width. After 14
    // letters it ends at byte 15 and the cut at 16 needs no move.
    const Case cases[] = {
        {"nine digits padded", "123456789", "123456789       "},
        {"longer than 16 bytes cut", "12345678901234567890", "1234567890123456"},
        {"empty", "", "                "},
        {"a character across byte 16 is left out whole", "abcdefghijklmno\xC3\xA9z", "abcdefghijklmno "},
        {"a character ending at byte 16 stays", "abcdefghijklmn\xC3\xA9z", "abcdefghijklmn\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(id_field(c.id), c.want);
    }
    // Twelve digits remain without the colons, and four zeros bring them to 16. An empty MAC
    // becomes sixteen zeros, so the address field still fills its block.
    EXPECT_EQ(addr_field("a4:83:e7:12:34:56"), "a483e71234560000");
    EXPECT_EQ(addr_field(""), "0000000000000000");
}

TEST(DeviceFingerprintMac, RouteOutput)
{
    struct Case
    {
        const char* name;
        std::string output;
        std::optional<std::string> want;
    };
    // The word is matched as a substring, so "interfaces: a b" already decides the result and the
    // proper line after it is not read. What counts is the last word of that line, whatever stands
    // between.
    const Case cases[] = {
        {"the Mac's layout", testing::kMacRouteOutput, "en0"},
        {"CRLF lines", "gateway: 10.0.0.1\r\ninterface: en1\r\n", "en1"},
        {"first line holding the word wins", "interfaces: a b\ninterface: en0\n", "b"},
        {"the word anywhere, last word taken", "x interface y utun3  \n", "utun3"},
        {"no such line", "route: writing to routing socket: not in table\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"unfinished last line", "  interface: en5", "en5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(route_interface(c.output), c.want);
    }
    EXPECT_TRUE(is_plain_interface_name("en0"));
    EXPECT_TRUE(is_plain_interface_name("bridge100.v-1_"));
    EXPECT_FALSE(is_plain_interface_name(""));
    // Sixteen letters, one more than the limit of 15.
    EXPECT_FALSE(is_plain_interface_name("abcdefghijklmnop"));
    EXPECT_FALSE(is_plain_interface_name("en0;reboot"));
    EXPECT_FALSE(is_plain_interface_name("../../x"));
}

TEST(DeviceFingerprintMac, NetworksetupOutput)
{
    struct Case
    {
        const char* name;
        std::string output;
        std::optional<std::string> want;
    };
    // The pattern needs no word boundary: in "x1:a4:..." the match starts at a4 and stops after
    // six pairs, leaving ":77" out. With "g4" ruled out, just five pairs remain, which is too few.
    // Letters keep the case they were printed in, and that case reaches the fingerprint.
    const Case cases[] = {
        {"the Mac's layout", testing::kMacNetworksetupOutput, "a4:83:e7:12:34:56"},
        {"upper case kept", "Ethernet Address: A4:83:E7:12:34:56 (Device: en0)", "A4:83:E7:12:34:56"},
        {"first of two", "11:22:33:44:55:66 and aa:bb:cc:dd:ee:ff", "11:22:33:44:55:66"},
        {"inside a longer run", "x1:a4:83:e7:12:34:56:77", "a4:83:e7:12:34:56"},
        {"five groups", "a4:83:e7:12:34", std::nullopt},
        {"not hexadecimal", "g4:83:e7:12:34:56", std::nullopt},
        {"no address", "en9 is not a hardware port\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(networksetup_mac(c.output), c.want);
    }
}

TEST(DeviceFingerprintMac, InterfaceListFallback)
{
    const std::vector<std::uint8_t> mac = {0xA4, 0x83, 0xE7, 0x12, 0x34, 0x56};
    struct Case
    {
        const char* name;
        std::vector<LinkEntry> entries;
        std::string want;
    };
    // An entry passes when its name and address lengths add up to less than 12. "bridge0" gives 7
    // + 6 = 13 and "abcdef" 6 + 6 = 12, so both are passed over, while "abcde" gives 11 and is
    // taken. The nine-byte address of en0 gives 3 + 9 = 12 and fails although its name is short.
    const Case cases[] = {
        {"bridge0 passed over, en0 taken", {{"bridge0", mac}, {"en0", {0x0a, 1, 2, 3, 4, 0xff}}}, "0A:01:02:03:04:FF"},
        {"all-zero address skipped", {{"lo", {0, 0, 0, 0, 0, 0}}, {"en1", mac}}, "A4:83:E7:12:34:56"},
        {"empty and short addresses skipped",
         {{"gif0", {}}, {"stf0", {1, 2, 3, 4, 5}}, {"en2", mac}},
         "A4:83:E7:12:34:56"},
        {"name and address must stay under 12 bytes", {{"abcdef", mac}, {"abcde", mac}}, "A4:83:E7:12:34:56"},
        {"a longer address counts in the sum",
         {{"en0", {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"en1", mac}},
         "A4:83:E7:12:34:56"},
        {"none qualifies", {{"bridge0", mac}, {"lo0", {}}}, ""},
        {"empty list", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(interface_list_mac(c.entries), c.want);
    }
}

// Holds what gathering reads: the fake system, the fake runner and the interface list. Untouched,
// it has an empty interface list.
struct Machine
{
    testing::FakeSystemInfo system;
    testing::FakeCommandRunner runner;
    Result<std::vector<LinkEntry>> entries = std::vector<LinkEntry>{};

    // The lambda keeps a pointer to this Machine and reads entries when it is called, so the
    // Machine must outlive the returned sources.
    MacSources sources()
    {
        return {runner, "/sbin/route", "/usr/sbin/networksetup", platform::darwin::RunLimits{},
                [this] { return entries; }};
    }
};

TEST(DeviceFingerprintFacts, GatheringFromRecordedOutputs)
{
    Machine mac;
    // Two processors of different speed show which one counts: brand and speed come from the
    // first, cores is the length of the list, and the physical count is asked for separately,
    // which is why it can be 8 here beside 2 cores.
    mac.system.cpus = {{"Apple M2", 3504}, {"Apple M2", 2424}};
    mac.system.physical_cpus = 8;
    mac.runner.answer("/sbin/route", std::string(testing::kMacRouteOutput));
    mac.runner.answer("/usr/sbin/networksetup", std::string(testing::kMacNetworksetupOutput));
    const auto facts = gather_hardware_facts(mac.system, mac.sources(), "123456789");
    HardwareFacts want;
    want.brand = "Apple M2";
    want.speed_max = "3504";
    want.cores = "2";
    want.physical_cores = "8";
    want.id = "123456789       ";
    want.addr = "a483e71234560000";
    EXPECT_EQ(facts, want);
    // The order matters: the second command's "en0" is taken from the output of the first.
    const auto runs = mac.runner.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-n", "get", "default"}));
    EXPECT_EQ(runs[1].args, (std::vector<std::string>{"-getmacaddress", "en0"}));
    // Default limits were passed in the sources; seeing them here shows that they reach the
    // runner.
    EXPECT_EQ(runs[1].limits.max_output_bytes, 65536u);
    EXPECT_EQ(runs[1].limits.timeout, 5s);
}

TEST(DeviceFingerprintFacts, FallbacksOfEveryFact)
{
    const std::vector<LinkEntry> entries = {{"bridge0", {1, 2, 3, 4, 5, 6}},
                                            {"en0", {0xA4, 0x83, 0xE7, 0x12, 0x34, 0x56}}};
    struct Case
    {
        const char* name;
        std::optional<std::string> route;
        std::optional<std::string> networksetup;
        std::size_t runs;
        Result<std::vector<LinkEntry>> entries;
        std::string addr;
    };
    // Letter case tells the sources apart: networksetup would give "a483...", the interface list
    // gives "A483...". A run count of 1 means networksetup was never started because route yielded
    // no usable name; 2 means it ran and gave no address.
    const Case cases[] = {
        {"route cannot start", std::nullopt, testing::kMacNetworksetupOutput, 1, entries, "A483E71234560000"},
        {"route prints no interface line", "not in table\n", testing::kMacNetworksetupOutput, 1, entries,
         "A483E71234560000"},
        {"route prints non-UTF-8", "interface: en0\xff\n", testing::kMacNetworksetupOutput, 1, entries,
         "A483E71234560000"},
        {"an interface name that is no plain name is never passed on", "interface: -rf;x\n",
         testing::kMacNetworksetupOutput, 1, entries, "A483E71234560000"},
        {"networksetup prints no address", testing::kMacRouteOutput, "en0 is not a hardware port\n", 2, entries,
         "A483E71234560000"},
        {"networksetup cannot start", testing::kMacRouteOutput, std::nullopt, 2, entries, "A483E71234560000"},
        {"no MAC anywhere", std::nullopt, std::nullopt, 1, std::vector<LinkEntry>{}, "0000000000000000"},
        {"the interface list cannot be read", std::nullopt, std::nullopt, 1,
         make_error(ErrorKind::Other, "getifaddrs failed"), "0000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine mac;
        mac.entries = c.entries;
        // A program left without an answer is how a case makes it fail to start; the attempt still
        // counts as a run.
        if (c.route) {
            mac.runner.answer("/sbin/route", *c.route);
        }
        if (c.networksetup) {
            mac.runner.answer("/usr/sbin/networksetup", *c.networksetup);
        }
        const auto facts = gather_hardware_facts(mac.system, mac.sources(), "123456789");
        EXPECT_EQ(facts.addr, c.addr);
        EXPECT_EQ(mac.runner.runs().size(), c.runs);
        // No processor and a failing system control.
        EXPECT_EQ(facts.brand, "");
        EXPECT_EQ(facts.speed_max, "");
        // An empty processor list counts as 0 cores, while an unreadable physical count falls back
        // to 1.
        EXPECT_EQ(facts.cores, "0");
        EXPECT_EQ(facts.physical_cores, "1");
        EXPECT_EQ(facts.mem_total, "0");
    }

    Machine odd;
    // C0 AF is not valid UTF-8, so the brand is dropped. The speed of 0 is still written as "0",
    // unlike the empty text used when there is no processor at all.
    odd.system.cpus = {{"bad \xC0\xAF brand", 0}};
    const auto facts = gather_hardware_facts(odd.system, odd.sources(), "");
    EXPECT_EQ(facts.brand, "");
    EXPECT_EQ(facts.speed_max, "0");
    EXPECT_EQ(facts.cores, "1");
}

// Writes small shell scripts into the test's scratch directory, to be run as route and
// networksetup.
class DeviceFingerprintPrograms : public testing::IsolatedTest
{
protected:
    std::filesystem::path script(const std::string& name, const std::string& body)
    {
        return qel_common::testing::write_shell_script(scratch(), name, body);
    }
};

TEST_F(DeviceFingerprintPrograms, TheMainPathRunsHere)
{
    platform::darwin::SpawnCommandRunner runner;
    const auto networksetup = system_paths::get(system_paths::Entry::Networksetup);
    const auto lo = runner.run(networksetup, {"-getmacaddress", "lo"}, {});
    ASSERT_TRUE(lo) << lo.error().text;
    EXPECT_EQ(*lo, "Ethernet Address: 00:00:00:00:00:00 (Device: lo)\n");
    // An all-zero address is accepted from networksetup, whereas the interface list skips one.
    EXPECT_EQ(networksetup_mac(*lo), "00:00:00:00:00:00");
    // The "?" stands for a failed run, so these two lines demand a successful run that prints
    // nothing.
    EXPECT_EQ(runner.run(networksetup, {"-getmacaddress", "no-such-if0"}, {}).value_or("?"), "");
    EXPECT_EQ(runner.run(networksetup, {"-listallhardwareports"}, {}).value_or("?"), "");

    // The stand-in route names the interface of the kernel's default route, if there is one.
    std::ifstream table("/proc/net/route");
    std::string line;
    std::optional<std::string> default_interface;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        // The default route is the row whose destination and mask are both zero, and the first
        // such row wins. The heading row fails the comparison, and if the table cannot be opened
        // the loop never runs and no interface is expected.
        if (fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask &&
            destination == "00000000" && mask == "00000000") {
            default_interface = iface;
            break;
        }
    }
    const auto route = runner.run(system_paths::get(system_paths::Entry::Route), {"-n", "get", "default"}, {});
    ASSERT_TRUE(route) << route.error().text;
    // Without a default route both sides must be empty, so the test also holds on a machine with
    // no network.
    EXPECT_EQ(route_interface(*route), default_interface) << *route;
}

TEST_F(DeviceFingerprintPrograms, FloodingAndHangingProgramsAreKilledAndTheListIsUsed)
{
    struct Case
    {
        const char* name;
        std::string route;
        std::string networksetup;
    };
    // Each script prints, or would print, something usable before it is stopped: the hanging
    // networksetup even delivers a full address first. Its lower-case ending in 56 must not
    // appear, since the output of a stopped program is discarded whole.
    const Case cases[] = {
        {"route floods", "exec /usr/bin/yes interface: en0", "echo a4:83:e7:12:34:56"},
        {"route hangs", "exec /bin/sleep 30", "echo a4:83:e7:12:34:56"},
        {"networksetup floods", "echo interface: en0", "exec /usr/bin/yes a4:83:e7:12:34:56"},
        {"networksetup hangs", "echo interface: en0", "echo a4:83:e7:12:34:56; exec /bin/sleep 30"},
    };
    platform::darwin::SpawnCommandRunner runner;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate number per case gives each its own script files.
        const auto tag = std::to_string(index++);
        // With 4096 bytes and 200 ms, a flood or a 30-second sleep ends quickly.
        const MacSources sources{runner, script("route" + tag, c.route), script("networksetup" + tag, c.networksetup),
                                 platform::darwin::RunLimits{4096, 200ms}, [] {
                                     // The list's address ends in 57 and the scripts' in 56, so
                                     // the result shows where it came from.
                                     return Result<std::vector<LinkEntry>>(
                                         std::vector<LinkEntry>{{"en0", {0xA4, 0x83, 0xE7, 0x12, 0x34, 0x57}}});
                                 }};
        EXPECT_EQ(find_mac_address(sources), "A4:83:E7:12:34:57");
    }
}

// Puts fakes in place for the whole process, because the functions under test take no sources and
// look them up globally.
class DeviceFingerprintProcess : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        system_->cpus = {{"Apple M2", 3504}};
        system_->physical_cpus = 8;
        // The fake answers are found by program path, so these paths must equal the overrides set
        // below.
        runner_->answer("/mac/route", std::string(testing::kMacRouteOutput));
        runner_->answer("/mac/networksetup", std::string(testing::kMacNetworksetupOutput));
        system_paths::set_override(system_paths::Entry::Route, "/mac/route");
        system_paths::set_override(system_paths::Entry::Networksetup, "/mac/networksetup");
        platform::darwin::set_system_info(system_);
        platform::darwin::set_command_runner(runner_);
    }

    // The test shares ownership of both fakes with the process, so it can still read the recorded
    // runs after the calls.
    std::shared_ptr<testing::FakeSystemInfo> system_ = std::make_shared<testing::FakeSystemInfo>();
    std::shared_ptr<testing::FakeCommandRunner> runner_ = std::make_shared<testing::FakeCommandRunner>();
};

TEST_F(DeviceFingerprintProcess, FactsGatheredOnceAndTheCacheFilledFromTheSecondCall)
{
    const std::vector<std::string> all(kAllFactNames.begin(), kAllFactNames.end());
    // No cache at all differs from an empty one: this holds only while the process has not
    // gathered its facts.
    EXPECT_EQ(fingerprint_cache_snapshot(), std::nullopt);

    const auto first = cached_device_fingerprint(all);
    HardwareFacts want;
    want.brand = "Apple M2";
    want.speed_max = "3504";
    want.cores = "1";
    want.physical_cores = "8";
    // The gathered id comes from the configuration, so the expected one is read from there as
    // well.
    want.id = id_field(config::get_id());
    want.addr = "a483e71234560000";
    EXPECT_EQ(first, fingerprint_of_text(fact_text(want, all), configured_fingerprint_key()));
    // The first call gathered the facts and created the cache but stored nothing in it, so it
    // exists and is empty.
    ASSERT_TRUE(fingerprint_cache_snapshot());
    EXPECT_TRUE(fingerprint_cache_snapshot()->empty());

    // The facts now exist, so this second call computes the same bytes again and stores them.
    EXPECT_EQ(cached_device_fingerprint(all), first);
    const auto cache = fingerprint_cache_snapshot();
    ASSERT_EQ(cache->size(), 1u);
    // The cache key is the names run together in the order asked, with no separator.
    EXPECT_EQ(cache->begin()->first, "eolendiannessbrandspeed_maxcoresphysical_coresmem_totalplatformarchidaddr");
    EXPECT_EQ(cache->begin()->second, first);

    // Served from the cache: the facts are not gathered again, the programs not run again.
    EXPECT_EQ(cached_device_fingerprint(all), first);
    // One run of route and one of networksetup, both from the first call.
    EXPECT_EQ(runner_->runs().size(), 2u);
    // A single line feed still gives 64 + 32 = 96 bytes. This function goes past the cache, so the
    // number of entries stays at 1 and no program runs again.
    EXPECT_EQ(device_fingerprint({"eol"}).size(), 96u);
    EXPECT_EQ(runner_->runs().size(), 2u);
    EXPECT_EQ(fingerprint_cache_snapshot()->size(), 1u);
}

TEST_F(DeviceFingerprintProcess, ConcurrentFirstCallsGatherOnce)
{
    const std::vector<std::string> all(kAllFactNames.begin(), kAllFactNames.end());
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never moves and each thread writes only its
    // own element.
    std::vector<std::vector<std::uint8_t>> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, i] { results[i] = cached_device_fingerprint(all); });
    }
    // Joining first makes the results and the recorded runs complete before they are read.
    for (auto& thread : threads) {
        thread.join();
    }
    // Eight first calls at once still make one gathering: route once and networksetup once.
    EXPECT_EQ(runner_->runs().size(), 2u);
    for (const auto& result : results) {
        EXPECT_EQ(result, results[0]);
    }
}

} // namespace
} // namespace qel_common::fingerprint
