/*
 * Checks the theme first as plain data, then as a window shows it. The data cases compare colours,
 * fallbacks, blends, font weights and glyphs with literals repeated here, so a deliberate colour
 * change has to be made in both places. The window cases build a UiInstance on a fake host, apply
 * a theme or set the current mode, and read the outcome back from widgets as palettes, fonts, size
 * hints and pixels. Widgets need a running QApplication, and the font family checks need Inter to
 * be installed.
 */
#include "icon_glyph.h"
#include "palette_roles.h"
#include "theme.h"
#include "theme_data.h"
#include "theme_style.h"
#include "varno_theme.h"

#include <fake_host.h>

#include <icon_set.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace ui {
namespace {

// One role with its expected value in both schemes. The pointer to member names the role without
// an object, so the same row can be read from the light and the dark scheme.
struct RoleCase
{
    const char* role;
    QColor ColorScheme::*field;
    QRgb light;
    QRgb dark;
};

TEST(ThemeData, SchemesRoleByRole)
{
    constexpr QRgb white = 0xFFFFFFFF, black = 0xFF000000;
    const RoleCase cases[] = {
        {"primary", &ColorScheme::primary, 0xFF2F628C, 0xFFA9CBEF},
        {"onPrimary", &ColorScheme::onPrimary, white, 0xFF0B2E4A},
        {"primaryContainer", &ColorScheme::primaryContainer, 0xFFD6E4F2, 0xFF1E3A55},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, 0xFF0E3352, 0xFFD2E4F6},
        {"primaryFixed", &ColorScheme::primaryFixed, 0xFFD6E4F2, 0xFFD6E4F2},
        {"primaryFixedDim", &ColorScheme::primaryFixedDim, 0xFFA9CBEF, 0xFFA9CBEF},
        {"onPrimaryFixed", &ColorScheme::onPrimaryFixed, 0xFF001D33, 0xFF001D33},
        {"onPrimaryFixedVariant", &ColorScheme::onPrimaryFixedVariant, 0xFF0E3352, 0xFF0E3352},
        {"secondary", &ColorScheme::secondary, 0xFF545D69, 0xFFBFC7D1},
        {"tertiary", &ColorScheme::tertiary, 0xFF545D69, 0xFFBFC7D1},
        {"onSecondary", &ColorScheme::onSecondary, white, 0xFF28313B},
        {"onTertiary", &ColorScheme::onTertiary, white, 0xFF28313B},
        {"secondaryContainer", &ColorScheme::secondaryContainer, 0xFFDEE3EA, 0xFF2A313A},
        {"tertiaryContainer", &ColorScheme::tertiaryContainer, 0xFFDEE3EA, 0xFF2A313A},
        {"onSecondaryContainer", &ColorScheme::onSecondaryContainer, 0xFF1A2430, 0xFFDCE3EC},
        {"onTertiaryContainer", &ColorScheme::onTertiaryContainer, 0xFF1A2430, 0xFFDCE3EC},
        {"secondaryFixed", &ColorScheme::secondaryFixed, 0xFFDEE3EA, 0xFFDEE3EA},
        {"tertiaryFixedDim", &ColorScheme::tertiaryFixedDim, 0xFFBFC7D1, 0xFFBFC7D1},
        {"onSecondaryFixed", &ColorScheme::onSecondaryFixed, 0xFF121A24, 0xFF121A24},
        {"onTertiaryFixedVariant", &ColorScheme::onTertiaryFixedVariant, 0xFF3C4550, 0xFF3C4550},
        {"error", &ColorScheme::error, 0xFFBA1A1A, 0xFFFFB4AB},
        {"onError", &ColorScheme::onError, white, 0xFF690005},
        {"errorContainer", &ColorScheme::errorContainer, 0xFFFFDAD6, 0xFF93000A},
        {"onErrorContainer", &ColorScheme::onErrorContainer, 0xFF93000A, 0xFFFFDAD6},
        {"surface", &ColorScheme::surface, 0xFFF8F9FB, 0xFF0E1013},
        {"onSurface", &ColorScheme::onSurface, 0xFF14171B, 0xFFE6E9ED},
        {"surfaceDim", &ColorScheme::surfaceDim, 0xFFD8DBE0, 0xFF0E1013},
        {"surfaceBright", &ColorScheme::surfaceBright, 0xFFF8F9FB, 0xFF34383F},
        {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest, white, 0xFF0A0C0E},
        {"surfaceContainerLow", &ColorScheme::surfaceContainerLow, 0xFFF0F2F5, 0xFF15181C},
        {"surfaceContainer", &ColorScheme::surfaceContainer, 0xFFEBEEF1, 0xFF191C21},
        {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh, 0xFFE5E8EC, 0xFF20242A},
        {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, 0xFFDFE2E7, 0xFF2A2E35},
        {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, 0xFF4A525C, 0xFFA9B1BC},
        {"outline", &ColorScheme::outline, 0xFF737B86, 0xFF8A929D},
        {"outlineVariant", &ColorScheme::outlineVariant, 0xFFC4CAD2, 0xFF3A4049},
        {"shadow", &ColorScheme::shadow, black, black},
        {"scrim", &ColorScheme::scrim, black, black},
        {"inverseSurface", &ColorScheme::inverseSurface, 0xFF2B2F35, 0xFFE6E9ED},
        {"inversePrimary", &ColorScheme::inversePrimary, 0xFFA9CBEF, 0xFF2F628C},
        {"surfaceTint", &ColorScheme::surfaceTint, 0xFF2F628C, 0xFFA9CBEF},
    };
    const ColorScheme light = ColorScheme::light();
    const ColorScheme dark = ColorScheme::dark();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        EXPECT_EQ((light.*c.field).rgba(), c.light);
        EXPECT_EQ((dark.*c.field).rgba(), c.dark);
    }
    // rgba() returns a number for an unset colour too, so a row in the table could not show this;
    // isValid() tells unset from black.
    EXPECT_FALSE(light.onInverseSurface.isValid()) << "left unset in both schemes";
    EXPECT_FALSE(dark.onInverseSurface.isValid());
}

