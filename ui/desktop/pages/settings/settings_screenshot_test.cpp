// Pictures of the settings page as a user sees it, in <build>/screenshots/: General, Security
// locked and unlocked, the proxy dialog and the server dialog's title row with its buttons.

#include "settings_fixture.h"

#include <proxy_dialog.h>
#include <security_settings.h>
#include <server_settings.h>

#include <screenshot.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace ui {
namespace {

using testing::SettingsFixture;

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
    main.window()->resize(1280, 820);
    main.window()->show();
    auto* gear = main.window()->findChild<QWidget*>("homeSettings");
    ASSERT_NE(gear, nullptr);
    QTest::mouseClick(gear, Qt::LeftButton, {}, gear->rect().center());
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
    t.core().setOption("local", "theme", "light");
    t.core().setOption("local", "lang", "de");
    t.core().setOption("main", "proxy-url", "socks5://proxy.example.net:1080");
    t.core().setOption("main", "proxy-username", "demo");
    t.start();
    t.open(SettingsTabKey::general);
    ASSERT_NE(t.find("languageBox"), nullptr);
    expectPicture(*t.window(), "settings_general");

    t.instance().spawn(changeSocks5Proxy(t.instance()));
    t.settle();
    ASSERT_NE(t.dialog(), nullptr);
    t.find<QLineEdit>("proxyServer")->setText("socks5://proxy.example.net:99999");
    QTest::mouseClick(t.dialogButton("OK"), Qt::LeftButton);
    t.settle();
    expectPicture(*t.window(), "settings_proxy_dialog");
}

TEST(SettingsScreenshot, SecurityLockedAndUnlocked)
{
    SettingsFixture t;
    t.core().answer("mainIsInstalled", true);
    t.core().answer("mainCheckSuperUserPermission", true);
    t.core().setOption("main", "2fa", "Y");
    t.core().setOption("main", "access-mode", "view");
    setPermanentPasswordButtons(t.instance(), [&t](bool enabled) {
        auto* button = new QPushButton(QString::fromStdString("Set Password"));
        button->setEnabled(enabled);
        (void)t;
        return button;
    });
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
    showServerSettingsWithValue(t.instance(),
                                ServerConfig("id.example.net", "relay.example.net", "https://api.example.net", "key="),
                                t.root->dialogManager());
    t.settle();
    ASSERT_NE(t.find("serverConfigButtons"), nullptr);
    expectPicture(*t.window(), "settings_server_buttons");
}

} // namespace
} // namespace ui
