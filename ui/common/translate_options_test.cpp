/*
 * Checks translation, option conversion, caching and version order against a fake core that
 * records calls and can be scripted to give fixed answers. Table-driven cases name themselves
 * through SCOPED_TRACE, so a failure tells which row broke. Because some facts are read once per
 * instance, tests that need a custom client build a fixture of their own rather than change the
 * shared one.
 */
#include "translate_options.h"

#include "option_rules.h"

#include <app_harness.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

using testing::InstanceFixture;

class TranslateOptions : public ::testing::Test
{
protected:
    void SetUp() override { f.init(); }
    UiInstance& instance() { return *f.instance; }

    InstanceFixture f;
};

TEST_F(TranslateOptions, FailedToTextsSplitIntoKeys)
{
    // With the same answer for every key, the number of T's in the result shows how many pieces
    // were translated.
    f.core.answer("translate", "T");
    struct Case
    {
        const char* name;
        const char* text;
        const char* want;
        std::size_t coreCalls;
    };
    const Case cases[] = {
        {"split at every separator", "Failed to connect: timeout: again", "T: T: T", 3},
        {"Failed to without a separator goes whole", "Failed to connect", "T", 1},
        {"other texts go whole", "Home: page", "T", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record so that each row counts its own calls only.
        f.core.clearCalls();
        EXPECT_EQ(translate(instance(), c.text), c.want);
        EXPECT_EQ(f.core.callCount("translate"), c.coreCalls);
    }
    // Without the script, the recorded arguments show which keys were asked, in what order and
    // with which locale.
    f.core.clearScript("translate");
    f.core.clearCalls();
    translate(instance(), "Failed to connect: timeout");
    const std::vector<std::string> want = {"translate(Failed to connect, " + localeName(instance()) + ")",
                                           "translate(timeout, " + localeName(instance()) + ")"};
    EXPECT_EQ(f.core.calls(), want);
}

TEST_F(TranslateOptions, TranslateWithPlaceholders)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::vector<std::pair<std::string, std::string>> values;
        const char* want;
    };
    // The row "in map order" depends on the sequence: b first turns "{a}{b}" into "{a}{a}", then a
    // makes it "xx". The other way round would leave "x{a}". The last row would never end if the
    // search started again at the inserted value.
    const Case cases[] = {
        {"filled", "{n} files", {{"n", "3"}}, "3 files"},
        {"missing placeholder leaves the text", "no count here", {{"n", "3"}}, "no count here"},
        {"named twice, replaced twice", "{id} and {id}", {{"id", "7"}}, "7 and 7"},
        {"in map order", "{a}{b}", {{"b", "{a}"}, {"a", "x"}}, "xx"},
        {"value naming itself", "{a}", {{"a", "{a}{a}"}}, "{a}{a}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translateWith(instance(), c.text, c.values), c.want);
    }
}

