// One picture of each session dialog as the user sees it over the window, written to
// <build>/screenshots/session_<dialog>.png.

#include "note_and_elevation.h"
#include "screenshot_print.h"
#include "session_action_dialogs.h"

#include <session_dialog_fixture.h>

#include <ffi.h>
#include <screenshot.h>
#include <shared_states.h>

#include <QRadioButton>

namespace ui {
namespace {

// The pictures need no user input beyond one radio button, so whatever a dialog reads from the
// core is scripted up front in the constructor.
class SessionDialogGallery : public testing::SessionDialogFixture
{
protected:
    SessionDialogGallery()
    {
        // The note option, audit server and guid are in place before any dialog opens, so that
        // clientClose has an end-of-connection note to ask for and not just the plain closing box.
        f.core.setOption("local", "allow-ask-for-note", "Y");
        f.core.answer("sessionGetAuditServerSync", "https://audit.example");
        f.core.answer("sessionGetAuditGuid", "guid-7");
        f.core.answer("willSessionCloseCloseSession", true);
        f.core.answer("sessionGetTrackpadSpeed", 100);
        // The printer names are scripted as JSON text, not as an array value, so the string holds
        // its own quotes and brackets.
        f.core.answer("mainGetPrinterNames", R"(["Office Laser","Front Desk"])");
        session->ffiModel.pi().version = "1.2.2";
    }

    // Settles first so that a spawned dialog has time to appear, and dismisses everything
    // afterwards so that the next picture shows its own dialog alone. A failed ASSERT leaves only
    // this helper: the test carries on with the next dialog, and one missing dialog does not cost
    // the remaining pictures.
    void shoot(const std::string& name)
    {
        settle();
        ASSERT_NE(dialog(), nullptr) << name;
        EXPECT_FALSE(testing::screenshot(*window(), "session_" + name).empty()) << name;
        sessionManager().dismissAll();
        settle();
    }
};

TEST_F(SessionDialogGallery, EveryDialog)
{
    auto& manager = sessionManager();
    // A reference into the session, which the fixture keeps alive for the whole test.
    const auto& id = session->sessionId;
    PeerInfo pi;
    pi.username = "ann";
    pi.hostname = "design-mac";
    showRestartRemoteDevice(pi, "987654321", id, manager);
    shoot("restart_remote_device");

    instance().spawn(customImageQualityDialog(id, "987654321", session), "gallery");
    shoot("custom_image_quality");

    // The empty callback is not reached, because it runs after OK or Cancel and shoot dismisses
    // the dialog instead.
    instance().spawn(showSetOSPassword(id, true, manager, std::string("secret"), {}), "gallery");
    shoot("os_password");

    instance().spawn(trackpadSpeedDialog(id, session), "gallery");
    shoot("trackpad_speed");

    showConfirmSwitchSidesDialog(id, "987654321", manager);
    shoot("switch_sides");

    showAuditDialog(session);
    shoot("audit_note");

    instance().spawn(clientClose(id, session), "gallery");
    shoot("close_with_note");

    // The session is handed over as a parameter so that the coroutine frame owns a share of it; a
    // capture would be destroyed with the temporary lambda while the dialog is still waiting.
    instance().spawn(
        [](std::shared_ptr<FFI> root) -> Task<void> {
            co_await showConnEndAuditDialogCloseCanceled(root, "relay-hint2", "Connection Error", "Failed to connect");
        }(session),
        "gallery");
    shoot("end_of_connection_note_relay_hint2");

    showWindowsSessionsDialog("Multiple Windows sessions found", "Please select the session you want to connect to",
                              manager, id, R"([{"sid":"1","name":"Console"},{"sid":"2","name":"RDP ann"}])");
    shoot("windows_sessions");

    // An empty list must still bring up a dialog, since shoot fails when none is open.
    showWindowsSessionsDialog("Multiple Windows sessions found", "Please select the session you want to connect to",
                              manager, id, "[]");
    shoot("windows_sessions_empty");

    showRequestElevationDialog(id, manager);
    // The logon part can only be found once the dialog is built, so this settles before the lookup
    // and not just inside shoot. If the part or its radio button is missing, the picture is taken
    // with the initial choice.
    settle();
    if (auto* logon = part<QWidget>("elevateLogon")) {
        if (auto* radio = logon->findChild<QRadioButton*>()) {
            radio->click();
        }
    }
    shoot("request_elevation_logon");

    showWaitUacDialog(id, manager, "wait-uac");
    shoot("wait_uac");

    showOnBlockDialog(id, "on-uac", manager);
    shoot("on_uac");

    showOnBlockDialog(id, "on-foreground-elevated", manager);
    shoot("on_foreground_elevated");

    showElevationError(id, "elevation-error", "Elevation Error", "Failed", manager);
    shoot("elevation_error");

    showScreenshotResult(id, manager, "");
    shoot("screenshot_actions");

    showScreenshotResult(id, manager, "Failed to capture the display");
    shoot("screenshot_error");

    instance().spawn(showPrintJobDialog(id, manager, {{"id", 1}, {"path", "/tmp/job.xps"}}), "gallery");
    shoot("incoming_print_job");
}

} // namespace
} // namespace ui
