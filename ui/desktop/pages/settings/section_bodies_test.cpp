// The Network, Printer, Account and About sections.

#include "settings_fixture.h"

#include <account_about_settings.h>
#include <combo_box.h>
#include <network_settings.h>
#include <permanent_password.h>
#include <printer_settings.h>
#include <remote_block.h>
#include <setting_controls.h>
#include <translate_options.h>
#include <url_opener.h>
#include <user_model.h>

#include <QCheckBox>
#include <QDateTime>
#include <QRadioButton>

namespace ui {
namespace {

using testing::SettingsFixture;

// Hosts one section directly, without the settings page around it, so a test controls exactly when
// the section is built and can read its members. The core is scripted either before open() for
// standing answers or through `script` for answers that must be used by the section itself.
template <class S>
struct Section : SettingsFixture
{
    // `script` runs after the start-up, whose own core calls it cannot disturb.
    S* open(const std::function<void()>& script = {})
    {
        start();
        // This is the last moment before the constructor reads the core, so one-time answers
        // queued here go to the section and not to the start-up.
        if (script) {
            script();
        }
        section.reset(new S(instance()));
        section->resize(700, 1400);
        section->show();
        // Lets the asynchronous parts, such as the future-built cards, finish before the test
        // looks at them.
        settle();
        return section.get();
    }
    // Searches below the section only and gives null when the name is not there.
    template <class W = QWidget>
    W* in(const QString& name)
    {
        return section->template findChild<W*>(name);
    }
    // All switches have the same object name, so the search goes through the tile that holds the
    // wanted one.
    QCheckBox* switchOf(const QString& title)
    {
        QWidget* tile = in("networkTile:" + title);
        return tile ? tile->findChild<QCheckBox*>("switch") : nullptr;
    }
    // Stricter than in(): a label that exists but is hidden also gives null. The install test
    // relies on this, since both of its labels exist all the time and only their visibility
    // changes.
    QLabel* label(const QString& name)
    {
        auto* found = in<QLabel>(name);
        return found && found->isVisibleTo(section.get()) ? found : nullptr;
    }
    // Being a member of the derived struct, the section is destroyed before the fixture whose core
    // and instance it uses.
    std::unique_ptr<S> section;
};

using Network = Section<NetworkSection>;
using Printer = Section<PrinterSection>;
using Account = Section<AccountSection>;
using About = Section<AboutSection>;

TEST(NetworkSection, HiddenRowsAndThePublicServerBody)
{
    struct Case
    {
        bool hideServer, hideProxy, hideWebSocket, outgoingOnly, publicServer;
        std::vector<const char*> tiles;
    };
    // The first row has everything off the public server, the second drops the UDP switch because
    // the copy is outgoing-only, and the third is on the public server, where both extra switches
    // disappear although the three ordinary rows are shown.
    const Case cases[] = {
        {true, true, false, false, false, {"Use WebSocket", "Allow insecure TLS fallback", "Disable UDP"}},
        {true, true, false, true, false, {"Use WebSocket", "Allow insecure TLS fallback"}},
        {false, false, false, false, true, {"ID/Relay Server", "Socks5/Http(s) Proxy", "Use WebSocket"}},
    };
    // Listed in the order in which the card builds them.
    const char* all[] = {"ID/Relay Server", "Socks5/Http(s) Proxy", "Use WebSocket", "Allow insecure TLS fallback",
                         "Disable UDP"};
    for (const auto& c : cases) {
        Network t;
        t.core().setOption("buildin", "hide-server-settings", c.hideServer ? "Y" : "");
        t.core().setOption("buildin", "hide-proxy-settings", c.hideProxy ? "Y" : "");
        t.core().setOption("buildin", "hide-websocket-settings", c.hideWebSocket ? "Y" : "");
        t.core().answer("isOutgoingOnly", c.outgoingOnly);
        // This answer arrives through a future, so the extra tiles exist only after open() has
        // settled.
        t.core().answer("mainIsUsingPublicServer", c.publicServer);
        t.open();
        std::vector<const char*> shown;
        for (const char* title : all) {
            if (t.in(QString("networkTile:") + title)) {
                shown.push_back(title);
            }
        }
        EXPECT_EQ(shown, c.tiles);
    }
    // Hiding all three ordinary rows removes the whole card, not just its contents.
    Network none;
    for (const char* key : {"hide-server-settings", "hide-proxy-settings", "hide-websocket-settings"}) {
        none.core().setOption("buildin", key, "Y");
    }
    none.open();
    EXPECT_EQ(none.in("settingsCard:Network"), nullptr);

    Network pending;
    // An answer that never comes must not hold back the rest: the ordinary row is there, and the
    // dependent switch is simply absent.
    pending.core().never("mainIsUsingPublicServer");
    pending.open();
    EXPECT_NE(pending.in("networkTile:Use WebSocket"), nullptr);
    EXPECT_EQ(pending.in("networkTile:Allow insecure TLS fallback"), nullptr);
}

TEST(NetworkSection, LockedRowsAreInertUntilUnlockedAndDisableUdpWritesYOrN)
{
    Network t;
    // These two answers make the section start locked and let the unlock button succeed.
    t.core().answer("mainIsInstalled", true);
    t.core().answer("mainCheckSuperUserPermission", true);
    // Off the public server, because only then does the "Disable UDP" tile exist.
    t.core().answer("mainIsUsingPublicServer", false);
    t.open();
    ASSERT_TRUE(t.section->locked());
    EXPECT_NE(t.in("settingsCard:varno-settings-locked"), nullptr);
    // The lock shows in three places, and each is checked: the guard around the card, the tile,
    // and the switch inside it.
    EXPECT_TRUE(t.in<PreventMouseKey>("networkGuard")->blocked());
    EXPECT_FALSE(t.in("networkTile:ID/Relay Server")->isEnabled());
    EXPECT_FALSE(t.switchOf("Disable UDP")->isEnabled());

    t.in<QPushButton>("settingsButton:varno-unlock")->click();
    t.settle();
    EXPECT_FALSE(t.section->locked());
    EXPECT_EQ(t.in("settingsCard:varno-settings-locked"), nullptr);
    EXPECT_FALSE(t.in<PreventMouseKey>("networkGuard")->blocked());
    // Unlocking rebuilds the section, so the switch is looked up again; the one found earlier
    // belonged to the old build.
    ASSERT_TRUE(t.switchOf("Disable UDP")->isEnabled());
    t.switchOf("Disable UDP")->click();
    t.settle();
    EXPECT_EQ(t.core().option("main", "disable-udp"), "Y");
    // A fresh lookup after the write, so this reads the stored "Y" back and not just the state the
    // click left behind.
    EXPECT_TRUE(t.switchOf("Disable UDP")->isChecked());
    t.switchOf("Disable UDP")->click();
    t.settle();
    // Switching back stores an explicit "N" and does not remove the option.
    EXPECT_EQ(t.core().option("main", "disable-udp"), "N");
    EXPECT_FALSE(t.section->locked()) << "stays unlocked across rebuilds";
}

TEST(PrinterSection, TheOutgoingCardFollowsDriverSupportAndInstallation)
{
    struct Case
    {
        const char* support;
        bool installed;
        const char* printerInstalled;
        const char* tip;
    };
    // Each row passes one more check than the one before: no driver support, then no installed
    // client, then a printer already there, and last a missing printer, which is the only case
    // that offers the installation.
    const Case cases[] = {{"", true, "true", "printer-os-requirement-tip"},
                          {"true", false, "true", "printer-requires-installed-{Varno}-client-tip"},
                          {"true", true, "true", "printer-{Varno}-ready-tip"},
                          {"true", true, "false", "printer-{Varno}-not-installed-tip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        Printer t;
        // A standing answer, unlike the two one-time answers below, which are used up in the order
        // of the queries.
        t.core().answer("mainIsInstalled", c.installed);
        t.open([&t, &c] {
            // The first answer goes to the driver support query and the second to the printer
            // query. In the first two rows the card stops early and never asks the second
            // question.
            t.core().answerOnce("mainGetCommonSync", c.support);
            t.core().answerOnce("mainGetCommonSync", c.printerInstalled);
        });
        auto* tip = t.in<QLabel>("printerTip");
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->text().toStdString(), translate(t.instance(), c.tip));
        // The install block must appear exactly when the printer is reported missing, and in no
        // other row.
        EXPECT_EQ(t.in("printerInstall") != nullptr, std::string(c.printerInstalled) == "false");
    }
}

TEST(PrinterSection, TheInstallFlowShowsTheFailureUntilTheButtonIsUsedAgain)
{
    Printer t;
    t.core().answer("mainIsInstalled", true);
    t.open([&t] {
        // Driver supported, printer missing: the pair that leads to the install block.
        t.core().answerOnce("mainGetCommonSync", "true");
        t.core().answerOnce("mainGetCommonSync", "false");
    });
    auto* button = t.in<QPushButton>("settingsButton:Install {Varno} Printer");
    ASSERT_NE(button, nullptr);
    button->click();
    t.settle();
    // The click only sends the request. At this point no result has been reported.
    EXPECT_EQ(t.calls("mainSetCommon"), std::vector<std::string>{"mainSetCommon(install-printer, )"});
    // Plays the part of the core's later event; its name has to match the one the section
    // registered for.
    t.core().postText("main", R"({"name":"install-printer-res","success":false,"msg":"Driver refused"})");
    t.settle();
    ASSERT_NE(t.label("printerInstallError"), nullptr);
    EXPECT_EQ(t.label("printerInstallError")->text(), "Driver refused");
    // The tip is hidden while the error shows, not deleted, so label() gives null here although
    // the widget still exists.
    EXPECT_EQ(t.label("printerTip"), nullptr);
    // No new event is posted, so the error can only disappear because the click itself clears it.
    t.in<QPushButton>("settingsButton:Install {Varno} Printer")->click();
    t.settle();
    EXPECT_EQ(t.label("printerInstallError"), nullptr);
    EXPECT_NE(t.label("printerTip"), nullptr);

    // Taken before the success event, because the failure path updates the labels without a
    // rebuild and only success should raise the count.
    const int before = t.section->rebuildCount();
    // Queued for the coming rebuild, which asks both questions again and now hears that the
    // printer is installed.
    t.core().answerOnce("mainGetCommonSync", "true");
    t.core().answerOnce("mainGetCommonSync", "true");
    t.core().postText("main", R"({"name":"install-printer-res","success":true})");
    t.settle();
    EXPECT_GT(t.section->rebuildCount(), before);
    EXPECT_EQ(t.in<QLabel>("printerTip")->text().toStdString(), translate(t.instance(), "printer-{Varno}-ready-tip"));
}

TEST(PrinterSection, TheJobActionGatesThePrinterChoiceAndAutoPrint)
{
    Printer t;
    t.core().answer("mainGetPrinterNames", R"(["Office Laser","Label Printer"])");
    // The dismiss action turns off both the printer list and automatic printing, even though a
    // printer has been stored.
    t.core().setOption("local", "printer-incomming-job-action", "dismiss");
    t.core().setOption("local", "printer-selected-name", "Office Laser");
    t.open();
    EXPECT_FALSE(t.in<ComboBox>("printerChoice")->isEnabled());
    EXPECT_FALSE(t.in<OptionCheckBox>("optionCheckBox:allow-printer-auto-print")->active());
    // The radio button sits inside its row, so the search first finds the row by value and then
    // the button in it.
    t.in("incomingPrintJobs")->findChild<QWidget*>("settingsRadio:selected")->findChild<QRadioButton*>()->click();
    t.settle();
    EXPECT_EQ(t.core().option("local", "printer-incomming-job-action"), "selected");
    // Found again after the refresh, which built new controls from the stored action.
    ASSERT_TRUE(t.in<ComboBox>("printerChoice")->isEnabled());
    EXPECT_TRUE(t.in<OptionCheckBox>("optionCheckBox:allow-printer-auto-print")->active());
    t.in<ComboBox>("printerChoice")->choose("Label Printer");
    t.settle();
    EXPECT_EQ(t.core().option("local", "printer-selected-name"), "Label Printer");
    // Checks the rebuilt box, so the name shown has come back through the stored option.
    EXPECT_EQ(t.in<ComboBox>("printerChoice")->currentDisplayText(), "Label Printer");
    t.in<OptionCheckBox>("optionCheckBox:allow-printer-auto-print")->toggle();
    t.settle();
    // Stored under "local", which shows that the box does not write to the server's options.
    EXPECT_EQ(t.core().option("local", "allow-printer-auto-print"), "Y");
}

TEST(AccountSection, LoginOrLogoutAndTheUserBlock)
{
    Account t;
    t.open();
    EXPECT_NE(t.in("settingsButton:Login"), nullptr);
    EXPECT_EQ(t.in("accountUser"), nullptr);
    t.in<QPushButton>("settingsButton:Login")->click();
    t.settle();
    // The button must open something even though no user is signed in yet.
    EXPECT_NE(t.dialog(), nullptr) << "the sign-in dialog";

    // Setting the model directly stands in for a sign-in; the section has to follow these values
    // without being opened again.
    UserModel& user = t.root->userModel;
    user.userName.set("anna");
    user.displayName.set("Anna Berg");
    // The spaces around the address must not show.
    user.email.set(" anna@example.com ");
    t.settle();
    ASSERT_NE(t.in("settingsButton:Logout"), nullptr);
    EXPECT_EQ(t.in<QLabel>("accountName")->text(), "Anna Berg");
    EXPECT_EQ(t.in<QLabel>("accountEmail")->text(), "anna@example.com");
    // The same text as the display name, so a second line would only repeat the first.
    user.email.set("Anna Berg");
    t.settle();
    EXPECT_EQ(t.in("accountEmail"), nullptr) << "an e-mail equal to the name gives one line";
    // A display name made only of spaces counts as missing, so the name line falls back to the
    // user name "anna".
    user.displayName.set("  ");
    t.settle();
    EXPECT_EQ(t.in<QLabel>("accountName")->text(), "anna");
}

TEST(AboutSection, NothingUntilAllFourReadsAnsweredThenTheLinesLinksAndNotice)
{
    About waiting;
    // One unanswered read out of the four is enough to keep the whole card away; no half-filled
    // card is shown.
    waiting.core().never("mainGetMyId");
    waiting.open();
    EXPECT_EQ(waiting.in("settingsCard:varno-about"), nullptr);

    About t;
    auto opener = std::make_shared<RecordingUrlOpener>();
    t.open();
    // Installed after the section is open, so this also shows that the links look up the opener
    // when they are clicked.
    setUrlOpener(t.instance(), opener);
    ASSERT_NE(t.in("settingsCard:varno-about"), nullptr);
    EXPECT_EQ(t.in<QLabel>("version")->text(), "Version: 1.6.0");
    EXPECT_EQ(t.in<QLabel>("buildDate")->text(), "Build Date: 2025-03-07 14:05 UTC");
    EXPECT_TRUE(t.in<QLabel>("fingerprint")->text().startsWith("Fingerprint: "));
    EXPECT_EQ(t.in<QLabel>("myId")->text(), "ID: 123456789");
    // The user must be able to select and copy these lines, for example to pass on the ID.
    for (const char* line : {"version", "buildDate", "fingerprint", "myId"}) {
        EXPECT_TRUE(t.in<QLabel>(line)->textInteractionFlags() & Qt::TextSelectableByMouse) << line;
    }
    const QString notice = t.in<QLabel>("aboutNotice")->text();
    // The first four characters of an ISO date are the year, so "2025-03-07T14:05:00" gives "2025"
    // and the test does not age.
    EXPECT_TRUE(notice.contains(QDateTime::currentDateTime().toString(Qt::ISODate).left(4)));
    EXPECT_TRUE(notice.contains(QString::fromStdString(makerName())));
    EXPECT_TRUE(notice.endsWith(
        QString::fromStdString(translateWith(t.instance(), "varno-based-on", {{"upstream", "Tarnwick"}}))));
    EXPECT_TRUE(notice.contains("Tarnwick"));
    for (const char* name : {"privacyLink", "websiteLink"}) {
        // The signal is emitted directly with a meaningless target. The addresses opened must
        // still be the maker's, so they cannot come from the link text.
        Q_EMIT t.in<QLabel>(name)->linkActivated("x");
    }
    ASSERT_EQ(opener->opened.size(), 2u);
    for (const auto& url : opener->opened) {
        EXPECT_TRUE(url.starts_with(makerWebsite())) << url;
    }
}

TEST(PermanentPassword, ShownInTheSecurityPasswordCardAndInertWhileLocked)
{
    // Uses the whole settings page, since the password buttons are part of the Security tab and
    // not a section of their own.
    SettingsFixture t;
    // As in the Network test, these answers make the tab start locked and let the unlock succeed.
    t.core().answer("mainIsInstalled", true);
    t.core().answer("mainCheckSuperUserPermission", true);
    t.core().answer("mainGetCommon", "false");
    t.start();
    t.open(SettingsTabKey::safety);
    auto* buttons = t.find<PermanentPasswordButtons>("permanentPasswordButtons");
    ASSERT_NE(buttons, nullptr);
    // The group reports the lock through its own flag, and the button inside it must be disabled
    // as well.
    EXPECT_FALSE(buttons->enabled());
    ASSERT_NE(t.find<QPushButton>("passwordButton:Set Password"), nullptr);
    EXPECT_FALSE(t.find<QPushButton>("passwordButton:Set Password")->isEnabled());
    t.find<QPushButton>("settingsButton:varno-unlock")->click();
    t.settle();
    // Looked up again before use, because unlocking may have replaced the group and left the old
    // pointer dangling.
    buttons = t.find<PermanentPasswordButtons>("permanentPasswordButtons");
    ASSERT_NE(buttons, nullptr);
    EXPECT_TRUE(buttons->enabled());
    t.find<QPushButton>("passwordButton:Set Password")->click();
    t.settle();
    ASSERT_NE(t.dialog(), nullptr);
    // Finding the content by name makes sure that the password dialog opened and not some other
    // one.
    EXPECT_NE(t.dialog()->findChild<QWidget*>("setPasswordContent"), nullptr);
}

} // namespace
} // namespace ui
