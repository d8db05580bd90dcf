#pragma once

// The session bar when it cannot sit beside the image: over the page as an auto-hide bar, or,
// for the selected tab of the main window outside full screen, in the toolbar panel window. The
// overlay claims the panel after the frame in which it found itself selected and releases it
// when it is not (or goes); while the panel shows it, nothing is drawn in the page. GUI thread.

#include "auto_hide_toolbar.h"
#include "session_toolbar_view.h"
#include "toolbar_panel_window.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace ui {

class DesktopTabController;
struct DesktopTabState;
class UiInstance;

// The tab of `peerId` is the selected one: always without a tab controller; otherwise the
// selected index lies inside the tab list and its key is the peer id.
bool overlayTabSelected(const DesktopTabState* tabs, const std::string& peerId);

class OverlaySessionToolbar : public QWidget
{
public:
    // `spec` gives the bar's present values and callbacks; `tabs` may be null.
    OverlaySessionToolbar(UiInstance& instance, std::string peerId, DesktopTabController* tabs,
                          std::function<SessionToolbarViewSpec()> spec, Rx<bool>& keepVisible,
                          AnimationsSetting& animations, QWidget* parent = nullptr);
    ~OverlaySessionToolbar() override;

    // The in-page bar; null while the panel window shows this bar.
    AutoHideToolbar* inPageBar() const { return m_bar; }
    const ToolbarPanelOwner* panelOwner() const;
    bool selected() const { return m_selected; }
    // The bar's values changed: redrawn, and sent to the panel when it shows them.
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Owner;

    void build();

    UiInstance& m_instance;
    std::string m_peerId;
    DesktopTabController* m_tabs;
    std::function<SessionToolbarViewSpec()> m_spec;
    Rx<bool>& m_keepVisible;
    AnimationsSetting& m_animations;
    std::shared_ptr<Owner> m_owner;
    QPointer<AutoHideToolbar> m_bar;
    bool m_selected = false;
};

} // namespace ui
