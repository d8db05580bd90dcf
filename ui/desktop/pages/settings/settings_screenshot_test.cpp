// Pictures of the settings page as a user sees it, in <build>/screenshots/: General, Security
// locked and unlocked, the proxy dialog, the server dialog's title row with its buttons, the
// Display, Network, Printer, Account and About sections and the set-password dialog.

#include "settings_fixture.h"

#include <account_about_settings.h>
#include <display_settings.h>
#include <network_settings.h>
#include <permanent_password.h>
#include <printer_settings.h>
#include <proxy_dialog.h>
#include <security_settings.h>
#include <server_settings.h>
#include <user_model.h>

#include <screenshot.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace ui {
namespace {

using testing::SettingsFixture;

// Checks only that a picture was written, by the path that comes back non-empty. What the picture
// shows is not compared with anything.
void expectPicture(QWidget& widget, const std::string& name)
{
    const std::string path = testing::screenshot(widget, name);
    EXPECT_FALSE(path.empty()) << name;
}

// The App's own start-up on the demo profile: the home page's gear opens the settings.
TEST(SettingsScreenshot, TheGearOfTheMainWindowOpensTheSettings)
{
    testing::AppHarness app;
    UiInstance& main = app.start({});
    app.runUntilIdle();
    // The window gets its size and is shown before the click, so that the gear is laid out and the
    // centre of its rectangle is a real target.
    main.window()->resize(1280, 820);
    main.window()->show();
    auto* gear = main.window()->findChild<QWidget*>("homeSettings");
    ASSERT_NE(gear, nullptr);
    QTest::mouseClick(gear, Qt::LeftButton, {}, gear->rect().center());
    // Lets the opening transition run to its end before the page is looked up and pictured.
    app.advance(400);
    app.runUntilIdle();
    auto* page = main.window()->findChild<DesktopSettingPage*>("settingsPage");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->state().selectedTab->get(), SettingsTabKey::general);
    // The drop-down joined its shown card: it shows at the next turn of the event loop.
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(main.window()->findChild<QWidget*>("languageBox"), nullptr);
    EXPECT_TRUE(main.window()->findChild<QWidget*>("languageBox")->isVisible());
    expectPicture(*main.window(), "settings_app_gear");
}

TEST(SettingsScreenshot, GeneralAndTheProxyDialog)
{
    SettingsFixture t;
    // Options go in before start(), so that the page is built from them: light theme, German as
    // language and a stored proxy record.
    t.core().setOption("local", "theme", "light");
    t.core().setOption("local", "lang", "de");
    t.core().setOption("main", "proxy-url", "socks5://proxy.example.net:1080");
    t.core().setOption("main", "proxy-username", "demo");
    t.start();
    t.open(SettingsTabKey::general);
    ASSERT_NE(t.find("languageBox"), nullptr);
    expectPicture(*t.window(), "settings_general");

    // The dialog is a task run by the instance, so it needs a settle() before its fields can be
    // looked up.
    t.instance().spawn(changeSocks5Proxy(t.instance()));
    t.settle();
    ASSERT_NE(t.dialog(), nullptr);
    // 99999 is above 65535, the highest port number, so the picture shows the dialog after OK was
    // pressed on an address that cannot be valid.
    t.find<QLineEdit>("proxyServer")->setText("socks5://proxy.example.net:99999");
    QTest::mouseClick(t.dialogButton("OK"), Qt::LeftButton);
    t.settle();
    expectPicture(*t.window(), "settings_proxy_dialog");
}

// Both pictures come from the same page, first as it opens and then after the unlock button was
// clicked. The core's answers and options must be in place before the page is opened.
TEST(SettingsScreenshot, SecurityLockedAndUnlocked)
{
    SettingsFixture t;
    t.core().answer("mainIsInstalled", true);
    t.core().answer("mainCheckSuperUserPermission", true);
    t.core().setOption("main", "2fa", "Y");
    t.core().setOption("main", "access-mode", "view");
    t.start();
    t.open(SettingsTabKey::safety);
    expectPicture(*t.window(), "settings_security_locked");
    QTest::mouseClick(t.find<QPushButton>("settingsButton:varno-unlock"), Qt::LeftButton);
    t.settle();
    expectPicture(*t.window(), "settings_security_unlocked");
}

