/*
 * Fits the shared session tab page to camera views. A description record sets the tab type, icon
 * and names, and the constructor adds the menu rules before starting the frame; from then on
 * `makePage` builds a page for a tab's arguments, and the menu code finds that page again by its
 * key.
 */
#include "view_camera_tab_page.h"

#include <icon_set.h>
#include <remote_tab_menu.h>
#include <theme.h>
#include <toolbar_state.h>
#include <translate_options.h>
#include <view_camera_page.h>

namespace ui {
namespace {

SessionTabPageKind viewCameraTabPageKind()
{
    SessionTabPageKind kind;
    kind.tabType = DesktopTabType::viewCamera;
    kind.handler = viewCameraWindowKind();
    kind.logTarget = "ui::view_camera_window";
    kind.objectName = "viewCameraTabPage";
    kind.addButtonName = "viewCameraAddButton";
    kind.icon = icons::kVideocam;
    // No relative-mouse flag to clear: a camera view has no pointer lock.
    kind.clearRelativeMouse = false;
    // A launch or call whose session id is no valid UUID, such as "not-a-uuid", then opens no tab.
    kind.invalidSessionIdAddsNoTab = true;
    return kind;
}

} // namespace

SessionWindowKind viewCameraWindowKind()
{
    return {"View Camera Page", "new_view_camera", WindowType::ViewCamera, true};
}

// `start` is called from this body, not the base constructor, so virtual calls already reach this
// class's `makePage`.
ViewCameraTabPage::ViewCameraTabPage(UiInstance& instance, const nlohmann::ordered_json& params, QWidget* parent)
    : SessionTabPage(instance, params, viewCameraTabPageKind(), parent)
{
    DesktopTabOptions options;
    options.selectedBorderColor = MyTheme::current(instance).scheme.primary;
    ConnectionTabOptions labels;
    // The menu stays shut until the peer's information is set, and for a key without a page.
    labels.canOpenMenu = [this](const std::string& key) {
        auto* page = cameraPage(key);
        return page && page->ffi().ffiModel.pi().isSet.get();
    };
    labels.menuItems = [this](const std::string& key) { return tabMenuItems(key); };
    // Only the add button in the tail.
    start(std::move(options), std::move(labels));
}

ViewCameraPage* ViewCameraTabPage::cameraPage(const std::string& key) const
{
    return pageOf<ViewCameraPage>(key);
}

QWidget* ViewCameraTabPage::makePage(const SessionTabArgs& args)
{
    auto page = sessionPageArgs<ViewCameraPageArgs>(args);
    page.connToken = args.connToken;
    // Each tab its own toolbar state, which goes with its page.
    auto* toolbarState = new ToolbarState(m_instance);
    auto* view = new ViewCameraPage(m_instance, std::move(page), *toolbarState);
    // The page takes the state by reference, so the state is made first and adopted after. As a
    // child it is deleted only after the page's own destructor body has run.
    toolbarState->setParent(view);
    return view;
}

std::vector<TabMenuEntry> ViewCameraTabPage::tabMenuItems(const std::string& key)
{
    ViewCameraPage* page = cameraPage(key);
    if (!page) {
        return {};
    }
    const bridge::SessionId session = page->ffi().sessionId;
    // An entry can be tapped after its page is gone: the guarded pointer then reads null and the
    // tap does nothing. The session id is copied for the same reason.
    QPointer<ViewCameraPage> live(page);
    std::vector<TabMenuEntry> entries;
    entries.push_back(
        {translate(m_instance, page->toolbarState().hide.get() ? "Show Toolbar" : "Hide Toolbar"), [live, session] {
             if (live) {
                 live->toolbarState().switchHide(session);
             }
         }});
    // Offered from two tabs up, since a lone tab already has a window to itself.
    if (controller().length() > 1) {
        entries.push_back(moveTabToNewWindowEntry(m_instance, windowId(), key, session, "ViewCamera"));
    }
    appendFingerprintAndClose(entries, m_instance, sharedController(), key);
    return entries;
}

} // namespace ui
