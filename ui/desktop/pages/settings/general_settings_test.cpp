// The General section: theme radios, the language drop-down from the core's list, the network
// card.

#include "settings_fixture.h"

#include <combo_box.h>
#include <radio_row.h>

#include <log_capture.h>

#include <QRadioButton>
#include <QTest>

namespace ui {
namespace {

using testing::SettingsFixture;

// Every lookup below starts from the fixture again and keeps no pointer, so it also works after
// the section has been rebuilt.
struct General : SettingsFixture
{
    // Script the core before calling this: the section reads its options and the language list
    // while it is being built.
    void openGeneral()
    {
        start();
        open(SettingsTabKey::general);
    }
    // Gives null when no row has that mode, so a test should assert on one lookup before it
    // dereferences others.
    QRadioButton* radio(const QString& mode)
    {
        auto* row = find<RadioRow>("settingsRadio:" + mode);
        return row ? &row->radio() : nullptr;
    }
    // Null when the language list could not be read, which is how the failure test tells a missing
    // box from an empty one.
    ComboBox* languages() { return find<ComboBox>("languageBox"); }
    QStringList items()
    {
        QStringList texts;
        // Without a box the loop never runs and the result is an empty list, which differs from a
        // box that holds only "Default".
        for (int i = 0; languages() && i < languages()->count(); ++i) {
            texts.push_back(languages()->itemText(i));
        }
        return texts;
    }
};

TEST(GeneralSettings, FollowSystemWhenUnsetAndAChoiceStoresTellsTheCoreAndRebuilds)
{
    General t;
    t.openGeneral();
    ASSERT_NE(t.radio("system"), nullptr);
    EXPECT_TRUE(t.radio("system")->isChecked());
    EXPECT_FALSE(t.radio("light")->isChecked());
    EXPECT_TRUE(t.radio("dark")->isEnabled());
    // The click lands on the middle of the row, not on the radio itself, so this also proves that
    // the whole row takes the choice.
    QTest::mouseClick(t.find("settingsRadio:dark"), Qt::LeftButton);
    t.settle();
    EXPECT_EQ(t.core().option("local", "theme"), "dark");
    // Comparing the whole vector also rules out a second call.
    EXPECT_EQ(t.calls("mainChangeTheme"), std::vector<std::string>{"mainChangeTheme(dark)"});
    EXPECT_EQ(MyTheme::currentMode(t.instance()).get(), ThemeMode::dark);
    EXPECT_TRUE(t.radio("dark")->isChecked()) << "the rebuilt section reads the new mode";
}

TEST(GeneralSettings, AFixedThemeLeavesTheRowsInert)
{
    General t;
    t.core().setOption("local", "theme", "light");
    // The "fixed" entry only marks the option as locked. The mode shown still comes from the local
    // value "light".
    t.core().setOption("fixed", "theme", "Y");
    t.openGeneral();
    EXPECT_TRUE(t.radio("light")->isChecked());
    for (const char* mode : {"light", "dark", "system"}) {
        EXPECT_FALSE(t.radio(mode)->isEnabled()) << mode;
    }
    // A disabled row must swallow the click: no call to the core and no change to the stored mode.
    QTest::mouseClick(t.find("settingsRadio:dark"), Qt::LeftButton);
    t.settle();
    EXPECT_TRUE(t.calls("mainChangeTheme").empty());
    EXPECT_EQ(t.core().option("local", "theme"), "light");
}

TEST(GeneralSettings, TheLanguageMapKeepsFirstPlacesAndLastNames)
{
    General t;
    // "en" takes the first place and is later renamed to "English (US)" without moving. The
    // one-element entry, the bare 7, the three-element "fr" and the entry with a numeric code are
    // all dropped, which leaves en, de and ja after "Default".
    t.core().answer("mainGetLangs",
                    R"j([["en","English"],["de","Deutsch"],["x"],7,["fr","Français",1],["en","English (US)"],)j"
                    R"j(["ja","<b>日本語</b>"],[1,"one"]])j");
    t.core().setOption("local", "lang", "ja");
    t.openGeneral();
    // The tags in the last name must come through literally, as text and not as markup.
    EXPECT_EQ(t.items(), (QStringList{"Default", "English (US)", "Deutsch", "<b>日本語</b>"}));
    EXPECT_EQ(t.languages()->currentDisplayText(), "<b>日本語</b>");
    EXPECT_TRUE(t.languages()->isEnabled());
}

TEST(GeneralSettings, AStaleCodeShowsDefaultAndAFixedLangGreysTheBox)
{
    General t;
    // No language has the code "xx", so the box falls back to showing "Default" while the stored
    // value stays as it is.
    t.core().setOption("local", "lang", "xx");
    t.core().setOption("fixed", "lang", "Y");
    t.openGeneral();
    ASSERT_NE(t.languages(), nullptr);
    EXPECT_EQ(t.languages()->currentDisplayText(), "Default");
    EXPECT_FALSE(t.languages()->isEnabled());
    // Choosing on a disabled box must store nothing.
    t.languages()->choose("Deutsch");
    t.settle();
    EXPECT_EQ(t.core().option("local", "lang"), "xx") << "not rewritten";
}

TEST(GeneralSettings, AFailedOrEmptyListLeavesTheRestInPlace)
{
    General t;
    // A failed list costs only the box. The Language card itself and the cards after it are still
    // built.
    t.core().fail("mainGetLangs", "no translations");
    t.openGeneral();
    EXPECT_EQ(t.languages(), nullptr);
    EXPECT_NE(t.find("settingsCard:Language"), nullptr);
    EXPECT_NE(t.find("settingsCard:Network"), nullptr);

    // The new answer is seen only if the section asks again, so the test leaves the tab and comes
    // back. An empty list still yields a box with "Default", unlike the failure above.
    t.core().answer("mainGetLangs", "[]");
    t.page()->tapTab(SettingsTabKey::safety);
    t.page()->tapTab(SettingsTabKey::general);
    t.settle();
    EXPECT_EQ(t.items(), QStringList{"Default"}) << "asked again when shown again";
}

TEST(GeneralSettings, AChoiceStoresLangThenReloadsThenTellsTheCore)
{
    General t;
    t.openGeneral();
    // Capturing starts after the section is open, so nothing logged during start-up is counted.
    testing::LogCapture log;
    // The store stays unanswered, which holds the sequence at its first step. Neither the reload
    // nor the call to the core may happen yet.
    t.core().never("mainSetLocalOption");
    t.languages()->choose("Deutsch");
    t.settle();
    // The fixture has no root context, so an attempted reload leaves this log line, and counting
    // it counts reloads.
    EXPECT_EQ(log.count("reload current window failed: no root context"), 0u) << "no reload before the store";
    EXPECT_TRUE(t.calls("mainChangeLanguage").empty());

    t.core().clearScript("mainSetLocalOption");
    t.languages()->choose("Français");
    t.settle();
    EXPECT_EQ(log.count("reload current window failed: no root context"), 1u) << "the window was rebuilt";
    // A copy of the call list, so both iterators point into one unchanging vector and their order
    // is the order of the calls.
    const auto calls = t.core().calls();
    const auto stored = std::find(calls.begin(), calls.end(), "mainSetLocalOption(lang, fr)");
    const auto told = std::find(calls.begin(), calls.end(), "mainChangeLanguage(fr)");
    ASSERT_NE(stored, calls.end());
    ASSERT_NE(told, calls.end());
    EXPECT_LT(stored, told);
    EXPECT_EQ(t.core().option("local", "lang"), "fr");
}

TEST(GeneralSettings, TheNetworkCard)
{
    {
        // The inner scope ends the first fixture before the second one starts with a different
        // built-in option.
        General t;
        t.openGeneral();
        EXPECT_NE(t.find("optionCheckBox:enable-vpn-bypass"), nullptr);
        EXPECT_NE(t.find("settingsButton:Socks5/Http(s) Proxy"), nullptr);
    }
    General t;
    t.core().setOption("buildin", "hide-proxy-settings", "Y");
    t.openGeneral();
    auto* card = t.find("settingsCard:Network");
    ASSERT_NE(card, nullptr);
    EXPECT_NE(card->findChild<QWidget*>("optionCheckBox:enable-vpn-bypass"), nullptr);
    // The proxy row is the only one here with a push button, so none may remain once it is hidden.
    EXPECT_EQ(card->findChildren<QPushButton*>().size(), 0) << "only the VPN box";
}

} // namespace
} // namespace ui
