/*
 * Holds each instance's theme mode and its light and dark themes in the instance's registry, and
 * styles the window from them. The mode is observable and drives the rest: once a window has been
 * applied, a change of mode picks the current theme again and restyles that window. A change made
 * in the main window is also stored and passed on through the core. System mode has no theme of
 * its own and is resolved to light or dark from the application palette at each query.
 */
#include "theme.h"

#include "palette_roles.h"
#include "theme_style.h"

#include "translate_options.h"

#include <platform_ffi.h>
#include <ui_log.h>

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::theme";

// What one instance keeps of its theme: the two themes, built on first use, the window they
// are applied to and the main window's after-change hook.
struct ThemeState
{
    std::optional<WindowTheme> light;
    std::optional<WindowTheme> dark;
    // Becomes null when the window is destroyed, so a later window at the same address is not
    // taken for the old one.
    QPointer<QWidget> window;
    std::function<void()> afterChange;
};

ThemeState& state(UiInstance& instance)
{
    return instance.registry().permanent<ThemeState>("theme");
}

void apply(UiInstance& instance, QWidget& window)
{
    const WindowTheme& theme = MyTheme::current(instance);
    // Before the palette: views repainting for it read the new scheme here.
    window.setProperty(roles::kThemePaletteProperty, QVariant::fromValue(theme.palette));
    styleWindow(window, theme.scheme, theme.palette, theme.text);
}

} // namespace

// Fills the gaps of `given` from this style, field by field; what `given` sets wins. A radius of 0
// counts as set, since only an absent one is replaced.
ButtonStyle ButtonStyle::under(const ButtonStyle& given) const
{
    ButtonStyle out = given;
    if (!out.background.isValid()) {
        out.background = background;
    }
    if (!out.foreground.isValid()) {
        out.foreground = foreground;
    }
    if (!out.radius) {
        out.radius = radius;
    }
    return out;
}

QString ButtonStyle::declarations() const
{
    QString out = QString("border: none; border-radius: %1px; padding: %2px %3px; font-weight: %4;")
                      .arg(radius.value_or(kButtonRadius))
                      .arg(kButtonPaddingY)
                      .arg(kButtonPaddingX)
                      .arg(kButtonWeight);
    // An invalid colour writes no declaration at all, leaving that property to other style rules.
    if (background.isValid()) {
        out += "background: " + cssColor(background) + ";";
    }
    if (foreground.isValid()) {
        out += "color: " + cssColor(foreground) + ";";
    }
    return out;
}

WindowTheme WindowTheme::build(Brightness brightness)
{
    WindowTheme theme;
    theme.brightness = brightness;
    theme.scheme = ColorScheme::of(brightness);
    theme.text = TextTheme::product();
    theme.icon = IconTheme::of(brightness);
    theme.color = ColorThemeExtension::fromScheme(theme.scheme);
    theme.tabbar = TabbarTheme::of(brightness);
    theme.palette = paletteOf(theme.scheme);
    return theme;
}

// Built at the first call and kept, so later mode changes only switch between two finished themes.
const WindowTheme& MyTheme::lightTheme(UiInstance& instance)
{
    auto& s = state(instance);
    if (!s.light) {
        s.light = WindowTheme::build(Brightness::light);
    }
    return *s.light;
}

const WindowTheme& MyTheme::darkTheme(UiInstance& instance)
{
    auto& s = state(instance);
    if (!s.dark) {
        s.dark = WindowTheme::build(Brightness::dark);
    }
    return *s.dark;
}

Brightness MyTheme::brightness(UiInstance& instance)
{
    switch (currentMode(instance).get()) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    // Reached for system mode only. The palette is read at each call, so the answer can change
    // while the mode stays the same.
    return isPaletteDark(QApplication::palette()) ? Brightness::dark : Brightness::light;
}

const WindowTheme& MyTheme::current(UiInstance& instance)
{
    return brightness(instance) == Brightness::dark ? darkTheme(instance) : lightTheme(instance);
}

ToggleTheme MyTheme::radioTheme(UiInstance& instance)
{
    return ToggleTheme{0, current(instance).scheme.primary};
}