TEST(ThemeData, ColorExtensionFromSchemeWithFallbacks)
{
    const auto light = ColorThemeExtension::fromScheme(ColorScheme::light());
    EXPECT_EQ(light.toastText.rgba(), 0xFFF8F9FBu) << "onInverseSurface missing: surface";
    EXPECT_EQ(light.toastBg.rgba(), 0xFF2B2F35u);
    EXPECT_EQ(light.border2.rgba(), 0xFF737B86u);
    EXPECT_EQ(light.highlight.rgba(), 0xFFDFE2E7u);
    EXPECT_EQ(light.me.rgba(), 0xFF4CAF50u);
    EXPECT_EQ(ColorThemeExtension::fromScheme(ColorScheme::dark()).me.rgba(), 0xFF69F0AEu);

    // A scheme missing the optional roles takes each role's fallback.
    ColorScheme sparse = ColorScheme::light();
    // An invalid QColor is what marks a role as unset. surface, onSurface and error keep their
    // light values, since they are the fallbacks expected below.
    sparse.surfaceContainerHighest = sparse.onSurfaceVariant = sparse.errorContainer = sparse.inverseSurface = QColor();
    sparse.shadow = QColor();
    const auto e = ColorThemeExtension::fromScheme(sparse);
    EXPECT_EQ(e.highlight, sparse.surface);
    EXPECT_EQ(e.dragIndicator, sparse.onSurface);
    EXPECT_EQ(e.errorBannerBg, sparse.error);
    EXPECT_EQ(e.toastBg, sparse.onSurface);
    EXPECT_EQ(e.shadow.rgba(), 0xFF000000u);
}

