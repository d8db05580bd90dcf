// The session's own boxes and toasts as the App shows them, through the session shell start-up
// installs: <build>/screenshots/session_<name>_<light|dark>.png.

#include "session_shell_install.h"

#include <app_harness.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <overlay_host.h>
#include <screenshot.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Prepares a window with a page, the root overlay and the session shell, so that a test can raise
// boxes through model events and take a picture of each in both themes.
class SessionDialogScreenshots : public ::testing::Test
{
protected:
    SessionDialogScreenshots()
    {
        f.init("main");
        f.instance->desktopType = DesktopType::main;
        MyTheme::applyToWindow(*f.instance, ThemeMode::light);
        window()->resize(900, 600);
        // A page beneath the overlays, as a session's tab would show it.
        auto* page = new QWidget(window());
        page->setGeometry(window()->rect());
        auto* column = new QVBoxLayout(page);
        column->addWidget(new QLabel("987654321", page));
        column->addStretch(1);
        window()->show();
        QApplication::setActiveWindow(window());
        installRootOverlay(*f.instance);
        installSessionShell(*f.instance);
        settle();
    }

    QWidget* window() { return f.instance->window(); }
    void settle()
    {
        // Runs several rounds, because a scheduled task may post Qt events and handling those may
        // queue further tasks. Deferred deletions get a call of their own, since the general one
        // does not reliably deliver them while no event loop is running.
        for (int i = 0; i < 3; ++i) {
            f.scheduler->runPending();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Settles after spawning, so the box already exists when the caller looks for it.
    void dispatch(const Json& event)
    {
        f.instance->spawn(root->ffiModel.dispatch(event, root->sessionId, "987654321"));
        settle();
    }
    // The callback runs once per theme and so must be repeatable. The theme is set and settled
    // first, so that the box is built in it.
    void shoot(const std::string& name, const std::function<void()>& show)
    {
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            MyTheme::currentMode(*f.instance).set(mode);
            settle();
            show();
            EXPECT_FALSE(testing::screenshot(*window(), "session_" + name + "_" + themeModeName(mode)).empty());
            root->dialogManager().dismissAll();
            // Moves the scheduler's clock on so that timed items such as toasts can run out before
            // the next picture.
            f.scheduler->advance(10000);
            settle();
        }
    }

    testing::InstanceFixture f;
    // Members are built in declaration order, so f exists when this initialiser uses its instance,
    // and root is destroyed before f. Both happen outside the constructor body, so root is created
    // before init runs.
    std::shared_ptr<FFI> root = FFI::create(*f.instance);
};

TEST_F(SessionDialogScreenshots, BoxesAndToasts)
{
    shoot("relay_hint2", [&] {
        dispatch({{"name", "msgbox"},
                  {"type", "relay-hint2"},
                  {"title", "Connection Error"},
                  {"text", "Failed to connect via rendezvous server"}});
        // A failed ASSERT returns from this lambda only; shoot still takes the picture and cleans
        // up.
        ASSERT_NE(window()->findChild<QPushButton*>("dialogButton:Connect via relay"), nullptr);
    });
    shoot("waiting_for_image", [&] {
        // Set before the event, so that the model finds the flag while it handles the message.
        root->ffiModel.waitForFirstImage.set(true);
        dispatch({{"name", "msgbox"},
                  {"type", "success"},
                  {"title", "Successful"},
                  {"text", "Connected, waiting for image..."}});
        // The tag starts with the session id, so the check finds this session's box only.
        EXPECT_TRUE(root->dialogManager().existing(root->sessionId.toString() + "-waiting-for-image"));
    });
    shoot("connecting", [&] { root->ffiModel.reconnect(root->sessionId, false); });
    shoot("error_toast", [&] {
        dispatch({{"name", "toast"}, {"type", "custom-error"}, {"text", "Failed to turn on privacy mode"}});
        EXPECT_NE(window()->findChild<QWidget*>("sessionToast"), nullptr);
    });
}

} // namespace
} // namespace ui
