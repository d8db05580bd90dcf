/*
 * Renders the toolbar's menus and the trackpad speed control to images, and checks only that an
 * image came out. The fixture fills a demo session and adds the toolbar items; each menu is then
 * opened, drawn over the window and closed again before the next.
 */
#include "keyboard_menu.h"
#include "monitor_menu.h"
#include "small_menus.h"

#include <toolbar_host.h>

#include <screenshot.h>
#include <shared_states.h>
#include <toolbar_state.h>
#include <trackpad_speed_widget.h>

#include <QLabel>
#include <QPainter>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// The demo session's toolbar with every small item, the keyboard and the monitor menus.
class RemoteToolbarMenusScreenshot : public ::testing::Test, public testing::ToolbarHost
{
protected:
    // The core's answers, the displays and the voice call status are set before any item is added,
    // because items read the session while they build. The state member is already initialised
    // when this body runs.
    RemoteToolbarMenusScreenshot()
    {
        core.answer("mainGetSoundInputs",
                    Json::array({"Built-in Microphone", "USB Headset with a long name of its own"}));
        core.answer("sessionIsKeyboardModeSupported", true);
        core.answer("sessionGetKeyboardMode", "map");
        core.answer("mainSupportedInputSource",
                    R"([["Input source 1","Input source 1"],["Input source 2","Input source 2"]])");
        Display first;
        first.width = 1920;
        first.height = 1080;
        Display second;
        second.x = 1920;
        second.width = 1280;
        second.height = 1024;
        model().pi().displays.set({first, second});
        model().pi().isSupportMultiUiSession = true;
        CurrentDisplayState::init(instance->registry(), kPeer);
        root->chatModel.voiceCallStatus.set(VoiceCallStatus::connected);

        add(new PinMenu(*instance, state));
        monitor = add(new MonitorMenu(kPeer, root, ToolbarEdge::top));
        control = add(new ControlMenu(kPeer, root));
        keyboard = add(new KeyboardMenu(kPeer, root));
        add(new ChatMenu(root));
        voice = add(new VoiceCallMenu(root));
        add(new RecordMenu(root));
        add(new CloseMenu(kPeer, root));
    }
    // The window with the open menu drawn where it lies over it.
    std::string shoot(const std::string& name, QMenu* popup)
    {
        // A popup menu is a window of its own and missing from the grab, so its picture is painted
        // on at its position, mapped through global coordinates.
        QPixmap shot = window()->grab();
        QPainter painter(&shot);
        painter.drawPixmap(window()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
        // Painting has to end before the pixmap is handed to the label.
        painter.end();
        QLabel view;
        view.setPixmap(shot);
        view.resize(shot.size());
        return testing::screenshot(view, name);
    }
    // Returns void, as ASSERT_TRUE requires of the function it stands in.
    void shootMenu(const std::string& name, IconSubmenuButton* button)
    {
        // The items settle their sizes after the last one was added.
        layOut();
        QMenu* menu = open(button);
        ASSERT_TRUE(menu->isVisible());
        EXPECT_FALSE(shoot(name, menu).empty());
        closeMenus();
    }

    ToolbarState state{*instance};
    MonitorMenu* monitor = nullptr;
    ControlMenu* control = nullptr;
    KeyboardMenu* keyboard = nullptr;
    VoiceCallMenu* voice = nullptr;
};

TEST_F(RemoteToolbarMenusScreenshot, EachMenuOpen)
{
    shootMenu("remote_toolbar_control_menu", control->submenuButton());
    // The cast gives null unless the voice item shows a drop-down button, so this shot relies on
    // the connected call set up in the fixture.
    shootMenu("remote_toolbar_voice_call_menu", qobject_cast<IconSubmenuButton*>(voice->button()));
    shootMenu("remote_toolbar_keyboard_menu", keyboard->submenuButton());
    shootMenu("remote_toolbar_monitor_menu", monitor->submenuButton());
}

TEST_F(RemoteToolbarMenusScreenshot, TrackpadSpeedControl)
{
    // The speed is shared with the widget through this wrapper and starts at 250.
    auto speed = std::make_shared<SimpleWrapper<int>>(250);
    QWidget panel;
    panel.resize(360, 48);
    auto* control = new TrackpadSpeedWidget(*instance, speed, {}, &panel);
    control->setGeometry(12, 8, 336, 32);
    panel.show();
    settle();
    EXPECT_FALSE(testing::screenshot(panel, "trackpad_speed_control").empty());
}

} // namespace
} // namespace ui
