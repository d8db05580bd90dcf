/*
 * Checks the process-wide option maps: the built-in switches, the keep test, the key lists, writes
 * that span several maps, and the reset. Values go in through `OptionMapsWriter` and come back
 * through the maps' own lookups or the functions built on them. A writer keeps its write locks
 * until it is destroyed, so a test must let the writer's scope end before it reads a held map on
 * the same thread.
 */
#include "option_maps.h"

#include "isolated_test.h"
#include "process_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace qel_common::config {
namespace {

class OptionMaps : public testing::IsolatedTest
{
protected:
    // The writer dies on return, so the map is unlocked again before the caller's next read.
    static void put(OptionMap& map, std::string key, std::string value)
    {
        OptionMapsWriter writer{&map};
        writer.set(map, std::move(key), std::move(value));
    }
};

TEST_F(OptionMaps, SwitchesNeedTheExactValue)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> value;
        bool want;
    };
    struct Switch
    {
        const char* key;
        const char* on;
        // A plain function pointer lets one table of cases run against all three switches.
        bool (*test)();
    };
    const Switch switches[] = {
        {"register-device", "N", device_registration_disabled},
        {"disable-change-permanent-password", "Y", change_permanent_password_disabled},
        {"disable-unlock-pin", "Y", unlock_pin_disabled},
    };
    for (const auto& s : switches) {
        // The case-sensitivity probe is derived from the switch's own value: "N" gives "n", "Y"
        // gives "y".
        const std::string lower(1, static_cast<char>(std::tolower(s.on[0])));
        // The "word" row follows the switch as well: "yes" where "Y" turns it on, "no" where "N"
        // does, so a prefix match would fail here.
        const Case cases[] = {
            {"absent", std::nullopt, false},
            {"exact", s.on, true},
            {"lower case", lower, false},
            {"empty", "", false},
            {"word", s.on[0] == 'Y' ? "yes" : "no", false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(s.key) + ": " + c.name);
            {
                OptionMapsWriter writer{&builtin_settings()};
                // Clearing first removes what the previous case or switch left, so "absent" really
                // runs without the key.
                writer.clear(builtin_settings());
                if (c.value) {
                    writer.set(builtin_settings(), s.key, *c.value);
                }
            }
            // The writer's block has to be closed by now: the switch reads the map the writer had
            // locked, and would wait for ever on its own thread.
            EXPECT_EQ(s.test(), c.want);
        }
    }
}

TEST_F(OptionMaps, KeepTest)
{
    // With "1" in both maps, the value "1" could be refused by either rule, but "2" and "" differ
    // from the default and are refused by the override alone.
    put(override_settings(), "fixed", "1");
    put(default_settings(), "fixed", "1");
    put(default_settings(), "with-default", "Y");
    // An empty default is still an entry, so writing "" repeats it; for "free", which has no
    // entry, there is nothing to repeat.
    put(default_settings(), "default-empty", "");
    struct Case
    {
        const char* name;
        std::string key;
        std::string value;
        bool want;
    };
    const Case cases[] = {
        {"fixed by the override, same value", "fixed", "1", false},
        {"fixed by the override, other value", "fixed", "2", false},
        {"fixed by the override, empty", "fixed", "", false},
        {"equal to the default", "with-default", "Y", false},
        {"differs from the default", "with-default", "N", true},
        {"empty differs from the default", "with-default", "", true},
        {"equal to an empty default", "default-empty", "", false},
        {"no default", "free", "anything", true},
        {"default compared byte for byte", "with-default", "y", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keep_option_value(c.key, c.value, override_settings(), default_settings()), c.want);
    }
}