ToggleTheme MyTheme::switchTheme(UiInstance& instance)
{
    return ToggleTheme{0, current(instance).scheme.primary};
}

ThemeMode MyTheme::getThemeModePreference(UiInstance& instance)
{
    // A failed call counts as an empty name, which means system mode.
    return themeModeFromName(
        callCore(instance, [](auto& core) { return core.mainGetLocalOption("theme"); }).value_or(std::string()));
}

ThemeMode themeModeFromName(std::string_view name)
{
    if (name == "light") {
        return ThemeMode::light;
    }
    if (name == "dark") {
        return ThemeMode::dark;
    }
    // Every other text lands here, including the empty one and names in another letter case.
    return ThemeMode::system;
}

Rx<ThemeMode>& MyTheme::currentMode(UiInstance& instance)
{
    // Starts as system; the stored preference is not read here, so a caller has to set it.
    return instance.registry().permanent<Rx<ThemeMode>>(
        "themeMode", [] { return std::make_shared<Rx<ThemeMode>>(ThemeMode::system); });
}

void MyTheme::setAfterChange(UiInstance& instance, std::function<void()> afterChange)
{
    state(instance).afterChange = std::move(afterChange);
}

Task<void> MyTheme::changeDarkMode(UiInstance& instance, ThemeMode mode)
{
    // Set before the first wait on the core, so this window does not wait for the option to be
    // written.
    currentMode(instance).set(mode);
    // Only the main window stores the mode; the core then tells every other window.
    if (instance.desktopType != DesktopType::main) {
        co_return;
    }
    // System mode is stored as the default option's value, but the other windows are told
    // "system", so the two strings can differ. Both live in the coroutine's frame, which keeps the
    // lambdas' references valid across the waits.
    const std::string stored = mode == ThemeMode::system ? defaultOptionTheme(instance) : themeModeName(mode);
    auto written =
        co_await callCore(instance, [&stored](auto& core) { return core.mainSetLocalOption("theme", stored); });
    // A failed write is only logged: the other windows are still told and the hook still runs.
    if (!written) {
        log::warn(kLogTarget, "mainSetLocalOption theme failed: " + written.error().message);
    }
    const std::string name = themeModeName(mode);
    auto told = co_await callCore(instance, [&name](auto& core) { return core.mainChangeTheme(name); });
    if (!told) {
        log::warn(kLogTarget, "mainChangeTheme failed: " + told.error().message);
    }
    if (auto& afterChange = state(instance).afterChange) {
        afterChange();
    }
}

void MyTheme::applyToWindow(UiInstance& instance, ThemeMode mode)
{
    currentMode(instance).set(mode);
    auto& s = state(instance);
    QWidget* window = instance.window();
    // A repeated call for the same window ends here with just the mode set; going on would connect
    // the window twice and restyle it twice per change.
    if (s.window == window) {
        return;
    }
    s.window = window;
    // VarnoTheme reads this: a subtree under a window of ours needs no theme of its own.
    window->setProperty("varnoMaterial3", true);
    // The mode was set before the connection below exists, so the first styling has to be done by
    // hand.
    apply(instance, *window);
    // The window is the connection's context object, so the connection ends with it and the
    // captured pointer is not used afterwards.
    QObject::connect(&currentMode(instance), &RxBase::changed, window,
                     [&instance, window] { apply(instance, *window); });
}

ButtonStyle varnoTonalButtonStyle(UiInstance& instance, const ButtonStyle& given)
{
    const auto& scheme = MyTheme::current(instance).scheme;
    ButtonStyle tonal;
    tonal.background = orElse(scheme.secondaryContainer, scheme.secondary);
    tonal.foreground = orElse(scheme.onSecondaryContainer, scheme.onSecondary);
    // The caller's fields win over the tonal colours, and a radius that neither sets stays absent.
    return tonal.under(given);
}

std::string themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return "light";
    case ThemeMode::dark:
        return "dark";
    case ThemeMode::system:
        return "system";
    }
    // Reached only by a value outside the enumeration.
    return "system";
}

bool isPaletteDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so this splits it in the middle: 127 is dark, 128 is light.
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace ui
