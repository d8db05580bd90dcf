#pragma once

// The theme of a window: the light and dark window themes (scheme, palette, text styles and
// extensions), built once per instance. Applying one sets its palette and font on the instance's
// top-level widget, from which Qt hands them down, and gives the window's scheme to VarnoStyle
// (theme_style.h), which draws the components; a mode change applies the other theme in place.
// No style sheet: Qt would parse it per window and restyle every widget under it. The palette is
// never application-wide: the brightness listener reads QApplication::palette(), which must stay
// the system's.

#include "theme_data.h"

#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QMargins>
#include <QPalette>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

enum class ThemeMode
{
    system,
    light,
    dark,
};

// A button's look; unset parts (invalid colours, no radius) take the defaults of its kind.
struct ButtonStyle
{
    QColor background;
    QColor foreground;
    std::optional<int> radius;

    // This style under `given`: what `given` sets wins, this fills the rest.
    ButtonStyle under(const ButtonStyle& given) const;
    // A whole button rule's declarations for a button with a sheet of its own: the theme's
    // button (no border, radius 8, padding 8/16, weight 600) with what this style sets.
    QString declarations() const;
    bool operator==(const ButtonStyle&) const = default;
};

// Radios, check boxes and switches draw no splash.
struct ToggleTheme
{
    int splashRadius = 0;
    QColor selected;
};

struct WindowTheme
{
    Brightness brightness = Brightness::light;
    ColorScheme scheme;
    TextTheme text;
    IconTheme icon;
    ColorThemeExtension color;
    TabbarTheme tabbar;
    QPalette palette;

    static WindowTheme build(Brightness brightness);
};

class MyTheme
{
public:
    // Built once per instance on first use.
    static const WindowTheme& lightTheme(UiInstance& instance);
    static const WindowTheme& darkTheme(UiInstance& instance);
    // The theme the window shows now, and its brightness.
    static const WindowTheme& current(UiInstance& instance);
    static Brightness brightness(UiInstance& instance);
    static const ColorThemeExtension& color(UiInstance& instance) { return current(instance).color; }
    static const TabbarTheme& tabbar(UiInstance& instance) { return current(instance).tabbar; }
    static ToggleTheme radioTheme(UiInstance& instance);
    static ToggleTheme switchTheme(UiInstance& instance);

    // Dialog paddings: title, content (top 16 under a title, 24 without), actions, each button.
    static constexpr QMargins dialogTitlePadding{24, 24, 24, 0};
    static constexpr QMargins dialogContentPadding(bool hasTitle) { return {24, hasTitle ? 16 : 24, 24, 24}; }
    static constexpr QMargins dialogActionsPadding{24, 0, 24, 24};
    static constexpr QMargins dialogButtonPadding{16, 0, 0, 0};

    // The stored preference: the local option "theme" ("light", "dark", anything else system).
    static ThemeMode getThemeModePreference(UiInstance& instance);
    // The window shows `mode` at once; the main window also stores it and tells the core.
    static Task<void> changeDarkMode(UiInstance& instance, ThemeMode mode);
    // The mode the window's app currently shows.
    static Rx<ThemeMode>& currentMode(UiInstance& instance);
    // Runs after each mode change of the main window (ui/app sets the host window's appearance).
    static void setAfterChange(UiInstance& instance, std::function<void()> afterChange);

    // The window starts in `mode` (start-up passes the stored preference); its top-level widget
    // gets the theme and keeps following the mode.
    static void applyToWindow(UiInstance& instance, ThemeMode mode);
};

// The tonal filled button of the scheme, under `given`.
ButtonStyle varnoTonalButtonStyle(UiInstance& instance, const ButtonStyle& given = {});

// The short name the core takes: "light", "dark" or "system".
std::string themeModeName(ThemeMode mode);
// "light" and "dark" name their modes; any other text is the system mode.
ThemeMode themeModeFromName(std::string_view name);
inline std::string toShortString(ThemeMode mode)
{
    return themeModeName(mode);
}

// Brightness is the lightness of the palette's window colour: Qt 6.4 has no colour-scheme signal.
bool isPaletteDark(const QPalette& palette);

} // namespace ui
