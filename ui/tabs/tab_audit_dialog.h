#pragma once

// The end-of-connection note a session tab asks for before it closes: the note dialog of the
// session root of the tab's page, when one is owed.

#include <desktop_tab_controller.h>
#include <task.h>
#include <ui_instance.h>

#include <memory>
#include <string>

namespace ui {

class FFI;

// A tab page with a session root of its own (remote desktop, camera, file transfer, terminal).
class SessionRootPage
{
public:
    virtual ~SessionRootPage() = default;
    virtual std::shared_ptr<FFI> sessionRoot() const = 0;
};

// True when the user cancelled the close of the tab `key`. Without the tab, or a page without a
// session root, the debug line "Failed to show audit dialog: " + the error, and false: the tab
// closes without a note.
Task<bool> desktopTryShowTabAuditDialogCloseCancelled(UiInstance& instance, std::string key,
                                                      DesktopTabController& controller);

// A tab's close button (and a tab menu's "Close"): the note first; the tab closes unless the user
// cancelled there. Not awaited.
void closeTabUnlessCancelled(UiInstance& instance, std::weak_ptr<DesktopTabController> controller, std::string key);

} // namespace ui
