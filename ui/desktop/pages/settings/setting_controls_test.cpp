// The option check box by key family, fixed and fake values, read-back and failed writes; the
// settings lock by PIN or administrator check.

#include "settings_fixture.h"

#include <password_widget.h>
#include <security_settings.h>
#include <setting_controls.h>
#include <text_helpers.h>

#include <log_capture.h>

#include <QTest>

namespace ui {
namespace {

using testing::SettingsFixture;

// One row of the table: the text stored under a key, whether the client is custom, what the box
// then shows, and the text left in the store after one tap. An empty text means that there is no
// entry.
struct FamilyCase
{
    const char* key;
    const char* stored;
    bool custom;
    bool shown;
    // What a tap then stores.
    const char* written;
};

TEST(OptionCheckBox, ShowsAndStoresByKeyFamily)
{
    // Without an entry the "enable-" keys and "some-flag" read on, while
    // "allow-remote-config-modification" and "stop-service" read off. Going back to that default
    // clears the entry for some keys on a standard client: "enable-keyboard" at "N" is shown off,
    // and a tap leaves the empty text. On a custom client the same tap writes "Y". The keys
    // "enable-ipv6-punch" and "some-flag" get an explicit "Y" even on a standard client.
    const FamilyCase cases[] = {
        {"enable-keyboard", "", false, true, "N"},
        {"enable-keyboard", "Y", false, true, "N"},
        {"enable-keyboard", "N", false, false, ""},
        {"enable-keyboard", "N", true, false, "Y"},
        {"enable-udp-punch", "", false, true, "N"},
        {"enable-ipv6-punch", "N", false, false, "Y"},
        {"enable-webrtc", "N", true, false, "Y"},
        {"allow-remote-config-modification", "", false, false, "Y"},
        {"allow-remote-config-modification", "Y", false, true, ""},
        {"allow-remote-config-modification", "Y", true, true, "N"},
        {"allow-remote-config-modification", "N", false, false, "Y"},
        {"stop-service", "", false, false, "Y"},
        {"stop-service", "Y", true, true, "N"},
        {"force-always-relay", "Y", true, true, "N"},
        {"direct-server", "Y", false, true, ""},
        {"some-flag", "", false, true, "N"},
        {"some-flag", "N", false, false, "Y"},
        {"some-flag", "Y", true, true, "N"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = \"" + c.stored + "\"" + (c.custom ? ", custom" : ""));
        SettingsFixture t;
        // Both answers have to be in place before the box is built, since its constructor reads
        // the option. The fixture is new for each row, so no stored text carries over to the next.
        t.core().answer("isCustomClient", c.custom);
        t.core().setOption("main", c.key, c.stored);
        // No home page: it would start a stopped service.
        OptionCheckBox box(t.instance(), "label", c.key);
        EXPECT_EQ(box.value(), c.shown);
        EXPECT_TRUE(box.active());
        box.toggle();
        t.settle();
        EXPECT_EQ(t.core().option("main", c.key).value_or(""), c.written) << "the empty text is no entry";
        EXPECT_EQ(box.value(), !c.shown);
    }
}

TEST(OptionCheckBox, FixedAndFakeValuesAreInertWithTheirOwnLabelColours)
{
    SettingsFixture t;
    t.core().setOption("main", "enable-audio", "N");
    // The stored and the fixed text differ, so the checks below can tell which of the two the box
    // shows.
    t.core().setOption("fixed", "enable-audio", "Y");
    t.start();
    OptionCheckBox fixed(t.instance(), "Enable audio", "enable-audio");
    EXPECT_FALSE(fixed.value()) << "the stored value";
    EXPECT_FALSE(fixed.active());
    EXPECT_FALSE(fixed.box().isEnabled());
    EXPECT_TRUE(fixed.label().styleSheet().isEmpty()) << "a fixed option keeps its normal label";
    // Tries both ways in, the method and a mouse release on the row; neither may write.
    fixed.toggle();
    QTest::mouseClick(&fixed, Qt::LeftButton);
    t.settle();
    EXPECT_EQ(t.core().option("main", "enable-audio"), "N");

    OptionCheckBox fake(t.instance(), "Enable clipboard", "enable-clipboard", {.fakeValue = false});
    EXPECT_FALSE(fake.value()) << "the fake value, though the option reads on";
    EXPECT_FALSE(fake.active());
    const QColor grey = *disabledTextColor(fake.label(), false);
    EXPECT_TRUE(fake.label().styleSheet().contains(grey.name(QColor::HexArgb)));
    fake.toggle();
    t.settle();
    EXPECT_EQ(t.core().option("main", "enable-clipboard"), std::nullopt);

    // Disabled without a fake value, the box still shows the option's own state, which is on when
    // nothing is stored.
    OptionCheckBox disabled(t.instance(), "Enable file transfer", "enable-file-transfer", {.enabled = false});
    EXPECT_TRUE(disabled.value());
    EXPECT_FALSE(disabled.active());
    EXPECT_TRUE(disabled.label().styleSheet().contains(grey.name(QColor::HexArgb)));
}

TEST(OptionCheckBox, ShowsTheValueReadBackAndKeepsTheOldOneWhenTheWriteFails)
{
    SettingsFixture t;
    t.start();
    std::vector<bool> updates;
    OptionCheckBox box(t.instance(), "label", "enable-keyboard",
                       {.update = [&updates](bool value) { updates.push_back(value); }});
    ASSERT_TRUE(box.value());
    QTest::mouseClick(&box.box(), Qt::LeftButton);
    EXPECT_TRUE(box.value()) << "nothing shows before the write completed";
    // Queued after the constructor's read and before settle(), so the read-back in change() is
    // what receives it. The write stores "N", but the empty text reads as on for this key, so the
    // box and the callback must both report true.
    t.core().answerOnce("mainGetOptionSync", "");
    t.settle();
    EXPECT_EQ(t.core().option("main", "enable-keyboard"), "N");
    EXPECT_TRUE(box.value()) << "the core read back on";
    EXPECT_EQ(updates, std::vector<bool>{true});

    // The first click left "N" in the store while the box shows on. Clearing it makes the two
    // agree again; otherwise the read-back after the failed write would give off and look like a
    // success.
    t.core().setOption("main", "enable-keyboard", "");
    testing::LogCapture log;
    t.core().fail("mainSetOption", "the store is read-only");
    // Aimed at the row instead of the box, so this change goes through mouseReleaseEvent() and
    // toggle().
    QTest::mouseClick(&box, Qt::LeftButton);
    t.settle();
    EXPECT_TRUE(box.value()) << "a failed write keeps the old value";
    // The callback runs after a failed write too, with the value read back, which adds the second
    // true.
    EXPECT_EQ(updates, (std::vector<bool>{true, true}));
    EXPECT_EQ(log.countPrefix("storing option enable-keyboard failed"), 1u);

    // With isServer off, reading and writing both use the local store. The key has no entry there
    // and shows off, so one tap stores "Y".
    OptionCheckBox local(t.instance(), "label", "allow-auto-record", {.isServer = false});
    EXPECT_FALSE(local.value());
    local.toggle();
    t.settle();
    EXPECT_EQ(t.core().option("local", "allow-auto-record"), "Y");
    EXPECT_TRUE(local.value());
}

// Answers that the copy is installed, which is what makes a SectionLock start locked. The counter
// records how often the callback ran, so a second call would show up as well as a missing one.
struct LockFixture : SettingsFixture
{
    LockFixture()
    {
        core().answer("mainIsInstalled", true);
        start();
    }
    void unlock()
    {
        unlockSettings(instance(), [this] { ++unlocked; });
        settle();
    }
    PasswordWidget* pin() { return find<PasswordWidget>("unlockPin"); }
    int unlocked = 0;
};

TEST(SettingsLock, ASetPinAsksForItAndAMatchUnlocks)
{
    LockFixture t;
    t.core().answer("mainGetUnlockPin", "2468");
    // Capturing starts before the dialog opens, so the whole exchange is covered, the wrong PIN as
    // well as the right one.
    testing::LogCapture log;
    t.unlock();
    ASSERT_NE(t.pin(), nullptr);
    t.pin()->edit().setText("1357");
    t.dialogButton("OK")->click();
    t.settle();
    EXPECT_EQ(t.unlocked, 0);
    ASSERT_NE(t.pin(), nullptr) << "a wrong PIN keeps the dialog";
    t.pin()->edit().setText("2468");
    t.dialogButton("OK")->click();
    t.settle();
    EXPECT_EQ(t.unlocked, 1);
    // A matching PIN is enough on its own; the administrator check must not run in addition.
    EXPECT_TRUE(t.calls("mainCheckSuperUserPermission").empty());
    EXPECT_FALSE(log.mentions("2468"));
    EXPECT_FALSE(log.mentions("1357"));
}

TEST(SettingsLock, WithoutAPinOrWithPinUnlockingOffTheAdministratorDecides)
{
    struct Case
    {
        const char* what;
        const char* pin;
        const char* disablePin;
        bool granted;
    };
    // The first two rows have no PIN and fail the first half of the condition in unlockSettings().
    // The third has a PIN but turns PIN unlocking off, so it fails the second half; all three end
    // at the administrator check.
    const Case cases[] = {
        {"no PIN, granted", "", "", true},
        {"no PIN, denied", "", "", false},
        {"PIN unlocking off", "2468", "Y", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LockFixture t;
        t.core().answer("mainGetUnlockPin", c.pin);
        t.core().setOption("buildin", "disable-unlock-pin", c.disablePin);
        t.core().answer("mainCheckSuperUserPermission", c.granted);
        t.unlock();
        EXPECT_EQ(t.pin(), nullptr) << "no PIN dialog";
        // Exactly one request, also after a denial: the check is not repeated by itself.
        EXPECT_EQ(t.calls("mainCheckSuperUserPermission").size(), 1u);
        EXPECT_EQ(t.unlocked, c.granted ? 1 : 0);
    }
}

TEST(SettingsLock, TheSectionStaysUnlockedWhileThePageIsOpen)
{
    LockFixture t;
    t.core().answer("mainCheckSuperUserPermission", false);
    auto* page = t.open(SettingsTabKey::safety);
    auto* security = page->findChild<SecuritySettings*>();
    ASSERT_NE(security, nullptr);
    EXPECT_TRUE(security->locked());
    auto* unlock = t.find<QPushButton>("settingsButton:varno-unlock");
    ASSERT_NE(unlock, nullptr);
    unlock->click();
    t.settle();
    EXPECT_TRUE(security->locked()) << "a denied check stays locked";
    t.core().answer("mainCheckSuperUserPermission", true);
    t.find<QPushButton>("settingsButton:varno-unlock")->click();
    t.settle();
    EXPECT_FALSE(security->locked());
    EXPECT_EQ(t.find("settingsCard:varno-settings-locked"), nullptr);

    page->tapTab(SettingsTabKey::general);
    t.settle();
    page->tapTab(SettingsTabKey::safety);
    t.settle();
    // The section is looked up again instead of using the earlier pointer, so the check also holds
    // if the tab switch rebuilt it.
    EXPECT_FALSE(page->findChild<SecuritySettings*>()->locked()) << "unlocked across tab switches";

    // The administrator check would still be granted at this point, yet the new page has to start
    // locked: opening it must not unlock anything without a press on the button.
    t.stack()->maybePop();
    t.advance();
    page = t.open(SettingsTabKey::safety);
    EXPECT_TRUE(page->findChild<SecuritySettings*>()->locked()) << "a new page starts locked";
}

} // namespace
} // namespace ui
