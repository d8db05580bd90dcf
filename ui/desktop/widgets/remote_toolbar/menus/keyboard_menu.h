#pragma once

// The remote toolbar's "Keyboard Settings" menu of a remote-desktop session: keyboard modes,
// the local input sources, view mode and the local cursor, the keyboard toggles, the trackpad
// speed and an Android peer's button keys. Hidden without the keyboard permission.

#include "toolbar_item.h"

#include <icon_menu_button.h>

#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;

class KeyboardMenu : public ToolbarItem
{
    Q_OBJECT

public:
    static constexpr const char* kTranslateMode = "translate";

    KeyboardMenu(std::string peerId, std::shared_ptr<FFI> root, QWidget* parent = nullptr);

    IconSubmenuButton* submenuButton() const { return qobject_cast<IconSubmenuButton*>(button()); }

private:
    void rebuild();
    ToolbarMenuChildren children(const std::function<void()>& rebuildMenu);
    void keyboardMode(ToolbarMenuChildren& out, const std::function<void()>& rebuildMenu);
    void localKeyboardType(ToolbarMenuChildren& out);
    void inputSource(ToolbarMenuChildren& out);
    void viewMode(ToolbarMenuChildren& out);
    void showMyCursor(ToolbarMenuChildren& out);
    void toolbarToggles(ToolbarMenuChildren& out);
    void mouseSpeed(ToolbarMenuChildren& out);
    void mobileActions(ToolbarMenuChildren& out);

    std::string m_peerId;
    std::weak_ptr<FFI> m_root;
    // The mode read for the menu's current opening; none until it arrives, cleared on closing.
    std::optional<std::string> m_mode;
    bool m_loadingMode = false;
};

} // namespace ui