TEST_F(OptionMaps, KeyLists)
{
    EXPECT_EQ(kDisplayOptionKeys.size(), 29u);
    EXPECT_EQ(kLocalOptionKeys.size(), 48u);
    EXPECT_EQ(kSettingsOptionKeys.size(), 61u);
    EXPECT_EQ(kBuiltinSettingsKeys.size(), 35u);
    // One multiset over the four lists (173 entries) reveals a key repeated inside a list as well
    // as one shared between lists.
    std::multiset<std::string_view> all;
    all.insert(kDisplayOptionKeys.begin(), kDisplayOptionKeys.end());
    all.insert(kLocalOptionKeys.begin(), kLocalOptionKeys.end());
    all.insert(kSettingsOptionKeys.begin(), kSettingsOptionKeys.end());
    all.insert(kBuiltinSettingsKeys.begin(), kBuiltinSettingsKeys.end());
    // Only "touch-mode" stands in two lists; no list repeats a key.
    for (const auto& key : all) {
        EXPECT_EQ(all.count(key), key == "touch-mode" ? 2u : 1u) << key;
    }
    // The order of the lists carries meaning, so one first and one last entry are pinned besides
    // the sizes.
    EXPECT_EQ(kDisplayOptionKeys.front(), "view_only");
    EXPECT_EQ(kSettingsOptionKeys.back(), "enable-vpn-bypass");
}

TEST_F(OptionMaps, OneWriterHoldsSeveralMaps)
{
    put(override_display_settings(), "stale", "1");
    // Written only by the reader thread and read after `join()`, so it needs no lock of its own.
    std::string seen;
    // Declared outside the writer's block because the join must come after the locks are released;
    // joining inside would wait for a reader that waits for the writer.
    std::thread reader;
    {
        // `override_settings()` is named twice on purpose: the writer has to lock it once, since a
        // thread may not lock a `std::shared_mutex` it already owns.
        OptionMapsWriter writer{&override_display_settings(), &override_local_settings(), &override_settings(),
                                &builtin_settings(), &override_settings()};
        // A reader started now waits until the writer lets go, so it never sees half a scope.
        reader = std::thread([&] { seen = override_settings().get("view-only"); });
        writer.set(override_settings(), "view-only", "Y");
        writer.set(override_local_settings(), "theme", "dark");
        writer.set(builtin_settings(), "display-name", "first");
        // A second `set` of the same key replaces the first value.
        writer.set(builtin_settings(), "display-name", "second");
        writer.erase(override_display_settings(), "stale");
        writer.erase(override_display_settings(), "never-there");
        writer.set(override_display_settings(), "a", "1");
        writer.set(override_display_settings(), "b", "2");
        // Drops "a" and "b", written by this same writer; only the `set` after it survives in the
        // snapshot checked below.
        writer.clear(override_display_settings());
        writer.set(override_display_settings(), "view_only", "Y");
        // A map the writer does not hold is left alone.
        writer.set(default_settings(), "ignored", "1");
    }
    reader.join();
    EXPECT_EQ(seen, "Y");
    EXPECT_EQ(override_settings().snapshot(), (OptionValues{{"view-only", "Y"}}));
    EXPECT_EQ(override_local_settings().get("theme"), "dark");
    EXPECT_EQ(builtin_settings().get("display-name"), "second");
    EXPECT_EQ(override_display_settings().snapshot(), (OptionValues{{"view_only", "Y"}}));
    EXPECT_FALSE(default_settings().contains("ignored"));
    // `get` answers "" both for an absent key and for an empty value; `find` and `contains` tell
    // the two apart.
    EXPECT_EQ(default_settings().get("absent"), "");
    EXPECT_EQ(default_settings().find("absent"), std::nullopt);
}

TEST_F(OptionMaps, ResetEmptiesEveryMap)
{
    for (auto* map : {&override_settings(), &default_settings(), &override_local_settings(), &default_local_settings(),
                      &override_display_settings(), &default_display_settings(), &builtin_settings(),
                      &preset_password_settings()}) {
        // Each map gets an entry first, so finding it empty later proves the reset and not merely
        // an untouched map.
        put(*map, "k", "v");
    }
    process_state::reset_all();
    for (auto* map : {&override_settings(), &default_settings(), &override_local_settings(), &default_local_settings(),
                      &override_display_settings(), &default_display_settings(), &builtin_settings(),
                      &preset_password_settings()}) {
        EXPECT_TRUE(map->snapshot().empty());
    }
}

} // namespace
} // namespace qel_common::config