TEST(SettingsScreenshot, TheServerDialogsButtons)
{
    SettingsFixture t;
    t.start();
    // The config is handed to the dialog directly instead of being stored as options first, so the
    // fields are filled from these four values alone.
    showServerSettingsWithValue(t.instance(),
                                ServerConfig("id.example.net", "relay.example.net", "https://api.example.net", "key="),
                                t.root->dialogManager());
    t.settle();
    ASSERT_NE(t.find("serverConfigButtons"), nullptr);
    expectPicture(*t.window(), "settings_server_buttons");
}

// A section on its own, as tall as its content, with the window's theme.
template <class S>
void sectionPicture(SettingsFixture& t, const std::string& name, int height)
{
    // The section is built directly and not through a tab, since display, network and printer are
    // not among the offered keys. Being a child of the window gives it the window's theme.
    auto* section = new S(t.instance(), t.window());
    // A child widget paints no background of its own by default; without this the picture could
    // lack one.
    section->setAutoFillBackground(true);
    section->resize(760, height);
    // A child added to a window that is already visible stays hidden until it is shown, and
    // raising it puts it above the page beneath.
    section->show();
    section->raise();
    t.settle();
    t.advance(100);
    expectPicture(*section, name);
    // Removes the section from the window, so that the next call does not start with an old one
    // still lying there.
    delete section;
}

TEST(SettingsScreenshots, TheDisplayNetworkAndPrinterSections)
{
    SettingsFixture t;
    t.core().setOption("user_default", "view_style", "adaptive");
    t.core().setOption("user_default", "scroll_style", "scrolledge");
    t.core().setOption("user_default", "image_quality", "custom");
    t.core().setOption("user_default", "custom_image_quality", "150");
    t.core().setOption("user_default", "codec-preference", "auto");
    t.core().setOption("user_default", "show_remote_cursor", "Y");
    t.core().setOption("user_default", "zoom-cursor", "Y");
    // Two raw strings that the compiler joins into one JSON list of [key, text] pairs. The default
    // set below is the second key, so the picture shows a choice other than the first entry.
    t.core().answer("mainSupportedPrivacyModeImpls", R"([["privacy_mode_impl_mag","Screen capture blocked"],)"
                                                     R"(["privacy_mode_impl_virtual_display","Virtual display"]])");
    t.core().answer("mainDefaultPrivacyModeImpl", "privacy_mode_impl_virtual_display");
    t.core().answer("mainIsUsingPublicServer", false);
    t.core().setOption("local", "printer-incomming-job-action", "selected");
    t.core().setOption("local", "printer-selected-name", "Office Laser");
    t.start();
    // Each section gets a height of its own at the common width of 760, with the long display list
    // needing the most at 1500.
    sectionPicture<DisplaySection>(t, "settings_display", 1500);
    sectionPicture<NetworkSection>(t, "settings_network", 420);
    sectionPicture<PrinterSection>(t, "settings_printer", 520);
}

TEST(SettingsScreenshots, TheAccountAndAboutSections)
{
    SettingsFixture t;
    t.start();
    UserModel& user = t.root->userModel;
    // The user model is filled before the page opens, so the account section has a signed-in name,
    // a display name and an e-mail address to show.
    user.userName.set("anna");
    user.displayName.set("Anna Berg");
    user.email.set("anna.berg@example.com");
    t.open(SettingsTabKey::account);
    t.settle();
    expectPicture(*t.window(), "settings_account");
    // Goes on from the same open page through the tab's own handler, then advances the clock so
    // that the about section is laid out before its card is looked up.
    t.page()->tapTab(SettingsTabKey::about);
    t.advance();
    ASSERT_NE(t.find("settingsCard:varno-about"), nullptr);
    expectPicture(*t.window(), "settings_about");
}

TEST(SettingsScreenshots, ThePasswordDialogWithAFailingRule)
{
    SettingsFixture t;
    t.start();
    t.open(SettingsTabKey::safety);
    t.instance().spawn(setPasswordDialog(t.instance(), {}));
    t.settle();
    ASSERT_NE(t.dialog(), nullptr);
    // Both fields get the same ten lower-case letters, so the confirmation matches and a mismatch
    // cannot be what holds the dialog back.
    t.find<QLineEdit>("passwordField")->setText("meadowlark");
    t.find<QLineEdit>("confirmationField")->setText("meadowlark");
    QTest::mouseClick(t.dialogButton("Save"), Qt::LeftButton);
    t.settle();
    // Gives the dialog time to finish drawing its answer to Save before the picture is taken.
    t.advance(200);
    expectPicture(*t.window(), "settings_password_dialog");
}

} // namespace
} // namespace ui