TEST(ThemeData, ExtensionsLerpColourByColour)
{
    const auto light = ColorThemeExtension::fromScheme(ColorScheme::light());
    const auto dark = ColorThemeExtension::fromScheme(ColorScheme::dark());
    // The ends must match exactly: at 0 and 1 the rounding gives back the input channels, so whole
    // extensions compare equal.
    EXPECT_EQ(light.lerp(dark, 0), light);
    EXPECT_EQ(light.lerp(dark, 1), dark);
    // Green runs from 249 to 16, and its middle 132.5 rounds up to 133; the 1 added before the
    // integer division below does the same. Red gives 131 with or without it, and blue, 251 and
    // 19, has an even sum.
    const auto half = light.lerp(dark, 0.5);
    // surface 0xF8F9FB to 0x0E1013: each channel halfway.
    EXPECT_EQ(half.toastText, QColor((0xF8 + 0x0E + 1) / 2, (0xF9 + 0x10 + 1) / 2, (0xFB + 0x13) / 2));
    EXPECT_EQ(half.me, lerpColor(light.me, dark.me, 0.5)) << "each colour from its own old to its own new value";
    EXPECT_NE(half.me, half.toastText);
    EXPECT_EQ(light.lerp(TabbarTheme::dark(), 0.5), light) << "a foreign extension: this one";

    const auto tabLight = TabbarTheme::light();
    const auto tabDark = TabbarTheme::dark();
    EXPECT_EQ(tabLight.slot(3).rgba(), 0xFF000000u);
    EXPECT_EQ(tabLight.slot(4).rgba(), 0xFF707070u);
    EXPECT_EQ(tabDark.slot(3).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(tabDark.slot(4).rgba(), 0xFFC0C0C0u);
    // rgba() includes the alpha, so this also checks that slot 8 stays translucent, at 66 of 255.
    EXPECT_EQ(tabDark.slot(8).rgba(), 0x42000000u);
    EXPECT_EQ(tabLight.lerp(tabDark, 1), tabDark);
    EXPECT_EQ(tabLight.lerp(tabDark, 0.5).slot(4), QColor(0x98, 0x98, 0x98));
    EXPECT_EQ(tabLight.lerp(light, 0.5), tabLight);
}

TEST(ThemeData, ProductThemeAndWeights)
{
    EXPECT_EQ(varnoTheme(Brightness::light).colorScheme.primary.rgba(), 0xFF2F628Cu);
    EXPECT_EQ(varnoTheme(Brightness::dark).colorScheme.primary.rgba(), 0xFFA9CBEFu);
    EXPECT_EQ(varnoTheme(Brightness::dark).iconTheme.color.rgba(), 0xFFFFFFFFu);
    // 0.87 * 255 is 221.85, so the expected alpha is 222.
    EXPECT_EQ(varnoTheme(Brightness::light).iconTheme.color.alpha(), qRound(0.87 * 255));
    EXPECT_EQ(varnoTheme(Brightness::light).iconTheme.weight, 300);
    EXPECT_EQ(varnoTheme(Brightness::light).palette.color(QPalette::Window).rgba(), 0xFFF8F9FBu);

    const TextTheme text = TextTheme::product();
    for (const QFont* heading : {&text.displayLarge, &text.headlineSmall, &text.titleMedium, &text.labelLarge}) {
        EXPECT_EQ(heading->weight(), QFont::DemiBold);
        EXPECT_EQ(heading->family(), "Inter");
    }
    EXPECT_EQ(text.labelMedium.weight(), QFont::Medium);
    EXPECT_EQ(text.labelSmall.weight(), QFont::Medium);
    EXPECT_EQ(text.bodyMedium.weight(), QFont::Normal);
    // QFont repeats the family that was asked for, while QFontInfo reports the one the system
    // picked; a substituted font shows up only here.
    EXPECT_EQ(QFontInfo(text.bodyMedium).family(), "Inter") << "fonts-inter is installed";
}

TEST(ThemeData, IconFontHoldsTheGlyphsAtTheStylesMade)
{
    auto font = IconGlyph::font(24);
    // Ends the test on an empty result, because the font is dereferenced next.
    ASSERT_TRUE(font.has_value()) << "weight 300, fill 0 is made at build time";
    const QFontMetrics metrics(*font);
    for (char32_t glyph : {icons::kError, icons::kSuccess, icons::kWaiting, icons::kElevation, icons::kInfo,
                           icons::kClose, icons::kDelete, icons::kLock, icons::kVisibility, icons::kVisibilityOff}) {
        EXPECT_TRUE(metrics.inFontUcs4(glyph)) << std::hex << quint32(glyph);
    }
    EXPECT_FALSE(metrics.inFontUcs4(U'A')) << "cut down to the icons";
    EXPECT_EQ(QFontInfo(*font).family(), font->family());
    // The caller gets an empty optional for such a style, not the nearest font there is.
    EXPECT_FALSE(IconGlyph::font(24, 700, 1).has_value()) << "a style the build did not make";
}

// gtest makes a new fixture for each test, so the mode, the window and the themes kept per
// instance do not carry over between cases.
class ThemeDataWindow : public ::testing::Test
{
protected:
    // The order of the members matters: the host is built from the scheduler and the instance from
    // both, and they are destroyed in the reverse order.
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    testing::FakeHost host{*scheduler};
    UiInstance instance{host, scheduler};
};

TEST_F(ThemeDataWindow, AppliedPerWindowAndFollowsTheMode)
{
    // Taken before a theme is applied, to be compared at the end, after the window has been both
    // light and dark.
    const QPalette appPalette = QApplication::palette();
    MyTheme::applyToWindow(instance, ThemeMode::light);
    QWidget* window = instance.window();
    auto* label = new QLabel("x", window);
    EXPECT_EQ(window->palette().color(QPalette::Window).rgba(), 0xFFF8F9FBu);
    EXPECT_TRUE(window->styleSheet().isEmpty()) << "no window-wide sheet";
    EXPECT_EQ(label->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, label), 1500)
        << "children of the window wake their tool tips after 1500 ms";
    // Compares addresses, so an equal theme built anew on the second call would fail.
    EXPECT_EQ(&MyTheme::lightTheme(instance), &MyTheme::lightTheme(instance)) << "built once per instance";
    // The label has not been shown, and Qt polishes a widget no later than its first show; this
    // brings the step forward so that the font read next is final.
    label->ensurePolished();
    EXPECT_EQ(QFontInfo(label->font()).family(), "Inter") << "the window's text font reaches its children";

    // applyToWindow() is not called again and the scheduler is not advanced, so the window has to
    // react within set() itself.
    MyTheme::currentMode(instance).set(ThemeMode::dark);
    EXPECT_EQ(window->palette().color(QPalette::Window).rgba(), 0xFF0E1013u);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(), 0xFFE6E9EDu) << "the palette reaches children";
    EXPECT_EQ(MyTheme::color(instance), MyTheme::darkTheme(instance).color);
    EXPECT_EQ(MyTheme::tabbar(instance).slot(3).rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(QApplication::palette(), appPalette) << "never application-wide";
}

