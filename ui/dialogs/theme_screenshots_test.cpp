/*
 * Takes pictures of message boxes, the loading box and toasts over a simple page, once in the
 * light and once in the dark theme. The test hands shoot() a name and a callback that opens
 * something; shoot() sets the theme, runs the callback, saves the picture and clears up before the
 * next round. The check is only that a picture was written, not what it shows.
 */
#include "msg_box.h"

#include <screenshot.h>
#include <toasts.h>
#include <window_fixture.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {
namespace {

const bridge::SessionId kSession = *bridge::SessionId::parse("3b0c9a1e-5d27-4f88-b6a4-91e2c07d5f13");

struct BoxCase
{
    const char* type;
    const char* title;
    const char* text;
    const char* link;
};

// Writes <build>/screenshots/<name>_<light|dark>.png of the window in both themes.
class ThemeScreenshots : public testing::WindowFixture
{
protected:
    ThemeScreenshots()
    {
        // A page beneath the overlays, so the mask and the toasts show what they cover.
        auto* page = new QWidget(window());
        // The page has no layout around it, so it is given the window's size by hand.
        page->setGeometry(window()->rect());
        auto* column = new QVBoxLayout(page);
        auto* heading = new QLabel("Your desktop", page);
        heading->setFont(MyTheme::current(*instance).text.headlineSmall);
        column->addWidget(heading);
        column->addWidget(new QLabel("Your desktop can be accessed with this ID and password.", page));
        column->addWidget(new QPushButton("Connect", page), 0, Qt::AlignLeft);
        column->addStretch(1);
        // A child widget added to a window that is already visible stays hidden until it is shown.
        page->show();
    }

    void shoot(const std::string& name, const std::function<void()>& show)
    {
        // The theme is set before `show` runs, so what is pictured is built with the colours of
        // that mode. The callback runs twice, once for each mode, and must be able to open its box
        // again.
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            MyTheme::currentMode(*instance).set(mode);
            settle();
            show();
            // Past the action toast's fade.
            advance(250);
            const auto path = testing::screenshot(*window(), name + "_" + themeModeName(mode));
            // Does not stop the test on failure, so the remaining pictures are still tried.
            EXPECT_FALSE(path.empty()) << name;
            manager.dismissAll();
            // The toasts are shown through the instance and not through this manager, so
            // dismissAll() is not what ends them; the ten seconds give them time to run out.
            advance(10000);
        }
    }

    OverlayDialogManager manager{*instance};
};

TEST_F(ThemeScreenshots, MessageBoxesLoadingAndToastsInBothThemes)
{
    // The type becomes part of the picture's name, as in "msgbox_wait-uac_light", so two rows with
    // the same type would write to the same name.
    const BoxCase boxes[] = {
        {"error", "Connection Error", "Failed to connect: Connection refused", ""},
        {"success", "Successful", "Your password has been changed.", ""},
        {"info", "Close", "Are you sure to close the connection?", ""},
        {"wait-uac", "Prompt", "Please wait for confirmation of UAC...", ""},
        {"on-uac", "Prompt", "The remote side is elevated. Read https://help.example/elevation. for more.",
         "https://help.example/elevation"},
        {"connecting", "Connecting...", "Connection in progress. Please wait.", ""},
    };
    for (const auto& b : boxes) {
        shoot(std::string("msgbox_") + b.type, [&] {
            MsgBoxOptions options;
            // Compared as a string, because == on two character pointers would compare addresses.
            // Only this row gets the Reconnect button and its count-down.
            if (std::string(b.type) == "error") {
                options.reconnect = [](OverlayDialogManager&, const bridge::SessionId&, bool) {};
                options.reconnectTimeout = 10;
            }
            // The options are built inside the callback, so each mode starts with its own set.
            msgBox(*instance, kSession, b.type, b.title, b.text, b.link, manager, options);
        });
    }
    shoot("msgbox_insecure_connection", [&] {
        msgBox(*instance, kSession, "insecure-connection", "Insecure connection",
               "The connection is not encrypted. Continue anyway?", "", manager);
    });
    shoot("loading", [&] { manager.showLoading("Connecting..."); });
    shoot("toast", [&] { showToast(*instance, "Copied"); });
    shoot("action_toast", [&] { showActionToast(*instance, "2 files received", "Show in Finder", [] {}); });
}

} // namespace
} // namespace ui
