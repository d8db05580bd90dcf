// The Display section: radios on the user defaults, the edge slider, the codec list, the
// privacy-mode card, the other defaults and the trackpad speed.

#include "settings_fixture.h"

#include <display_settings.h>
#include <edge_thickness_control.h>
#include <setting_widgets.h>

#include <log_capture.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>

namespace ui {
namespace {

using testing::LogCapture;
using testing::SettingsFixture;

// Drives a real DisplaySection against the fixture's core. Each value is read while the section is
// built, so a test sets options and answers before open(). Lookups go by object name and must be
// repeated after a change that rebuilds the section, since the old widgets are replaced.
struct Display : SettingsFixture
{
    DisplaySection* open()
    {
        start();
        section.reset(new DisplaySection(instance()));
        section->resize(700, 2400);
        section->show();
        // Lets pending work finish, so the tests start from a settled section.
        settle();
        return section.get();
    }
    template <class W = QWidget>
    W* in(const QString& name)
    {
        return section->findChild<W*>(name);
    }
    QWidget* card(const QString& title) { return in("settingsCard:" + title); }
    // Null if either the card or the row is missing; the button itself is a child of the named
    // row.
    QRadioButton* radio(const QString& cardTitle, const QString& value)
    {
        QWidget* c = card(cardTitle);
        QWidget* row = c ? c->findChild<QWidget*>("settingsRadio:" + value) : nullptr;
        return row ? row->findChild<QRadioButton*>() : nullptr;
    }
    QStringList radioValues(const QString& cardTitle)
    {
        QStringList values;
        for (QWidget* row : card(cardTitle)->findChildren<QWidget*>()) {
            if (row->objectName().startsWith("settingsRadio:")) {
                // 14 is the length of "settingsRadio:", so what remains is the option value.
                values << row->objectName().mid(14);
            }
        }
        return values;
    }
    // Finds the inner check box, not the row, so click() goes through the box's clicked handler.
    QCheckBox* other(const std::string& key)
    {
        QWidget* row = in(QString::fromStdString("otherDefault:" + key));
        return row ? row->findChild<QCheckBox*>("box") : nullptr;
    }
    std::vector<std::string> speedWrites()
    {
        std::vector<std::string> out;
        for (const auto& call : calls("mainSetUserDefaultOption")) {
            // The comma after the key keeps out writes to a longer key with the same start.
            if (call.starts_with("mainSetUserDefaultOption(trackpad-speed,")) {
                out.push_back(call);
            }
        }
        return out;
    }
    // A member of the derived struct, so it is destroyed before the fixture base whose instance it
    // uses.
    std::unique_ptr<DisplaySection> section;
};

TEST(DisplaySettings, RadiosFollowTheStoredStyleAndAFixedOptionGreysThem)
{
    Display t;
    // The "fixed" scope marks the option as locked; the value shown still comes from
    // "user_default".
    t.core().setOption("fixed", "scroll_style", "Y");
    t.core().setOption("user_default", "scroll_style", "scrollbar");
    t.open();
    EXPECT_FALSE(t.radio("Default View Style", "original")->isChecked()) << "unset selects none";
    EXPECT_FALSE(t.radio("Default View Style", "adaptive")->isChecked());
    EXPECT_TRUE(t.radio("Default View Style", "adaptive")->isEnabled());
    EXPECT_TRUE(t.radio("Default Scroll Style", "scrollbar")->isChecked());
    // All three are greyed, the ticked one included, while the view style radios stay usable: the
    // lock works per key.
    for (const char* value : {"scrollauto", "scrollbar", "scrolledge"}) {
        EXPECT_FALSE(t.radio("Default Scroll Style", value)->isEnabled()) << value;
    }
    t.radio("Default View Style", "adaptive")->click();
    t.settle();
    EXPECT_EQ(t.core().option("user_default", "view_style"), "adaptive");
    // A fresh lookup, because the click has rebuilt the section.
    EXPECT_TRUE(t.radio("Default View Style", "adaptive")->isChecked()) << "rebuilt from the store";
}

TEST(DisplaySettings, TheEdgeSliderShowsOnlyForScrollEdgeAndWritesTheRoundedValue)
{
    Display t;
    t.open();
    // Nothing is stored yet, so the scroll style isn't "scrolledge" and the control isn't even
    // created.
    EXPECT_EQ(t.in("edgeThickness"), nullptr);
    t.radio("Default Scroll Style", "scrolledge")->click();
    t.settle();
    auto* edge = t.in<EdgeThicknessControl>("edgeThickness");
    ASSERT_NE(edge, nullptr);
    // The fallback, as no thickness has been stored.
    EXPECT_EQ(edge->thickness(), 100);
    EXPECT_TRUE(edge->isEnabled());
    edge->setValue(63);
    t.settle();
    // Only settle() is needed, no advance of the clock: this control writes at once, unlike the
    // trackpad slider.
    EXPECT_EQ(t.core().option("user_default", "edge-scroll-edge-thickness"), "63") << "no debounce, plain decimal";

    Display fixed;
    fixed.core().setOption("user_default", "scroll_style", "scrolledge");
    // Unreadable text takes the same 100 as an unset option, and the lock then disables the
    // control without changing what it shows.
    fixed.core().setOption("user_default", "edge-scroll-edge-thickness", "not a number");
    fixed.core().setOption("fixed", "edge-scroll-edge-thickness", "Y");
    fixed.open();
    EXPECT_EQ(fixed.in<EdgeThicknessControl>("edgeThickness")->thickness(), 100);
    EXPECT_FALSE(fixed.in<EdgeThicknessControl>("edgeThickness")->isEnabled());
}

TEST(DisplaySettings, CodecsFollowTheHardwareDecodersAndABadAnswerIsLogged)
{
    {
        Display t;
        t.core().answer("mainSupportedHwdecodings", "{\"h264\":true}");
        t.open();
        // Checks the order too: the hardware codec comes after the four that are always there.
        EXPECT_EQ(t.radioValues("Default Codec"), (QStringList{"auto", "vp8", "vp9", "av1", "h264"}));
    }
    {
        LogCapture logs;
        Display t;
        // A bare word is not JSON, so it fails to parse; the name inside it must not bring up an
        // H264 radio.
        t.core().answer("mainSupportedHwdecodings", "h264");
        t.open();
        EXPECT_EQ(t.radioValues("Default Codec"), (QStringList{"auto", "vp8", "vp9", "av1"}));
        EXPECT_TRUE(logs.mentions("failed to parse supported hwdecodings, err="));
    }
    {
        Display t;
        // An empty object is a valid answer with no hardware decoders, which leaves four radios.
        t.core().answer("mainSupportedHwdecodings", "{}");
        t.core().setOption("fixed", "codec-preference", "Y");
        t.open();
        EXPECT_EQ(t.radioValues("Default Codec").size(), 4);
        EXPECT_FALSE(t.radio("Default Codec", "auto")->isEnabled());
    }
}

TEST(DisplaySettings, ThePrivacyCardNeedsTwoImplementationsAndDefaultsToTheCores)
{
    {
        Display t;
        // One implementation leaves nothing to choose, so there is no card at all.
        t.core().answer("mainSupportedPrivacyModeImpls", "[[\"a\",\"Alpha\"]]");
        t.open();
        EXPECT_EQ(t.card("Privacy mode"), nullptr);
    }
    {
        LogCapture logs;
        Display t;
        // Also no card, but by the error path, which leaves a log line.
        t.core().answer("mainSupportedPrivacyModeImpls", "not json");
        t.open();
        EXPECT_EQ(t.card("Privacy mode"), nullptr);
        EXPECT_TRUE(logs.mentions("failed to parse supported privacy mode impls, err="));
    }
    Display t;
    t.core().answer("mainSupportedPrivacyModeImpls", "[[\"a\",\"Alpha\"],[\"b\",\"Beta\"]]");
    // Nothing is stored under the option, so this answer decides which radio is ticked.
    t.core().answer("mainDefaultPrivacyModeImpl", "b");
    t.open();
    EXPECT_FALSE(t.radio("Privacy mode", "a")->isChecked());
    EXPECT_TRUE(t.radio("Privacy mode", "b")->isChecked());
    t.radio("Privacy mode", "a")->click();
    t.settle();
    // Stored in the "main" scope, not among the user defaults. From now on the stored "a" wins
    // over the default "b".
    EXPECT_EQ(t.core().option("main", "privacy-mode-impl-key"), "a");
    EXPECT_TRUE(t.radio("Privacy mode", "a")->isChecked());
}

TEST(DisplaySettings, TheOtherDefaultsStoreTheirClearedValueByKeyAndClient)
{
    // One row per way of clearing: an ordinary key, the same key on a custom client, the file copy
    // key, and the local terminal key. The scope column says where the value has to land.
    struct Case
    {
        const char* key;
        bool customClient;
        const char* scope;
        const char* cleared;
    };
    const Case cases[] = {{"disable_audio", false, "user_default", ""},
                          {"disable_audio", true, "user_default", "N"},
                          {"enable-file-copy-paste", false, "user_default", "N"},
                          {"allow-terminal-clipboard-write", false, "local", "N"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.customClient ? " custom" : ""));
        Display t;
        t.core().answer("isCustomClient", c.customClient);
        t.open();
        ASSERT_FALSE(t.other(c.key)->isChecked());
        // Two clicks with a rebuild after each: the first must store "Y", the second the cleared
        // value. The box is looked up again each time.
        t.other(c.key)->click();
        t.settle();
        EXPECT_EQ(t.core().option(c.scope, c.key), "Y");
        EXPECT_TRUE(t.other(c.key)->isChecked());
        t.other(c.key)->click();
        t.settle();
        // value_or("") treats an option that was never stored like one stored empty.
        EXPECT_EQ(t.core().option(c.scope, c.key).value_or(""), c.cleared);
        EXPECT_FALSE(t.other(c.key)->isChecked());
    }
    // Guards against a row being added or lost unnoticed.
    EXPECT_EQ(otherDefaultSettings().size(), 20u);
}

TEST(DisplaySettings, TerminalClipboardIsReadOnlyWhileSettingsAreDisabled)
{
    Display t;
    t.core().answer("isDisableSettings", true);
    // The stored "Y" must still show: read-only blocks changing the value, not reading it.
    t.core().setOption("local", "allow-terminal-clipboard-write", "Y");
    t.core().setOption("fixed", "i444", "Y");
    t.open();
    EXPECT_TRUE(t.other("allow-terminal-clipboard-write")->isChecked());
    EXPECT_FALSE(t.other("allow-terminal-clipboard-write")->isEnabled());
    EXPECT_FALSE(t.other("i444")->isEnabled());
    // Disabled settings reach only the terminal row; other rows are greyed by their own lock, as
    // i444 is here.
    EXPECT_TRUE(t.other("disable_audio")->isEnabled());
    EXPECT_TRUE(isOtherDefaultSettingReadOnly(t.instance(), "allow-terminal-clipboard-write"));
    EXPECT_FALSE(isOtherDefaultSettingReadOnly(t.instance(), "view_only"));
}

TEST(DisplaySettings, TheTrackpadSliderWritesOnceASecondAfterTheLastMove)
{
    Display t;
    t.open();
    auto* slider = t.in<QSlider>("trackpadSpeedSlider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 100);
    // The second move comes 500 ms after the first and starts the wait over. After 999 ms more,
    // 1499 ms from the first move, nothing may be written; one more millisecond completes the
    // second and stores 250 alone.
    slider->setValue(400);
    t.advance(500);
    slider->setValue(250);
    t.advance(999);
    EXPECT_TRUE(t.speedWrites().empty());
    t.advance(1);
    EXPECT_EQ(t.speedWrites(), std::vector<std::string>{"mainSetUserDefaultOption(trackpad-speed, 250)"});
    // Makes sure no late write follows for the skipped 400.
    t.advance(3000);
    EXPECT_EQ(t.speedWrites().size(), 1u);
}

TEST(DisplaySettings, TheCustomBlockShowsOnlyForCustomAndWritesRealText)
{
    Display t;
    t.core().setOption("user_default", "custom_image_quality", "150");
    t.open();
    auto* custom = t.in<CustomImageQualityWidget>("customImageQuality");
    ASSERT_NE(custom, nullptr);
    EXPECT_FALSE(custom->isVisible());
    // 150 lies above 100, which the last step relies on.
    EXPECT_EQ(custom->qualityText(), "150%") << "read even while hidden";
    t.radio("Default Image Quality", "custom")->click();
    t.settle();
    // The rebuild made a new block, so the earlier pointer must not be used.
    custom = t.in<CustomImageQualityWidget>("customImageQuality");
    EXPECT_TRUE(custom->isVisible());
    // Unticking the box brings 150 down to 100, and after a second that is written as "100.0", not
    // "100".
    custom->moreBox()->setChecked(false);
    t.advance(1000);
    EXPECT_EQ(t.core().option("user_default", "custom_image_quality"), "100.0");
}

} // namespace
} // namespace ui
