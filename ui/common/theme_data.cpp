/*
 * Turns fixed colour numbers and font settings into theme values. A brightness picks one of two
 * colour schemes, and the extension colours and the Qt palette are then read off that scheme, with
 * a fallback where a role may be unset. The tab strip, the icon colour and the text styles come
 * from constants of their own. The functions return fresh values and share no mutable state, so
 * callers may use them in any order; inside a scheme the order of the steps matters.
 */
#include "theme_data.h"

#include <cmath>

namespace ui {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
// The Material Design palette's green 500 and green accent A200.
constexpr QRgb kGreen500 = 0xFF4CAF50;
constexpr QRgb kGreenA200 = 0xFF69F0AE;

// Keeps the alpha byte of 0xAARRGGBB, which the QColor constructor taking a QRgb ignores; the
// translucent tab colours such as 0x8AFFFFFF depend on it.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

// Tertiary roles repeat the secondary ones in both schemes.
void copySecondaryToTertiary(ColorScheme& s)
{
    // Copies the secondary roles as they are at this moment, so the secondary colours and
    // setFixedRoles() must come before the call. Called earlier, it would leave tertiary roles
    // unset.
    s.tertiary = s.secondary;
    s.onTertiary = s.onSecondary;
    s.tertiaryContainer = s.secondaryContainer;
    s.onTertiaryContainer = s.onSecondaryContainer;
    s.tertiaryFixed = s.secondaryFixed;
    s.tertiaryFixedDim = s.secondaryFixedDim;
    s.onTertiaryFixed = s.onSecondaryFixed;
    s.onTertiaryFixedVariant = s.onSecondaryFixedVariant;
}

// The fixed roles are the same in both schemes.
void setFixedRoles(ColorScheme& s)
{
    s.primaryFixed = argb(0xFFD6E4F2);
    s.primaryFixedDim = argb(0xFFA9CBEF);
    s.onPrimaryFixed = argb(0xFF001D33);
    s.onPrimaryFixedVariant = argb(0xFF0E3352);
    s.secondaryFixed = argb(0xFFDEE3EA);
    s.secondaryFixedDim = argb(0xFFBFC7D1);
    s.onSecondaryFixed = argb(0xFF121A24);
    s.onSecondaryFixedVariant = argb(0xFF3C4550);
}

QFont font(int pixelSize, QFont::Weight weight, double letterSpacing)
{
    QFont f(QStringLiteral("Inter"));
    // Pixels, not points, so the text size does not depend on the screen's logical DPI. The
    // absolute letter spacing below is in pixels too.
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

// Works on a copy, so the scheme's own role stays as it was. The opacity replaces the colour's
// alpha and does not multiply it: 0.87 on opaque black gives alpha 222 of 255.
QColor withAlpha(QColor c, double opacity)
{
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

ColorScheme ColorScheme::light()
{
    ColorScheme s;
    s.brightness = Brightness::light;
    s.primary = argb(0xFF2F628C);
    s.onPrimary = argb(kWhite);
    s.primaryContainer = argb(0xFFD6E4F2);
    s.onPrimaryContainer = argb(0xFF0E3352);
    s.secondary = argb(0xFF545D69);
    s.onSecondary = argb(kWhite);
    s.secondaryContainer = argb(0xFFDEE3EA);
    s.onSecondaryContainer = argb(0xFF1A2430);
    setFixedRoles(s);
    copySecondaryToTertiary(s);
    s.error = argb(0xFFBA1A1A);
    s.onError = argb(kWhite);
    s.errorContainer = argb(0xFFFFDAD6);
    s.onErrorContainer = argb(0xFF93000A);
    s.surface = argb(0xFFF8F9FB);
    s.onSurface = argb(0xFF14171B);
    s.surfaceDim = argb(0xFFD8DBE0);
    s.surfaceBright = argb(0xFFF8F9FB);
    s.surfaceContainerLowest = argb(kWhite);
    s.surfaceContainerLow = argb(0xFFF0F2F5);
    s.surfaceContainer = argb(0xFFEBEEF1);
    s.surfaceContainerHigh = argb(0xFFE5E8EC);
    s.surfaceContainerHighest = argb(0xFFDFE2E7);
    s.onSurfaceVariant = argb(0xFF4A525C);
    s.outline = argb(0xFF737B86);
    s.outlineVariant = argb(0xFFC4CAD2);
    s.shadow = argb(kBlack);
    s.scrim = argb(kBlack);
    // onInverseSurface gets no value, so it stays invalid; fromScheme() and paletteOf() put
    // surface in its place, 0xF8F9FB on this 0x2B2F35.
    s.inverseSurface = argb(0xFF2B2F35);
    s.inversePrimary = argb(0xFFA9CBEF);
    s.surfaceTint = argb(0xFF2F628C);
    return s;
}

ColorScheme ColorScheme::dark()
{
    ColorScheme s;
    s.brightness = Brightness::dark;
    s.primary = argb(0xFFA9CBEF);
    s.onPrimary = argb(0xFF0B2E4A);
    s.primaryContainer = argb(0xFF1E3A55);
    s.onPrimaryContainer = argb(0xFFD2E4F6);
    s.secondary = argb(0xFFBFC7D1);
    s.onSecondary = argb(0xFF28313B);
    s.secondaryContainer = argb(0xFF2A313A);
    s.onSecondaryContainer = argb(0xFFDCE3EC);
    setFixedRoles(s);
    copySecondaryToTertiary(s);
    s.error = argb(0xFFFFB4AB);
    s.onError = argb(0xFF690005);
    s.errorContainer = argb(0xFF93000A);
    s.onErrorContainer = argb(0xFFFFDAD6);
    s.surface = argb(0xFF0E1013);
    s.onSurface = argb(0xFFE6E9ED);
    s.surfaceDim = argb(0xFF0E1013);
    s.surfaceBright = argb(0xFF34383F);
    s.surfaceContainerLowest = argb(0xFF0A0C0E);
    s.surfaceContainerLow = argb(0xFF15181C);
    s.surfaceContainer = argb(0xFF191C21);
    s.surfaceContainerHigh = argb(0xFF20242A);
    s.surfaceContainerHighest = argb(0xFF2A2E35);
    s.onSurfaceVariant = argb(0xFFA9B1BC);
    s.outline = argb(0xFF8A929D);
    s.outlineVariant = argb(0xFF3A4049);
    s.shadow = argb(kBlack);
    s.scrim = argb(kBlack);
    s.inverseSurface = argb(0xFFE6E9ED);
    // The light scheme's primary, just as the light scheme's inversePrimary is the primary of this
    // one. A new primary therefore has to be carried into the other scheme, and into surfaceTint,
    // which repeats it.
    s.inversePrimary = argb(0xFF2F628C);
    s.surfaceTint = argb(0xFFA9CBEF);
    return s;
}

QColor lerpColor(const QColor& a, const QColor& b, double t)
{
    // Rounds to the nearest step: 0x70 to 0xC0 at 0.5 is 112 + 80 * 0.5 = 152, or 0x98. t is not
    // clamped; outside 0 to 1 a channel can leave 0 to 255, and QColor then makes an invalid
    // colour.
    auto channel = [t](int from, int to) { return int(std::lround(from + (to - from) * t)); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

ColorThemeExtension ColorThemeExtension::fromScheme(const ColorScheme& s)
{
    ColorThemeExtension e;
    // The borders and the divider have no fallback: an outline role the scheme leaves unset stays
    // unset here.
    e.border = s.outlineVariant;
    e.border2 = s.outline;
    e.border3 = s.outlineVariant;
    e.highlight = orElse(s.surfaceContainerHighest, s.surface);
    e.dragIndicator = orElse(s.onSurfaceVariant, s.onSurface);
    e.shadow = orElse(s.shadow, argb(kBlack));
    e.errorBannerBg = orElse(s.errorContainer, s.error);
    e.me = argb(s.brightness == Brightness::dark ? kGreenA200 : kGreen500);
    e.toastBg = orElse(s.inverseSurface, s.onSurface);
    e.toastText = orElse(s.onInverseSurface, s.surface);
    e.divider = s.outlineVariant;
    return e;
}

ColorThemeExtension ColorThemeExtension::lerp(const ThemeExtension& other, double t) const
{
    // The pointer form of the cast gives null for another kind of extension instead of throwing.
    const auto* o = dynamic_cast<const ColorThemeExtension*>(&other);
    if (!o) {
        return *this;
    }
    ColorThemeExtension e;
    // Pointers to members let one loop blend the colours. A colour added to the class must be
    // added here too: the result starts out unset, and a field left off the list would stay
    // invalid even at t = 0.
    QColor ColorThemeExtension::*fields[] = {
        &ColorThemeExtension::border,        &ColorThemeExtension::border2,
        &ColorThemeExtension::border3,       &ColorThemeExtension::highlight,
        &ColorThemeExtension::dragIndicator, &ColorThemeExtension::shadow,
        &ColorThemeExtension::errorBannerBg, &ColorThemeExtension::me,
        &ColorThemeExtension::toastBg,       &ColorThemeExtension::toastText,
        &ColorThemeExtension::divider,
    };
    for (auto field : fields) {
        e.*field = lerpColor(this->*field, o->*field, t);
    }
    return e;
}

TabbarTheme TabbarTheme::light()
{
    TabbarTheme t;
    // Position is meaning: slot(4) returns the fourth entry, 0xFF707070. Light and dark must keep
    // the same order, because lerp() blends entry by entry.
    t.colors = {argb(0xFF2F628C), argb(0xFFA2CBF1), argb(0xFF000000), argb(0xFF707070), argb(0xFF1A1A1A),
                argb(0xFF606060), argb(0xFFEEEEEE), argb(0x8AFFFFFF), argb(0xFFFFFFFF), argb(0x8AFFFFFF)};
    return t;
}

TabbarTheme TabbarTheme::dark()
{
    TabbarTheme t;
    t.colors = {argb(0xFF2F628C), argb(0xFF1E4162), argb(0xFFFFFFFF), argb(0xFFC0C0C0), argb(0xFFC0C0C0),
                argb(0xFFFFFFFF), argb(0xFF404040), argb(0x42000000), argb(0xFF000000), argb(0x42000000)};
    return t;
}

TabbarTheme TabbarTheme::lerp(const ThemeExtension& other, double t) const
{
    const auto* o = dynamic_cast<const TabbarTheme*>(&other);
    if (!o) {
        return *this;
    }
    TabbarTheme out;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        out.colors[i] = lerpColor(colors[i], o->colors[i], t);
    }
    return out;
}

IconTheme IconTheme::of(Brightness brightness)
{
    IconTheme icon;
    icon.color = brightness == Brightness::dark ? argb(kWhite) : withAlpha(argb(kBlack), 0.87);
    return icon;
}

TextTheme TextTheme::product()
{
    // Sizes and letter spacing of the 2021 typography; headings and large labels at 600,
    // medium and small labels at 500, body styles at the typography's 400.
    TextTheme t;
    t.displayLarge = font(57, QFont::DemiBold, -0.25);
    t.displayMedium = font(45, QFont::DemiBold, 0);
    t.displaySmall = font(36, QFont::DemiBold, 0);
    t.headlineLarge = font(32, QFont::DemiBold, 0);
    t.headlineMedium = font(28, QFont::DemiBold, 0);
    t.headlineSmall = font(24, QFont::DemiBold, 0);
    t.titleLarge = font(22, QFont::DemiBold, 0);
    t.titleMedium = font(16, QFont::DemiBold, 0.15);
    t.titleSmall = font(14, QFont::DemiBold, 0.1);
    t.bodyLarge = font(16, QFont::Normal, 0.5);
    t.bodyMedium = font(14, QFont::Normal, 0.25);
    t.bodySmall = font(12, QFont::Normal, 0.4);
    t.labelLarge = font(14, QFont::DemiBold, 0.1);
    t.labelMedium = font(12, QFont::Medium, 0.5);
    t.labelSmall = font(11, QFont::Medium, 0.5);
    return t;
}

QPalette paletteOf(const ColorScheme& s)
{
    QPalette p;
    // setColor() without a group writes the active, inactive and disabled groups alike, so the
    // disabled colours must come last or these lines would overwrite them.
    p.setColor(QPalette::Window, s.surface);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.surfaceContainerLowest);
    p.setColor(QPalette::AlternateBase, s.surfaceContainerLow);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::Button, s.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::ToolTipText, orElse(s.onInverseSurface, s.surface));
    p.setColor(QPalette::PlaceholderText, s.onSurfaceVariant);
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::LinkVisited, s.primary);
    p.setColor(QPalette::Light, s.surfaceBright);
    p.setColor(QPalette::Midlight, s.surfaceContainerHighest);
    p.setColor(QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Dark, s.outline);
    p.setColor(QPalette::Shadow, s.shadow);
    // The normal text colour at 38 percent, alpha 97 of 255, so disabled text fades towards
    // whatever lies behind it in both brightnesses.
    const QColor disabledText = withAlpha(s.onSurface, 0.38);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Button, withAlpha(s.onSurface, 0.12));
    return p;
}

ProductTheme varnoTheme(Brightness brightness)
{
    ProductTheme theme;
    theme.colorScheme = ColorScheme::of(brightness);
    theme.iconTheme = IconTheme::of(brightness);
    // Needs the scheme assigned above; from a default ColorScheme the roles would be invalid
    // colours.
    theme.palette = paletteOf(theme.colorScheme);
    return theme;
}

} // namespace ui