TEST_F(ThemeDataWindow, TonalButtonStyleUnderAGivenStyle)
{
    // No theme is applied to the window in this case; the button style must find its colours from
    // the current mode alone.
    MyTheme::currentMode(instance).set(ThemeMode::light);
    ButtonStyle given;
    given.foreground = Qt::red;
    given.radius = 4;
    // The given red and radius 4 win, and the background, left unset, comes from the light
    // secondaryContainer. With nothing given, the foreground is onSecondaryContainer, 0x1A2430.
    const ButtonStyle tonal = varnoTonalButtonStyle(instance, given);
    EXPECT_EQ(tonal.background.rgba(), 0xFFDEE3EAu);
    EXPECT_EQ(tonal.foreground, QColor(Qt::red));
    EXPECT_EQ(tonal.radius, 4);
    EXPECT_EQ(varnoTonalButtonStyle(instance).foreground.rgba(), 0xFF1A2430u);
}

TEST_F(ThemeDataWindow, VarnoThemeOnlyUnderAForeignPalette)
{
    // System mode may give a light or a dark window depending on where the test runs; the wrapper
    // must stay unthemed in both.
    MyTheme::applyToWindow(instance, ThemeMode::system);
    auto* ours = new VarnoTheme(new QLabel("a"), instance.window());
    EXPECT_FALSE(ours->themed());

    QWidget foreign;
    QPalette dark;
    // Black as the window colour is enough to make the palette count as dark; the highlight
    // expected below is the dark scheme's primary.
    dark.setColor(QPalette::Window, Qt::black);
    foreign.setPalette(dark);
    auto* wrapped = new VarnoTheme(new QLabel("b"), &foreign);
    EXPECT_TRUE(wrapped->themed());
    EXPECT_EQ(wrapped->palette().color(QPalette::Highlight).rgba(), 0xFFA9CBEFu) << "the dark product colours";
}

