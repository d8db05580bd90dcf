#pragma once

// The product's theme data: the two colour schemes, the theme extensions the views ask for by
// role, the text styles and the plain product theme. Values only; theme.h applies them to
// windows. An invalid QColor is a role the scheme leaves unset.

#include <QColor>
#include <QFont>
#include <QPalette>

#include <array>

namespace ui {

enum class Brightness
{
    light,
    dark,
};

struct ColorScheme
{
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor primaryFixed, primaryFixedDim, onPrimaryFixed, onPrimaryFixedVariant;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor secondaryFixed, secondaryFixedDim, onSecondaryFixed, onSecondaryFixedVariant;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor tertiaryFixed, tertiaryFixedDim, onTertiaryFixed, onTertiaryFixedVariant;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;
    QColor onSurfaceVariant, outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;

    static ColorScheme light();
    static ColorScheme dark();
    static ColorScheme of(Brightness brightness) { return brightness == Brightness::dark ? dark() : light(); }
};

// `value` when the scheme sets it, else `fallback`.
inline QColor orElse(const QColor& value, const QColor& fallback)
{
    return value.isValid() ? value : fallback;
}

// The colour moved from `a` towards `b` by t (0 gives a, 1 gives b), channel by channel.
QColor lerpColor(const QColor& a, const QColor& b, double t);

// A theme carries extensions; each interpolates towards another of its own kind only.
class ThemeExtension
{
public:
    virtual ~ThemeExtension() = default;
    bool operator==(const ThemeExtension&) const = default;
};

class ColorThemeExtension : public ThemeExtension
{
public:
    QColor border, border2, border3, highlight, dragIndicator, shadow, errorBannerBg, me, toastBg, toastText, divider;

    static ColorThemeExtension fromScheme(const ColorScheme& scheme);
    // This extension itself when `other` is of another kind.
    ColorThemeExtension lerp(const ThemeExtension& other, double t) const;

    bool operator==(const ColorThemeExtension&) const = default;
};

// The tab strip's ten colours; slots are numbered from 1.
class TabbarTheme : public ThemeExtension
{
public:
    static constexpr int kSlots = 10;
    std::array<QColor, kSlots> colors;

    static TabbarTheme light();
    static TabbarTheme dark();
    static TabbarTheme of(Brightness brightness) { return brightness == Brightness::dark ? dark() : light(); }
    QColor slot(int number) const { return colors.at(std::size_t(number - 1)); }
    TabbarTheme lerp(const ThemeExtension& other, double t) const;

    bool operator==(const TabbarTheme&) const = default;
};

struct IconTheme
{
    int size = 24;
    int weight = 300;
    int fill = 0;
    int grade = 0;
    int opticalSize = 24;
    QColor color;

    static IconTheme of(Brightness brightness);
};

// The 2021 Material typography in "Inter" with the product's weights.
struct TextTheme
{
    QFont displayLarge, displayMedium, displaySmall;
    QFont headlineLarge, headlineMedium, headlineSmall;
    QFont titleLarge, titleMedium, titleSmall;
    QFont bodyLarge, bodyMedium, bodySmall;
    QFont labelLarge, labelMedium, labelSmall;

    static TextTheme product();
};

// The palette a scheme gives Qt's widgets.
QPalette paletteOf(const ColorScheme& scheme);

// The plain product theme: the colours and icon settings of the window themes, none of their
// fonts, component settings or extensions. Built on every call.
struct ProductTheme
{
    bool material3 = true;
    ColorScheme colorScheme;
    IconTheme iconTheme;
    QPalette palette;
};
ProductTheme varnoTheme(Brightness brightness);

} // namespace ui
