#pragma once

// The theme of a window. For now the palette is Qt's default and a mode change is only stored;
// the product's theme data and style sheets come with the theme work.

#include <rx.h>
#include <ui_instance.h>

#include <QPalette>

#include <string>

namespace ui {

enum class ThemeMode
{
    system,
    light,
    dark,
};

class MyTheme
{
public:
    static QPalette lightTheme();
    static QPalette darkTheme();
    // The stored preference: the local option "theme" ("light", "dark", anything else system).
    static ThemeMode getThemeModePreference(UiInstance& instance);
    static void changeDarkMode(UiInstance& instance, ThemeMode mode);
    // The mode the window's app currently shows.
    static Rx<ThemeMode>& currentMode(UiInstance& instance);
};

// The short name the core takes: "light", "dark" or "system".
std::string themeModeName(ThemeMode mode);

// Brightness is the lightness of the palette's window colour: Qt 6.4 has no colour-scheme signal.
bool isPaletteDark(const QPalette& palette);

} // namespace ui