struct ButtonCase
{
    const char* kind;
    ThemeMode mode;
    bool enabled;
    QRgb fill; // the window's surface where the kind draws none
};

// The components are drawn by the style from the window's scheme: pixels and size hints.
TEST_F(ThemeDataWindow, ButtonsDrawTheirKindAndSizeFromTheirLabel)
{
    // The dark fill 0xFF3A72A3 is no role of the dark scheme, whose primary is 0xFFA9CBEF, so this
    // number has to be kept in step with the style. The text and outlined rows expect the surface
    // of their mode.
    const ButtonCase cases[] = {
        {"filled", ThemeMode::light, true, 0xFF2F628C},  {"filled", ThemeMode::dark, true, 0xFF3A72A3},
        {"elevated", ThemeMode::dark, true, 0xFF3A72A3}, {"text", ThemeMode::light, true, 0xFFF8F9FB},
        {"outlined", ThemeMode::dark, true, 0xFF0E1013},
    };
    MyTheme::applyToWindow(instance, ThemeMode::light);
    QWidget* window = instance.window();
    window->resize(300, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + themeModeName(c.mode));
        MyTheme::currentMode(instance).set(c.mode);
        auto* button = new QPushButton("Cancel", window);
        // Set before the button is shown and polished, so the kind is known by the time its font,
        // size and pixels are read.
        button->setProperty("buttonKind", c.kind);
        button->setEnabled(c.enabled);
        window->show();
        button->ensurePolished();
        EXPECT_EQ(button->font().weight(), QFont::DemiBold);
        const QFontMetrics metrics(button->font());
        // The outline takes one pixel on each side, so an outlined button measures its label plus
        // 34 by 18, the others plus 32 by 16.
        const int border = std::string(c.kind) == "outlined" ? 1 : 0;
        const QSize label = metrics.size(Qt::TextShowMnemonic, "Cancel");
        EXPECT_EQ(button->sizeHint(), label + QSize(32 + 2 * border, 16 + 2 * border)) << "padding 16/8";
        button->resize(button->sizeHint());
        // grab() also paints the background behind the button, so a kind without a fill shows the
        // window's surface. Column 10 lies within the 16 px left padding, before the first letter.
        const QImage picture = button->grab().toImage();
        // Beside the label, inside the rounded corners.
        EXPECT_EQ(picture.pixel(10, picture.height() / 2), c.fill);
        if (border) {
            // Column 0 at half height is the outline itself, clear of the rounded corners. The
            // dark scheme can be named outright because the one outlined row is dark; a light row
            // would need the light outline.
            EXPECT_EQ(picture.pixel(0, picture.height() / 2), ColorScheme::dark().outline.rgba());
        }
        delete button;
    }
}

