/*
 * Builds the closures through which a pane reaches the core, its session and the popup menu;
 * nothing is queried until the pane calls one. They hold plain references to the instance, the
 * model and a controller, so those must outlive the links.
 */
#include "pane_session_links.h"

#include <platform_ffi.h>
#include <popup_menu.h>
#include <ui_log.h>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::ft::pane";
constexpr std::int64_t kDefaultDoubleClickMs = 500;
constexpr int kMenuElevation = 8;

} // namespace

FileManagerView::Links sessionPaneLinks(UiInstance& instance, FileModel& model, FileController& controller,
                                        QWidget& menuContext)
{
    FileManagerView::Links links;
    links.list.peerVersion = [&model] { return model.session().peerInfo().version; };
    links.list.doubleClickInterval = [&instance] {
        const auto interval = callCore(instance, [](bridge::TarnwickImpl& core) { return core.getDoubleClickTime(); });
        return interval ? std::int64_t(*interval) : kDefaultDoubleClickMs;
    };
    // A QPointer turns null when the widget is destroyed, so a later menu request ends quietly.
    QPointer<QWidget> context = &menuContext;
    links.list.showMenu = [&instance, context](PopupMenuItems items, QPoint at) -> Task<void> {
        if (!context) {
            co_return;
        }
        co_await showMenu(instance, *context, std::move(items), QRect(at, QSize(1, 1)), kMenuElevation);
    };
    // The side is read once, here. The returned closure must live until its task ends, because the
    // coroutine reads its captures through it.
    links.platform = [&instance, &model, isRemote = !controller.isLocal]() -> Task<std::string> {
        const auto session = model.sessionId();
        if (!session) {
            co_return std::string();
        }
        auto platform = co_await callCore(
            instance, [&](bridge::TarnwickImpl& core) { return core.sessionGetPlatform(*session, isRemote); });
        if (!platform) {
            log::warn(kLog, "Failed to read the platform: " + platform.error().message);
            co_return std::string();
        }
        co_return *platform;
    };
    // Sides are told apart by address: the local controller gets the remote one, any other gets
    // the local one.
    FileController& other = &controller == &model.localController ? model.remoteController : model.localController;
    links.otherSide = [&other] { return other.directoryData(); };
    return links;
}

} // namespace ui::ft