TEST_F(TranslateOptions, Option2Bool)
{
    struct Case
    {
        const char* name;
        const char* key;
        const char* value;
        bool want;
    };
    // The empty value is the telling one: it reads as on for enable- keys and for the unlisted
    // kind, but as off for allow- keys and stop-service.
    const Case cases[] = {
        {"unset enable- is on", "enable-udp-punch", "", true},
        {"enable- off by N", "enable-lan-discovery", "N", false},
        {"unset allow- is off", "allow-auto-update", "", false},
        {"allow- on by Y", "allow-auto-update", "Y", true},
        {"force-always-relay N", "force-always-relay", "N", false},
        {"stop-service unset", "stop-service", "", false},
        {"direct-server Y", "direct-server", "Y", true},
        {"other unset is on", "keep-awake-during-outgoing-sessions", "", true},
        {"other N is off", "keep-awake-during-outgoing-sessions", "N", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(helpers::option2bool(c.key, c.value), c.want);
    }
}

TEST_F(TranslateOptions, Bool2OptionByBuild)
{
    struct Case
    {
        const char* name;
        const char* key;
        bool on;
        const char* ordinary;
        const char* custom;
    };
    // An ordinary client stores the empty text where the wish equals the default, as with
    // enable-lan-discovery on, while a custom client stores the letter. The webrtc and udp punch
    // rows expect the letter from both kinds.
    const Case cases[] = {
        {"webrtc on", "enable-webrtc", true, "Y", "Y"},
        {"udp punch off", "enable-udp-punch", false, "N", "N"},
        {"other enable- on", "enable-lan-discovery", true, "", "Y"},
        {"other enable- off", "enable-lan-discovery", false, "N", "N"},
        {"allow- off", "allow-auto-update", false, "", "N"},
        {"allow- on", "allow-auto-update", true, "Y", "Y"},
        {"other key off", "theme-dark", false, "N", "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two fresh instances per row, since the custom-client flag stays with an instance once
        // read.
        InstanceFixture ordinary;
        ordinary.init();
        EXPECT_EQ(bool2option(*ordinary.instance, c.key, c.on), c.ordinary);
        InstanceFixture custom;
        // Scripted before init() so that the first read, whenever it comes, already finds the flag
        // set.
        custom.core.answer("isCustomClient", true);
        custom.init();
        EXPECT_EQ(bool2option(*custom.instance, c.key, c.on), c.custom);
    }
}

TEST_F(TranslateOptions, CustomDefaults)
{
    EXPECT_EQ(defaultOptionTheme(instance()), "");
    EXPECT_EQ(defaultOptionAccessMode(instance()), "");
    InstanceFixture custom;
    custom.core.answer("isCustomClient", true);
    custom.init();
    auto& i = *custom.instance;
    EXPECT_EQ(defaultOptionYes(i), "Y");
    EXPECT_EQ(defaultOptionNo(i), "N");
    EXPECT_EQ(defaultOptionTheme(i), "system");
    EXPECT_EQ(defaultOptionLang(i), "default");
    EXPECT_EQ(defaultOptionApproveMode(i), "password-click");
    EXPECT_EQ(defaultOptionAccessMode(i), "custom");
    // The core now says otherwise, but the kept flag still decides, and the seven default lookups
    // add up to one core call.
    custom.core.answer("isCustomClient", false);
    EXPECT_EQ(defaultOptionYes(i), "Y") << "asked once per instance";
    EXPECT_EQ(custom.core.callCount("isCustomClient"), 1u);
}

TEST_F(TranslateOptions, GettersAndSettersPerScope)
{
    f.core.setOption("main", "allow-auto-update", "Y");
    f.core.setOption("local", "enable-confirm-closing-tabs", "N");
    // The scope carries the peer's id, so peer 78 below has no value of its own and falls back to
    // off.
    f.core.setOption("peer,77", "allow-wayland-keyboard", "Y");
    EXPECT_TRUE(mainGetBoolOptionSync(instance(), "allow-auto-update"));
    EXPECT_FALSE(mainGetLocalBoolOptionSync(instance(), "enable-confirm-closing-tabs"));
    EXPECT_TRUE(mainGetPeerBoolOptionSync(instance(), "77"));
    EXPECT_FALSE(mainGetPeerBoolOptionSync(instance(), "78"));

    bool asyncValue = false;
    // The lambda captures nothing and takes its data as parameters: the closure is gone after this
    // statement while the coroutine may still run, so captures would dangle. Both references name
    // objects that outlive the run below.
    instance().spawn([](UiInstance& i, bool& out) -> Task<void> {
        // Read before the write that follows, so it must still see the "Y" set above.
        out = co_await mainGetBoolOption(i, "allow-auto-update");
        co_await mainSetBoolOption(i, "allow-auto-update", false);
        co_await mainSetLocalBoolOption(i, "enable-confirm-closing-tabs", true);
        co_await mainSetBoolOption(i, "stop-service", true);
    }(instance(), asyncValue));
    // The results are checked only after this has driven the spawned task to its end.
    f.scheduler->runUntilIdle();
    EXPECT_TRUE(asyncValue);
    EXPECT_EQ(f.core.option("main", "allow-auto-update"), std::nullopt) << "off stores the empty text: the default";
    // Here on is the default of an enable- key, so storing true clears the "N" set above.
    EXPECT_EQ(f.core.option("local", "enable-confirm-closing-tabs"), std::nullopt);
    // For stop-service on is not the default, so the letter itself is stored.
    EXPECT_EQ(f.core.option("main", "stop-service"), "Y");
}

TEST_F(TranslateOptions, BuildInChecks)
{
    f.core.setOption("buildin", "disable-change-permanent-password", "Y");
    f.core.setOption("buildin", "disable-unlock-pin", "y");
    EXPECT_TRUE(isChangePermanentPasswordDisabled(instance()));
    EXPECT_FALSE(isUnlockPinDisabled(instance())) << "exactly Y";
    EXPECT_FALSE(isOptionFixed(instance(), "api-server"));
    f.core.answer("mainIsOptionFixed", true);
    EXPECT_TRUE(isOptionFixed(instance(), "api-server"));
}

TEST_F(TranslateOptions, AppNameIsAskedAgainWhileEmpty)
{
    f.core.answer("mainGetAppNameSync", "");
    EXPECT_EQ(appName(instance()), "");
    EXPECT_EQ(appName(instance()), "");
    f.core.clearScript("mainGetAppNameSync");
    EXPECT_EQ(appName(instance()), "Varno");
    EXPECT_EQ(appName(instance()), "Varno");
    // Two empty answers and the first real name make three calls; the fourth lookup is served from
    // the instance.
    EXPECT_EQ(f.core.callCount("mainGetAppNameSync"), 3u);
}

TEST_F(TranslateOptions, VersionCmpComparesWithoutOverflow)
{
    struct Case
    {
        const char* name;
        std::int64_t a;
        std::int64_t b;
        int want;
    };
    // The difference of 2^62 and -2^62 is 2^63, one more than a signed 64-bit number can hold, so
    // a subtraction would give the wrong sign or worse.
    constexpr std::int64_t k2p62 = std::int64_t(1) << 62;
    const Case cases[] = {
        {"numbers 2^62 apart, a larger", k2p62, -k2p62, 1},
        {"numbers 2^62 apart, a smaller", -k2p62, k2p62, -1},
        {"equal", 7, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answers are used up in order, so versionCmp() must ask for a before b; the reverse
        // would flip the expected signs.
        f.core.answerOnce("versionToNumber", c.a);
        f.core.answerOnce("versionToNumber", c.b);
        EXPECT_EQ(versionCmp(instance(), "a", "b"), c.want);
    }
    // With the scripted answers used up, real version texts are compared: 1.10.0 is the newer one,
    // though as plain text it would sort before 1.2.3.
    EXPECT_EQ(versionCmp(instance(), "1.2.3", "1.10.0"), -1);
    EXPECT_EQ(versionCmp(instance(), "2.0.0", "1.99.99"), 1);
    EXPECT_EQ(versionCmp(instance(), "1.4.1", "1.4.1"), 0);
}

TEST_F(TranslateOptions, SupportedLocales)
{
    EXPECT_EQ(supportedLocales.size(), 43u);
    EXPECT_EQ(supportedLocales.front(), "en_US");
    // The array's size is part of its type, so a dropped entry would leave the count at 43 and an
    // empty text at the end; this line notices that.
    EXPECT_EQ(supportedLocales.back(), "hr");
}

} // namespace
} // namespace ui
