// The Security section (lock, access mode, approve mode and the password slot, two-factor) and
// the proxy dialog.

#include "settings_fixture.h"

#include <combo_box.h>
#include <dialog_manager.h>
#include <proxy_dialog.h>
#include <remote_block.h>
#include <security_settings.h>
#include <setting_controls.h>

#include <log_capture.h>
#include <permanent_password.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

namespace ui {
namespace {

using testing::SettingsFixture;

// Keys of the four boxes on the Permissions card, in the order the card adds them.
const char* const kPermissionKeys[] = {"enable-keyboard", "enable-clipboard", "enable-file-transfer", "enable-audio"};

// Opens the settings page on the Security tab and finds its controls by object name. Options,
// scripted answers and the button factory have to be in place before openSecurity, because the
// section reads them while it is being built.
struct Security : SettingsFixture
{
    void openSecurity()
    {
        start();
        open(SettingsTabKey::safety);
    }
    SecuritySettings* section() { return window()->findChild<SecuritySettings*>(); }
    OptionCheckBox* permission(const char* key) { return find<OptionCheckBox>(QString("optionCheckBox:") + key); }
    ComboBox* box(const char* name) { return find<ComboBox>(name); }
    // The permanent-password slot, recording what each build was given.
    void registerButtons()
    {
        // The returned widget stays empty; the tests look at how often the factory ran and with
        // which value, not at what the buttons do.
        setPermanentPasswordButtons(instance(), [this](bool enabled) {
            slotCalls.push_back(enabled);
            return new QWidget;
        });
    }
    // Visibility counts as well as presence, because replaced buttons are hidden first and deleted
    // later.
    bool hasButtons() { return find("permanentPasswordButtons") && find("permanentPasswordButtons")->isVisible(); }
    std::vector<bool> slotCalls;
};

TEST(SecuritySettings, AnInstalledCopyIsLockedUntilUnlockedAndStaysSoAcrossTabs)
{
    Security t;
    // Scripted before the page opens, since the section sets up its lock in its constructor.
    t.core().answer("mainIsInstalled", true);
    t.core().answer("mainCheckSuperUserPermission", true);
    t.registerButtons();
    t.openSecurity();
    ASSERT_TRUE(t.section()->locked());
    EXPECT_NE(t.find("settingsCard:varno-settings-locked"), nullptr);
    EXPECT_TRUE(t.find<PreventMouseKey>("securityGuard")->blocked());
    EXPECT_FALSE(t.box("accessModeBox")->isEnabled());
    EXPECT_FALSE(t.box("approveModeBox")->isEnabled());
    for (const char* key : kPermissionKeys) {
        EXPECT_FALSE(t.permission(key)->active()) << key;
    }
    // toggle is called on the box directly and so bypasses the guard. The box has to refuse by
    // itself because it is inactive, and no option may be written.
    t.permission("enable-audio")->toggle();
    t.settle();
    EXPECT_EQ(t.core().option("main", "enable-audio"), std::nullopt) << "nothing reacts";
    EXPECT_EQ(t.slotCalls, std::vector<bool>{false});

    t.find<QPushButton>("settingsButton:varno-unlock")->click();
    t.settle();
    EXPECT_FALSE(t.section()->locked());
    EXPECT_FALSE(t.find<PreventMouseKey>("securityGuard")->blocked());
    EXPECT_TRUE(t.box("accessModeBox")->isEnabled());
    EXPECT_TRUE(t.permission("enable-audio")->active());
    // The first build ran locked and gave false; unlocking rebuilt the section once and gave true.
    // A further entry would mean an unneeded rebuild.
    EXPECT_EQ(t.slotCalls, (std::vector<bool>{false, true})) << "the factory hears enabled = unlocked";
    t.permission("enable-audio")->toggle();
    t.settle();
    // The option was unset, which reads as on, so one toggle switches it off and stores "N".
    EXPECT_EQ(t.core().option("main", "enable-audio"), "N");

    // Going to another tab and back must not lock the section again.
    t.page()->tapTab(SettingsTabKey::about);
    t.page()->tapTab(SettingsTabKey::safety);
    t.settle();
    EXPECT_FALSE(t.section()->locked());
}

TEST(SecuritySettings, ViewAndFullFakeThePermissionBoxesAndCustomShowsTheOptions)
{
    struct Case
    {
        const char* stored;
        QString shown;
        std::optional<bool> fake;
    };
    // The empty text and an unknown one both have to end up as Custom with no faked value.
    const Case cases[] = {{"view", "Screen Share", false},
                          {"full", "Full Access", true},
                          {"", "Custom", std::nullopt},
                          {"odd", "Custom", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Security t;
        t.core().setOption("main", "access-mode", c.stored);
        // One box is stored as off so that a faked value can be told from a real one. Under "full"
        // the clipboard box must show on despite its "N"; under custom it must show off while the
        // other three, being unset, show on.
        t.core().setOption("main", "enable-clipboard", "N");
        t.openSecurity();
        EXPECT_EQ(t.box("accessModeBox")->currentDisplayText(), c.shown);
        for (const char* key : kPermissionKeys) {
            auto* box = t.permission(key);
            const bool own = std::string(key) != "enable-clipboard";
            // A faked value wins over the option. For "view" the expected value is false for each
            // key; with no fake it is the box's own state.
            EXPECT_EQ(box->value(), c.fake.value_or(own)) << key;
            EXPECT_EQ(box->active(), !c.fake) << key;
        }
    }
    Security t;
    t.core().setOption("main", "access-mode", "view");
    t.openSecurity();
    t.box("accessModeBox")->choose("Custom");
    t.settle();
    // Custom is stored as the empty text, hence nothing after the comma. The single call also
    // shows that changing the mode does not write the four permission options.
    EXPECT_EQ(t.calls("mainSetOption"), std::vector<std::string>{"mainSetOption(access-mode, )"});
    EXPECT_TRUE(t.permission("enable-keyboard")->value()) << "rebuilt after the write: its own option";
    EXPECT_TRUE(t.permission("enable-keyboard")->active());
    t.box("accessModeBox")->choose("Full Access");
    t.settle();
    EXPECT_EQ(t.core().option("main", "access-mode"), "full");
    EXPECT_FALSE(t.permission("enable-keyboard")->active());
}

TEST(SecuritySettings, ClickLeavesThePasswordSlotOutAndPasswordBringsItBack)
{
    Security t;
    t.core().setOption("main", "approve-mode", "click");
    t.registerButtons();
    t.start();
    // The card takes the approve mode from the server model, so the model has to read the stored
    // "click" before the tab opens. Otherwise the section would start out from the model's earlier
    // value.
    t.instance().spawn(t.root->serverModel.updatePasswordModel());
    t.settle();
    t.open(SettingsTabKey::safety);
    EXPECT_EQ(t.box("approveModeBox")->currentDisplayText(), "Accept sessions via click");
    EXPECT_FALSE(t.hasButtons());
    // With click approval the factory is not even called, which is stricter than its buttons being
    // hidden.
    EXPECT_TRUE(t.slotCalls.empty());
    t.box("approveModeBox")->choose("Accept sessions via password");
    t.settle();
    EXPECT_EQ(t.core().option("main", "approve-mode"), "password");
    EXPECT_TRUE(t.hasButtons()) << "the card follows the server model";
    // Choosing the password entry refills the card and calls the factory once, with true because
    // this section is not locked.
    EXPECT_EQ(t.slotCalls, std::vector<bool>{true});
    t.box("approveModeBox")->choose("Accept sessions via both");
    t.settle();
    // value_or lets a removed option and a stored empty text both pass.
    EXPECT_EQ(t.core().option("main", "approve-mode").value_or(""), "") << "the default entry stores the empty text";
    EXPECT_TRUE(t.hasButtons());
}

TEST(SecuritySettings, AnEmptySlotOrDisabledPasswordChangeTakesNoSpace)
{
    {
        Security t;
        t.openSecurity();
        EXPECT_NE(t.find<PermanentPasswordButtons>("permanentPasswordButtons"), nullptr)
            << "without a factory the card holds the permanent-password buttons";
    }
    {
        Security t;
        // A factory that returns null must leave the place empty and must not bring back the
        // standard buttons, hence the search for push buttons in the card's body.
        setPermanentPasswordButtons(t.instance(), [](bool) -> QWidget* { return nullptr; });
        t.openSecurity();
        EXPECT_EQ(t.find("permanentPasswordButtons"), nullptr);
        EXPECT_EQ(t.find("passwordBody")->findChildren<QPushButton*>().size(), 0);
    }
    Security t;
    // Set before opening, because the card checks it while it fills its body; the factory
    // registered next must then stay unused.
    t.core().setOption("buildin", "disable-change-permanent-password", "Y");
    t.registerButtons();
    t.openSecurity();
    EXPECT_FALSE(t.hasButtons());
    EXPECT_TRUE(t.slotCalls.empty());
}

TEST(SecuritySettings, TwoFactorCardAbsentWithoutItAndGoneAfterAConfirmedSwitchOff)
{
    {
        Security t;
        t.openSecurity();
        EXPECT_EQ(t.find("settingsCard:2FA"), nullptr);
    }
    Security t;
    // Makes the core report two-factor as set up, without which the card would not be built at
    // all.
    t.core().setOption("main", "2fa", "Y");
    t.openSecurity();
    ASSERT_NE(t.find("settingsCard:2FA"), nullptr);
    auto* row = t.find("twoFactorRow");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->findChild<QCheckBox*>("box")->isChecked());
    EXPECT_NE(t.find("botRow"), nullptr);
    EXPECT_EQ(t.find("botRow")->toolTip(), "Receive the verification codes from your messaging bot.");

    // A real click flips the check box first, so this runs through the handler that flips it back
    // and asks for the change.
    QTest::mouseClick(row->findChild<QCheckBox*>("box"), Qt::LeftButton);
    t.settle();
    ASSERT_NE(t.dialog(), nullptr) << "switching off asks first";
    EXPECT_TRUE(t.dialog()->findChildren<QLabel*>().size() > 0);
    EXPECT_TRUE(t.core().option("main", "2fa").has_value()) << "nothing before the answer";
    t.dialogButton("OK")->click();
    t.settle();
    EXPECT_EQ(t.core().option("main", "2fa"), std::nullopt);
    // Switching two-factor off also clears the list of trusted devices, and does so once.
    EXPECT_EQ(t.calls("mainClearTrustedDevices").size(), 1u);
    // The task ends with a rebuild that reads the two-factor state again and leaves the card out.
    EXPECT_EQ(t.find("settingsCard:2FA"), nullptr) << "the card goes";
}

TEST(SecuritySettings, TrustedDevicesWithTheManageButton)
{
    Security t;
    t.core().setOption("main", "2fa", "Y");
    t.openSecurity();
    auto* trusted = t.find<OptionCheckBox>("optionCheckBox:enable-trusted-devices");
    ASSERT_NE(trusted, nullptr);
    // Nothing was stored for this option, so it counts as on, and the manage button is there from
    // the start.
    EXPECT_TRUE(trusted->value());
    EXPECT_EQ(trusted->toolTip(), "Trusted devices skip the two-factor check.");
    auto* manage = t.find<QPushButton>("settingsButton:Manage trusted devices");
    ASSERT_NE(manage, nullptr);
    manage->click();
    t.settle();
    EXPECT_EQ(t.calls("mainGetTrustedDevices").size(), 1u) << "the manage dialog reads the devices";
    // The manage dialog is closed before going on, so that the toggle below acts on the page
    // alone.
    t.root->dialogManager().dismissAll();
    t.settle();

    // Writing the option triggers the box's update callback. The section is rebuilt and, with the
    // value now off, adds no manage button.
    t.find<OptionCheckBox>("optionCheckBox:enable-trusted-devices")->toggle();
    t.settle();
    EXPECT_EQ(t.core().option("main", "enable-trusted-devices"), "N");
    EXPECT_EQ(t.find("settingsButton:Manage trusted devices"), nullptr) << "rebuilt without the button";
}

// Starts in its constructor, so tests script the core afterwards; what the dialog shows on opening
// has to be set before show.
struct Proxy : SettingsFixture
{
    Proxy() { start(); }
    void show()
    {
        instance().spawn(changeSocks5Proxy(instance()));
        settle();
    }
    QLineEdit* field(const char* name) { return find<QLineEdit>(name); }
    void submit()
    {
        dialogButton("OK")->click();
        settle();
    }
};

TEST(ProxyDialog, ThreeStoredTextsFillTheFieldsAnythingElseLeavesThemEmpty)
{
    Proxy t;
    // The order is server, user name, password.
    t.core().answer("mainGetSocks", nlohmann::ordered_json{"socks5://proxy:1080", "ann", "secret"});
    t.show();
    ASSERT_NE(t.dialog(), nullptr);
    EXPECT_EQ(t.field("proxyServer")->text(), "socks5://proxy:1080");
    EXPECT_EQ(t.field("proxyUsername")->text(), "ann");
    EXPECT_EQ(t.field("proxyPassword")->text(), "secret");
    EXPECT_EQ(t.field("proxyPassword")->echoMode(), QLineEdit::Password);
    t.find<QToolButton>("proxyPasswordEye")->click();
    EXPECT_EQ(t.field("proxyPassword")->echoMode(), QLineEdit::Normal);
    EXPECT_GE(t.find("proxyDialog")->minimumWidth(), kProxyDialogMinWidth);
    EXPECT_EQ(t.find("proxyInfo")->toolTip(), "The protocol and port default to Socks5 and 1080.");
    t.dialogButton("Cancel")->click();
    t.settle();
    EXPECT_EQ(t.dialog(), nullptr);
    EXPECT_TRUE(t.calls("mainSetSocks").empty());

    // Two entries instead of three: the server and user name are not taken over in part, and the
    // fields stay empty.
    t.core().answer("mainGetSocks", nlohmann::ordered_json{"proxy:1080", "ann"});
    t.show();
    EXPECT_EQ(t.field("proxyServer")->text(), "");
    EXPECT_EQ(t.field("proxyUsername")->text(), "");
}

TEST(ProxyDialog, TheAddressAfterItsSchemeIsCheckedAndStoredAsTyped)
{
    Proxy t;
    t.show();
    t.field("proxyServer")->setText("  socks5://host:1080 ");
    t.field("proxyUsername")->setText(" ann ");
    t.field("proxyPassword")->setText("p4ss");
    t.submit();
    EXPECT_EQ(t.calls("mainTestIfValidServer"), std::vector<std::string>{"mainTestIfValidServer(host:1080, false)"});
    EXPECT_EQ(t.calls("mainSetSocks"), std::vector<std::string>{"mainSetSocks(socks5://host:1080, ann, p4ss)"});
    EXPECT_EQ(t.dialog(), nullptr);

    t.core().clearCalls();
    t.show();
    EXPECT_EQ(t.field("proxyServer")->text(), "socks5://host:1080") << "kept by the demo profile";
    // A second "://" shows where the address is cut: the check gets the piece between the two
    // separators, a:1, and not the rest of the text.
    t.field("proxyServer")->setText("http://a:1://b");
    t.submit();
    EXPECT_EQ(t.calls("mainTestIfValidServer"), std::vector<std::string>{"mainTestIfValidServer(a:1, false)"});
}

TEST(ProxyDialog, ARejectedAddressKeepsTheDialogWithTheTranslatedTextAndAnEmptyOneIsNotChecked)
{
    Proxy t;
    t.show();
    // A non-empty answer means the address was rejected. It is a translation key here, so that the
    // test can tell the translated text from the raw one.
    t.core().answer("mainTestIfValidServer", "enter-2fa-title");
    t.field("proxyServer")->setText("bad host");
    t.submit();
    ASSERT_NE(t.dialog(), nullptr) << "the dialog stays";
    auto* error = t.find<QLabel>("proxyError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Two-factor authentication") << "the core's text, translated";
    EXPECT_FALSE(t.find<QProgressBar>("proxyBusy")->isVisible());
    EXPECT_TRUE(t.calls("mainSetSocks").empty());

    // The scripted rejection is removed and the call list emptied, so the checks below see just
    // the second submit.
    t.core().clearScript("mainTestIfValidServer");
    t.core().clearCalls();
    // Blanks alone are trimmed to nothing. The check is skipped and three empty texts are stored,
    // which closes the dialog.
    t.field("proxyServer")->setText("   ");
    t.submit();
    EXPECT_TRUE(t.calls("mainTestIfValidServer").empty());
    EXPECT_EQ(t.calls("mainSetSocks"), std::vector<std::string>{"mainSetSocks(, , )"});
    EXPECT_EQ(t.dialog(), nullptr);
}

TEST(ProxyDialog, AFixedProxyUrlDisablesTheFieldsAndOffersOnlyCancel)
{
    Proxy t;
    // Marks the option as fixed before the dialog opens; the stored values are still shown, but in
    // disabled fields.
    t.core().setOption("fixed", "proxy-url", "Y");
    t.core().answer("mainGetSocks", nlohmann::ordered_json{"proxy:1080", "ann", "secret"});
    t.show();
    for (const char* name : {"proxyServer", "proxyUsername", "proxyPassword"}) {
        EXPECT_FALSE(t.field(name)->isEnabled()) << name;
    }
    EXPECT_EQ(t.field("proxyServer")->text(), "proxy:1080");
    EXPECT_EQ(t.dialogButton("OK"), nullptr);
    ASSERT_NE(t.dialogButton("Cancel"), nullptr);
    // The missing OK button does not rule out the keyboard, so Enter is tried as well.
    QTest::keyClick(t.field("proxyServer"), Qt::Key_Return);
    t.settle();
    EXPECT_TRUE(t.calls("mainSetSocks").empty()) << "Enter stores nothing";
}

TEST(ProxyDialog, ThePasswordLengthLimitAndNoSecretInTheLog)
{
    Proxy t;
    t.core().answer("mainMaxEncryptLen", 16);
    // The write is made to fail because the failure is logged, and that entry is where the call's
    // arguments could slip in.
    t.core().fail("mainSetSocks", "the store is read-only");
    testing::LogCapture log;
    t.show();
    EXPECT_EQ(t.field("proxyPassword")->maxLength(), 16);
    t.field("proxyServer")->setText("proxy.example.net:3128");
    t.field("proxyUsername")->setText("ann-the-user");
    QTest::keyClicks(t.field("proxyPassword"), "a-long-secret-password");
    // The limit of 16 cuts the typed text: "a-long-secret-pa" is its first 16 characters.
    EXPECT_EQ(t.field("proxyPassword")->text(), "a-long-secret-pa");
    t.submit();
    EXPECT_EQ(log.countPrefix("mainSetSocks failed"), 1u);
    EXPECT_FALSE(log.mentions("ann-the-user"));
    // Searching for the beginning of the password finds the shortened text as well as the full
    // one.
    EXPECT_FALSE(log.mentions("a-long-secret"));
}

} // namespace
} // namespace ui