TEST_F(ThemeDataWindow, WidgetsWithASheetOfTheirOwnKeepTheWindowsPaletteAndFont)
{
    MyTheme::applyToWindow(instance, ThemeMode::light);
    QWidget* window = instance.window();
    auto* boxed = new QLabel("x", window);
    // With a sheet set, Qt draws the label through its style sheet style; the checks below make
    // sure that the inherited palette and font survive this.
    boxed->setStyleSheet("QLabel { background: red; }");
    auto* plainField = new QLineEdit(window);
    // A font of its own, then a sheet of its own: the sheet keeps the font.
    auto* tinted = new QLabel("tab", window);
    // Starts from the inherited font, so the family stays Inter while size and weight become the
    // label's own.
    QFont medium = tinted->font();
    medium.setPixelSize(13);
    medium.setWeight(QFont::Medium);
    tinted->setFont(medium);
    roles::setTextColor(*tinted, Qt::blue);
    window->show();
    boxed->ensurePolished();
    EXPECT_EQ(boxed->palette().color(QPalette::WindowText).rgba(), 0xFF14171Bu);
    EXPECT_EQ(QFontInfo(boxed->font()).family(), "Inter");
    EXPECT_EQ(tinted->font().weight(), QFont::Medium);
    EXPECT_EQ(tinted->font().pixelSize(), 13);
    EXPECT_EQ(QFontInfo(tinted->font()).family(), "Inter");
    MyTheme::currentMode(instance).set(ThemeMode::dark);
    EXPECT_EQ(boxed->palette().color(QPalette::WindowText).rgba(), 0xFFE6E9EDu) << "and follow a mode change";
    EXPECT_EQ(plainField->palette().color(QPalette::Text).rgba(), 0xFFE6E9EDu);
    const QFontMetrics metrics(plainField->font());
    // The 14 is twice 1 + 6 px. The check is for at least that much, as a line edit can add
    // margins of its own around the text.
    EXPECT_GE(plainField->sizeHint().height(), metrics.height() + 14) << "1 px frame and 6 px padding around";
}

// A page built apart from its window (as tab pages are) is polished before it lies in the styled
// window; entering the window gives it the window's look: metrics, palette, family and weights.
TEST_F(ThemeDataWindow, APageBuiltApartTakesTheWindowsLookWhenAdded)
{
    MyTheme::applyToWindow(instance, ThemeMode::light);
    QWidget* window = instance.window();
    // Without a parent the page has no window to inherit from, so the widgets below it start with
    // neither the window's palette nor its font.
    auto* page = new QWidget;
    auto* scroll = new QScrollArea(page);
    // This puts a widget with its own sheet between the window and the button, field and caption,
    // and the window's look has to pass through it.
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    auto* surface = new QWidget;
    scroll->setWidget(surface);
    auto* button = new QPushButton("Cancel", surface);
    auto* field = new QLineEdit(surface);
    auto* caption = new QLabel("x", surface);
    // Asked for before the move on purpose: a size hint that stayed as it was outside the window
    // would fail the check below.
    const QSize apart = button->sizeHint();
    (new QVBoxLayout(window))->addWidget(page);
    // The layout has made the page a child of the window. Nothing here polishes the widgets by
    // hand, so being added and shown must be enough.
    window->show();
    EXPECT_EQ(button->font().weight(), QFont::DemiBold);
    EXPECT_EQ(QFontInfo(button->font()).family(), "Inter");
    const QSize label = QFontMetrics(button->font()).size(Qt::TextShowMnemonic, "Cancel");
    EXPECT_EQ(button->sizeHint(), label + QSize(32, 16)) << "apart it was " << apart.width() << "x" << apart.height();
    EXPECT_GE(field->sizeHint().height(), QFontMetrics(field->font()).height() + 14);
    EXPECT_EQ(caption->palette().color(QPalette::WindowText).rgba(), 0xFF14171Bu);
    // After the move the page must also follow later mode changes, not just take the look it met
    // on entering.
    MyTheme::currentMode(instance).set(ThemeMode::dark);
    EXPECT_EQ(caption->palette().color(QPalette::WindowText).rgba(), 0xFFE6E9EDu);
}

} // namespace
} // namespace ui
