#pragma once

// The remote toolbar's seven small items: pin, mobile actions, control actions, chat, voice
// call, recording and close. Each is a ToolbarItem that rebuilds its button when what it shows
// changes; the submenus are rebuilt on each opening.

#include "toolbar_item.h"

#include <audio_input.h>
#include <icon_menu_button.h>

#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;
class ToolbarState;

class PinMenu : public ToolbarItem
{
    Q_OBJECT

public:
    PinMenu(UiInstance& instance, ToolbarState& state, QWidget* parent = nullptr);

private:
    void rebuild();

    UiInstance& m_instance;
    ToolbarState& m_state;
};

class MobileActionMenu : public ToolbarItem
{
    Q_OBJECT

public:
    explicit MobileActionMenu(std::shared_ptr<FFI> root, QWidget* parent = nullptr);

private:
    void rebuild();

    std::weak_ptr<FFI> m_root;
};

class ControlMenu : public ToolbarItem
{
    Q_OBJECT

public:
    ControlMenu(std::string peerId, std::shared_ptr<FFI> root, QWidget* parent = nullptr);
    IconSubmenuButton* submenuButton() const { return qobject_cast<IconSubmenuButton*>(button()); }
};

class ChatMenu : public ToolbarItem
{
    Q_OBJECT

public:
    explicit ChatMenu(std::shared_ptr<FFI> root, QWidget* parent = nullptr);
    IconSubmenuButton* submenuButton() const { return qobject_cast<IconSubmenuButton*>(button()); }

private:
    void textChatOnPressed();

    std::weak_ptr<FFI> m_root;
};

class VoiceCallMenu : public ToolbarItem
{
    Q_OBJECT

public:
    static constexpr int kDeviceNameWidth = 250;

    explicit VoiceCallMenu(std::shared_ptr<FFI> root, QWidget* parent = nullptr);

private:
    void rebuild();
    ToolbarMenuChildren connectedChildren(const std::function<void()>& rebuildMenu);

    std::weak_ptr<FFI> m_root;
    // The devices read for the menu's current opening; none until they arrive, cleared on closing.
    std::optional<AudioDevicesInfo> m_devices;
    bool m_loadingDevices = false;
};

class RecordMenu : public ToolbarItem
{
    Q_OBJECT

public:
    explicit RecordMenu(std::shared_ptr<FFI> root, QWidget* parent = nullptr);

private:
    void rebuild();

    std::weak_ptr<FFI> m_root;
};

class CloseMenu : public ToolbarItem
{
    Q_OBJECT

public:
    CloseMenu(std::string peerId, std::shared_ptr<FFI> root, QWidget* parent = nullptr);
};

} // namespace ui
