#pragma once

// The display menu's "Resolution" submenu of a remote-desktop session: back to the current
// display's original size, fit the local screen, a typed size on a virtual display, and the
// peer's list. The choice is remembered per peer and display in the window's StateGlobal; a
// change the peer carried out fits the window 3 s later. Made per opening of the display menu.

#include "resolution_input.h"
#include "screen_adjustor.h"
#include "toolbar_menu_entries.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;

class ResolutionsMenu
{
public:
    static constexpr std::int64_t kFitCheckDelayMs = 3000;
    static constexpr const char* kCustom = "custom";

    // Reads the local resolution at once; on Wayland from the window's screen.
    ResolutionsMenu(std::string peerId, std::weak_ptr<FFI> root, std::shared_ptr<ScreenAdjustor> adjustor);

    // The submenu, when it applies.
    void addTo(ToolbarMenuChildren& out);
    // A radio entry's choice.
    void onChanged(const std::optional<std::string>& value);
    void changeResolution(int width, int height);

    const std::string& groupValue() const { return m_groupValue; }
    const std::optional<ResolutionSize>& localResolution() const { return m_local; }
    QString& customWidth() { return m_customWidth; }
    QString& customHeight() { return m_customHeight; }

private:
    bool visible(const FFI& root) const;
    // FfiModel.rect with its size divided by the current display's scale.
    std::optional<QRectF> scaledRect(const FFI& root) const;
    std::optional<ResolutionSize> bestFitResolution(const FFI& root) const;
    bool isRemoteResolutionFitLocal(const FFI& root) const;
    void setGroupValue(const FFI& root);
    void loadLocalResolution(FFI& root);

    std::string m_peerId;
    std::weak_ptr<FFI> m_root;
    std::shared_ptr<ScreenAdjustor> m_adjustor;
    std::string m_groupValue;
    std::optional<ResolutionSize> m_local;
    QString m_customWidth;
    QString m_customHeight;
};

} // namespace ui
