/*
 * Checks how the stored theme option is read as a mode, what a change of mode stores and tells the
 * core, and how windows take the mode up at start and from the core's theme event. The first two
 * tests work on a single InstanceFixture; the last two start whole windows in an AppHarness and
 * also read the palette. Changes are spawned or posted, so the scheduler has to run until idle
 * before their results are checked.
 */
#include "shell_neighbours.h"

#include <app_harness.h>
#include <platform_ffi.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace ui {
namespace {

using testing::AppHarness;
using testing::InstanceFixture;

TEST(ThemeDataMode, StoredValuesReadAsModes)
{
    InstanceFixture f;
    f.init();
    struct Case
    {
        const char* stored;
        ThemeMode want;
    };
    // The match is exact: "Dark" with a capital reads as system, just like the unknown "x" and the
    // empty text.
    const Case cases[] = {{"light", ThemeMode::light},   {"dark", ThemeMode::dark}, {"", ThemeMode::system},
                          {"system", ThemeMode::system}, {"x", ThemeMode::system},  {"Dark", ThemeMode::system}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        f.core.setOption("local", "theme", c.stored);
        EXPECT_EQ(MyTheme::getThemeModePreference(*f.instance), c.want);
    }
}

// The main window's choice is stored, told to the core, and the host window follows.
void changeInMain(InstanceFixture& f, ThemeMode mode, int& hooks)
{
    f.instance->desktopType = DesktopType::main;
    // The hook holds a reference to the caller's counter, which must outlive any run of the hook.
    MyTheme::setAfterChange(*f.instance, [&hooks] { ++hooks; });
    f.instance->spawn(MyTheme::changeDarkMode(*f.instance, mode));
    // Runs the spawned change to its end, so callers can check results straight away.
    f.scheduler->runUntilIdle();
}

TEST(ThemeDataMode, SystemModeStoresTheBuildsDefault)
{
    struct Case
    {
        const char* name;
        bool custom;
        ThemeMode mode;
        const char* stored;
        const char* told;
    };
    // Stored and told texts differ in one case: an ordinary build in system mode stores "" but
    // tells the core "system".
    const Case cases[] = {
        {"ordinary build, system", false, ThemeMode::system, "", "system"},
        {"custom client, system", true, ThemeMode::system, "system", "system"},
        {"dark", false, ThemeMode::dark, "dark", "dark"},
        {"light in a custom client", true, ThemeMode::light, "light", "light"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceFixture f;
        f.core.answer("isCustomClient", c.custom);
        f.init();
        // No case expects this value, so a change that stores nothing fails even where the
        // expected text is empty.
        f.core.setOption("local", "theme", "unchanged");
        // Drops the calls made during start-up, so the searches below find those of the change.
        f.core.clearCalls();
        int hooks = 0;
        changeInMain(f, c.mode, hooks);
        // The empty text unsets the option.
        EXPECT_EQ(f.core.option("local", "theme").value_or(""), c.stored);
        const auto calls = f.core.calls();
        const auto told = std::find(calls.begin(), calls.end(), std::string("mainChangeTheme(") + c.told + ")");
        const auto stored =
            std::find(calls.begin(), calls.end(), std::string("mainSetLocalOption(theme, ") + c.stored + ")");
        // A missing told call would be end() and let the order check pass, hence this assert. A
        // missing stored call needs none: end() is never less than told.
        ASSERT_NE(told, calls.end());
        EXPECT_LT(stored, told) << "stored first, then told";
        EXPECT_EQ(hooks, 1) << "the host window's appearance follows after the core was told";
        EXPECT_EQ(MyTheme::currentMode(*f.instance).get(), c.mode);
    }
}

TEST(ThemeDataMode, WindowsStartInTheStoredMode)
{
    AppHarness app;
    app.core.setOption("local", "theme", "dark");
    auto& main = app.start({});
    auto& session = app.start({"multi_window", "2", R"({"type":2})"});
    app.runUntilIdle();
    for (UiInstance* window : {&main, &session}) {
        EXPECT_EQ(MyTheme::currentMode(*window).get(), ThemeMode::dark);
        // rgba() is 0xAARRGGBB, so this is opaque with red 0E, green 10 and blue 13.
        EXPECT_EQ(window->window()->palette().color(QPalette::Window).rgba(), 0xFF0E1013u);
    }
}

TEST(ThemeDataMode, ASubWindowStoresNothingAndFollowsTheEvent)
{
    AppHarness app;
    auto& session = app.start({"multi_window", "2", R"({"type":2})"});
    auto& main = app.start({});
    app.runUntilIdle();
    // Differs from the event's "dark", so the mode checked below can't have come from the option.
    app.core.setOption("local", "theme", "light");
    app.core.clearCalls();
    app.core.postText("file transfer", R"({"name":"theme","dark":"dark"})");
    app.runUntilIdle();
    EXPECT_EQ(MyTheme::currentMode(session).get(), ThemeMode::dark);
    EXPECT_EQ(session.window()->palette().color(QPalette::Window).rgba(), 0xFF0E1013u) << "its window shows it";
    // Counted before the main window's own change below, which would add calls of its own.
    EXPECT_EQ(app.core.callCount("mainSetLocalOption"), 0u);
    EXPECT_EQ(app.core.callCount("mainChangeTheme"), 0u);
    EXPECT_EQ(app.core.option("local", "theme"), std::optional<std::string>("light"));

    // The main window's change reaches the sub-window through the core.
    main.spawn(MyTheme::changeDarkMode(main, ThemeMode::light));
    app.runUntilIdle();
    EXPECT_EQ(MyTheme::currentMode(session).get(), ThemeMode::light);
    EXPECT_EQ(session.window()->palette().color(QPalette::Window).rgba(), 0xFFF8F9FBu);
    EXPECT_EQ(main.window()->palette().color(QPalette::Window).rgba(), 0xFFF8F9FBu);
    const auto& steps = startupTrace(main).steps;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "updateSystemWindowTheme"), 2) << "at start and after the change";
}

} // namespace
} // namespace ui
