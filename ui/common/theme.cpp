#include "theme.h"

#include <platform_ffi.h>

#include <QApplication>
#include <QStyle>

namespace ui {

QPalette MyTheme::lightTheme()
{
    return QApplication::style() ? QApplication::style()->standardPalette() : QPalette();
}

QPalette MyTheme::darkTheme()
{
    return lightTheme();
}

ThemeMode MyTheme::getThemeModePreference(UiInstance& instance)
{
    const std::string value =
        callCore(instance, [](auto& core) { return core.mainGetLocalOption("theme"); }).value_or(std::string());
    if (value == "light") {
        return ThemeMode::light;
    }
    if (value == "dark") {
        return ThemeMode::dark;
    }
    return ThemeMode::system;
}

Rx<ThemeMode>& MyTheme::currentMode(UiInstance& instance)
{
    return instance.registry().permanent<Rx<ThemeMode>>(
        "themeMode", [] { return std::make_shared<Rx<ThemeMode>>(ThemeMode::system); });
}

void MyTheme::changeDarkMode(UiInstance& instance, ThemeMode mode)
{
    currentMode(instance).set(mode);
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
    return "system";
}

bool isPaletteDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

} // namespace ui
