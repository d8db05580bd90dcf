#pragma once

// The remote toolbar's "Display Settings" menu of one session: window fit, view style with the
// custom-scale row, scroll style with the edge-band thickness, image quality, codec, and for a
// remote-desktop session the resolutions, virtual displays, cursor toggles and privacy mode;
// the display toggles. The session's values are read on each opening and the groups appear
// once they have arrived; they are forgotten when the menu closes.

#include "custom_scale_controls.h"
#include "resolutions_menu.h"
#include "screen_adjustor.h"
#include "toolbar_item.h"

#include <display_menus.h>
#include <icon_menu_button.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class CustomScaleRow;
class FFI;

class DisplayMenu : public ToolbarItem
{
    Q_OBJECT

public:
    // `setFullscreen` is the remote toolbar's full-screen setter.
    DisplayMenu(std::string peerId, std::shared_ptr<FFI> root, std::function<void(bool)> setFullscreen,
                QWidget* parent = nullptr);
    ~DisplayMenu() override;

    IconSubmenuButton* submenuButton() const { return qobject_cast<IconSubmenuButton*>(button()); }
    ScreenAdjustor& screenAdjustor() const { return *m_adjustor; }
    // The custom-scale controls while the row is shown.
    CustomScaleControls* customScale() const { return m_customScale.get(); }
    ResolutionsMenu* resolutions() const { return m_resolutions.get(); }

    // What one opening read of the session; a group whose read failed stays none.
    struct Loaded
    {
        bool canAdjust = false;
        RadioEntries viewStyles;
        std::string viewStyle;
        std::optional<std::string> scrollStyle;
        int edgeThickness = 100;
        RadioEntries imageQuality;
        RadioEntries codec;
        ToggleEntries cursor;
        ToggleEntries displayToggles;
    };

private:
    ToolbarMenuChildren children(const std::function<void()>& rebuildMenu);
    // Reads the values again, then rebuilds the menu.
    void reload(const std::function<void()>& rebuildMenu);
    void viewStyle(ToolbarMenuChildren& out, const std::function<void()>& rebuildMenu);
    void customControlsIfCustomSelected(ToolbarMenuChildren& out);
    void scrollStyle(ToolbarMenuChildren& out, const std::function<void()>& rebuildMenu);
    void imageQualityAndCodec(ToolbarMenuChildren& out);
    void virtualDisplays(ToolbarMenuChildren& out);
    void cursorToggles(ToolbarMenuChildren& out);
    void toggles(ToolbarMenuChildren& out);
    void privacyMode(ToolbarMenuChildren& out);
    void closed();

    std::string m_peerId;
    std::weak_ptr<FFI> m_root;
    std::shared_ptr<ScreenAdjustor> m_adjustor;
    std::optional<Loaded> m_loaded;
    bool m_loading = false;
    // Counts the loads, so one that a later one replaced is dropped.
    int m_loadGeneration = 0;
    std::unique_ptr<CustomScaleControls> m_customScale;
    QPointer<CustomScaleRow> m_customRow;
    std::unique_ptr<ResolutionsMenu> m_resolutions;
    bool m_resolutionsStale = false;
    // The canvas overflow rebuilds the open menu.
    QMetaObject::Connection m_overflow;
};

} // namespace ui
