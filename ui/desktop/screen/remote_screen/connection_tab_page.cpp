#include "connection_tab_page.h"

#include <icon_set.h>
#include <relative_mouse_hint.h>
#include <remote_page.h>
#include <remote_tab_menu.h>

namespace ui {
namespace {

SessionTabPageKind remoteDesktopTabPageKind()
{
    SessionTabPageKind kind;
    kind.tabType = DesktopTabType::remoteScreen;
    kind.handler = remoteDesktopWindowKind();
    kind.logTarget = "ui::remote_window";
    kind.objectName = "connectionTabPage";
    kind.addButtonName = "remoteWindowAddButton";
    kind.icon = icons::kDesktopWindows;
    kind.clearRelativeMouse = true;
    return kind;
}

} // namespace

ConnectionTabPage::ConnectionTabPage(UiInstance& instance, const nlohmann::ordered_json& params, QWidget* parent)
    : SessionTabPage(instance, params, remoteDesktopTabPageKind(), parent)
{
    // The strip's layout shows the hint; made without a parent, it never shows as a window.
    m_hint = new RelativeMouseModeHint(instance, sharedController(), nullptr);
    start(DesktopTabOptions{}, remoteDesktopTabOptions(instance, sharedController(), windowId()), m_hint);
}

RemotePage* ConnectionTabPage::remotePage(const std::string& key) const
{
    return pageOf<RemotePage>(key);
}

void ConnectionTabPage::releaseInputForTransfer(const std::string& key)
{
    if (auto* page = remotePage(key)) {
        page->releaseMacOSInputForTabTransfer();
    }
}

QWidget* ConnectionTabPage::makePage(const SessionTabArgs& args)
{
    auto page = sessionPageArgs<RemotePageArgsFull>(args);
    page.switchUuid = args.switchUuid;
    // Made in the page view it stays in: made apart, it would be styled again on entering it.
    return new RemotePage(m_instance, std::move(page), frame().pageView());
}

} // namespace ui
