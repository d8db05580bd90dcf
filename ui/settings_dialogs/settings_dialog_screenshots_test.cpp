// One picture per dialog of the server, security and address-book settings, as a user meets
// them: the demo core's values, a check that failed, a selection, a wrong PIN.

#include "security_dialogs.h"
#include "server_settings.h"
#include "trusted_devices.h"

#include <address_book_dialogs.h>
#include <dialog_fixture.h>
#include <screenshot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace ui {
namespace {

// The constructor fills the address-book model before the test body runs, so the tag, note and
// shared-password dialogs have something to show. The steps of the test share one window and one
// core, so each shoot has to clear the screen for the next.
class SettingsDialogScreenshots : public testing::DialogFixture
{
protected:
    SettingsDialogScreenshots()
    {
        showPageBeneath("Settings", "Security · Network · Account");

        auto book = [this](const std::string& name, bool personal) {
            return std::make_shared<Ab>(instance(), std::weak_ptr<AbModel*>(),
                                        AbProfile{name, name, {}, {}, ShareRule::readWrite}, personal);
        };
        auto personal = book(kPersonalAddressBookName, true);
        personal->tags.set({"Work", "Family", "Servers", "Lab", "Travel"});
        auto anna = std::make_shared<Peer>();
        anna->id = "456123789";
        anna->alias = "Anna's MacBook";
        anna->note = "Second floor, desk 12";
        personal->peers.set({anna});
        auto team = book("Support team", false);
        root->abModel.addressbooks.set({personal, team, book("Lab machines", false)});
        root->abModel.currentName.set(kPersonalAddressBookName);
    }

    // Takes the picture of whatever is open, then dismisses it and runs the clock on 4000 ms so
    // that timers left by one dialog fire before the next opens. A failed assertion leaves this
    // helper alone, not the test: the later steps still run, with the dialogs not dismissed.
    void shoot(const std::string& name)
    {
        advance(300);
        ASSERT_NE(dialog(), nullptr) << name;
        EXPECT_FALSE(testing::screenshot(*window(), "settings_dialog_" + name).empty()) << name;
        manager().dismissAll();
        advance(4000);
    }
};

TEST_F(SettingsDialogScreenshots, EveryDialog)
{
    // Set before the dialog is spawned, because it reads the core's options once when it opens.
    f.core.setOption("main", "custom-rendezvous-server", "id.example.net");
    f.core.setOption("main", "relay-server", "relay.example.net:21117");
    f.core.setOption("main", "key", "OeVuKk5nlHiXp+APNn0Y3pC1Iwpwn44JGqrQCsWqmBw=");
    instance().spawn(showServerSettings(instance(), manager()));
    settle();
    // OK has to leave the dialog open here; had the value passed, shoot would find no dialog and
    // fail.
    part<QLineEdit>("serverField:api-server")->setText("api.example.net");
    press("OK");
    shoot("server_settings");

    instance().spawn(manageTrustedDeviceDialog(instance()));
    settle();
    dialog()->findChildren<QCheckBox*>("deviceRow")[1]->click();
    shoot("trusted_devices");

    instance().spawn(manageTrustedDeviceDialog(instance()));
    settle();
    // Index 2 needs at least three devices in the demo core's list, as the steps are not guarded
    // by a size check.
    dialog()->findChildren<QCheckBox*>("deviceRow")[2]->click();
    press("Delete");
    shoot("confirm_delete_trusted_devices");

    instance().spawn(change2fa(instance(), {}));
    settle();
    QTest::keyClicks(dialog()->findChild<QLineEdit*>(), "4821");
    shoot("two_factor");

    instance().spawn(changeBot(instance(), {}));
    settle();
    dialog()->findChild<QLineEdit*>()->setText("7012345678:AAH-example");
    shoot("telegram_bot");

    // The expected PIN is 482193 and 1234 is typed, so Return is refused and the dialog stays for
    // the picture.
    checkUnlockPinDialog(instance(), "482193", {});
    settle();
    QTest::keyClicks(dialog()->findChild<QLineEdit*>(), "1234");
    key(Qt::Key_Return);
    shoot("unlock_pin");

    editAbTagDialog(instance(), {"Work", "Lab"}, [](std::vector<std::string>) -> Task<void> { co_return; });
    shoot("edit_tags");

    Peer peer;
    peer.id = "741852963";
    instance().spawn(addPeersToAbDialog(instance(), {peer}));
    shoot("add_to_address_book");

    // The id is that of the peer put into the personal book above, which is still the current one.
    editAbPeerNoteDialog(instance(), "456123789");
    shoot("edit_note");

    root->abModel.currentName.set("Support team");
    Peer shared = peer;
    shared.password = "set";
    setSharedAbPasswordDialog(instance(), "Support team", shared);
    settle();
    QTest::keyClicks(part<QLineEdit>("sharedPassword"), "hunter22");
    shoot("shared_password");
}

} // namespace
} // namespace ui
