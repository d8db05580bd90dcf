/*
 * Turns a request to reach a peer into a tab or a window. In the main window `connect` strips the
 * id, has the core resolve it, refuses the machine's own id and peers that control it, then passes
 * on to `connectMainDesktop`; in another window it sends the request to the main one. Links take a
 * path of their own: `initUniLinks` and `subscribeUniLinks` feed `handleUriLink`, which parses at
 * once and opens the session on the scheduler's next turn. The tab model and the page factory are
 * found through the instance's registry, so the tab path works only where a main tab controller is
 * registered.
 */
#include "connect_routing.h"

#include <custom_alert_dialog.h>
#include <desktop_tab_controller.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <formatted_line_edit.h>
#include <icon_set.h>
#include <input_formatters.h>
#include <platform_ffi.h>
#include <redact.h>
#include <remote_preview_page.h>
#include <theme.h>
#include <translate_options.h>
#include <window_helpers.h>
#include <window_manager.h>

#include <ui_log.h>

#include <QLabel>

#include <algorithm>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::connect";

// The switch uuid is left out here: among the kinds of session only a remote-desktop tab takes it,
// and that path fills its page arguments itself.
SessionOptions sessionOptions(const ConnectOptions& options)
{
    SessionOptions session;
    session.password = options.password;
    session.isSharedPassword = options.isSharedPassword;
    session.forceRelay = options.forceRelay;
    session.connToken = options.connToken;
    return session;
}

bool inMainWindow(UiInstance& instance)
{
    return instance.desktopType == DesktopType::main;
}

} // namespace

// The same factory object comes back on later calls, so assigning `make` on the returned reference
// changes the pages of tabs opened from then on. The default closure holds the instance by
// reference and must not be called after the instance is gone.
RemotePageFactory& remotePageFactory(UiInstance& instance)
{
    return instance.registry().permanent<RemotePageFactory>({}, [&instance] {
        auto factory = std::make_shared<RemotePageFactory>();
        factory->make = [&instance](const RemotePageArgs& args) -> QWidget* {
            SessionStart start;
            start.session = args.session;
            start.switchUuid = args.switchUuid;
            return new RemotePreviewPage(instance, args.id, std::move(start));
        };
        return factory;
    });
}

// The result is borrowed from the registered controller and must not be kept beyond it. A
// controller of another tab type, such as a terminal window's, also gives null, so callers have to
// test the pointer first.
DesktopTabController* mainTabController(UiInstance& instance)
{
    auto controller = instance.registry().find<DesktopTabController>();
    return controller && controller->tabType() == DesktopTabType::main ? controller.get() : nullptr;
}

void addRemoteDesktopTabInMainWindow(UiInstance& instance, const std::string& id, ConnectOptions options)
{
    DesktopTabController* controller = mainTabController(instance);
    if (!controller) {
        log::error(kLogTarget, "addRemoteDesktopTabInMainWindow error: no main tab controller");
        return;
    }
    // An open peer is only selected: making its page again would reset the live session.
    if (controller->jumpToByKey(id)) {
        return;
    }
    TabInfo tab;
    tab.key = id;
    tab.label = id;
    tab.selectedIcon = icons::kDesktopWindows;
    tab.unselectedIcon = icons::kDesktopWindows;
    // The id is captured by value because `tab` is moved away below. The controller is captured as
    // a plain pointer, which holds since the tab is handed to that same controller.
    tab.onClose = [controller, id] { controller->closeBy(id); };
    RemotePageArgs page;
    page.id = id;
    page.session.password = std::move(options.password);
    page.session.isSharedPassword = options.isSharedPassword;
    page.session.forceRelay = options.forceRelay;
    page.switchUuid = std::move(options.switchUuid);
    page.tabController = controller;
    tab.page = remotePageFactory(instance).make(page);
    controller->add(std::move(tab));
}

// The id is taken by value, as the coroutine needs its own copy after the wait for the core. A
// failed call leaves `own` empty, and the comparison is then not reached.
Task<bool> isOwnId(UiInstance& instance, std::string id)
{
    auto own = co_await callCore(instance, [](auto& core) { return core.mainGetMyId(); });
    co_return own&&* own == id;
}

Task<bool> isControlledBy(UiInstance& instance, std::string id)
{
    auto status = co_await callCore(instance, [](auto& core) { return core.mainGetConnectStatus(); });
    if (!status) {
        co_return false;
    }
    // With exceptions turned off, text that does not parse gives a discarded value. That value is
    // not an object, so the next check turns it into "no" together with answers such as null or a
    // list.
    const auto json = nlohmann::json::parse(*status, nullptr, false);
    if (!json.is_object()) {
        co_return false;
    }
    auto peers = json.find("controlling_peers");
    if (peers == json.end() || !peers->is_array()) {
        co_return false;
    }
    // The type is tested before the value is read, because `get` would throw on an entry that is
    // not a string. For ["987654321", 5] and the id "987654321" the first entry matches; the 5
    // alone would give false.
    co_return std::any_of(peers->begin(), peers->end(),
                          [&](const auto& peer) { return peer.is_string() && peer.template get<std::string>() == id; });
}

void showCannotConnectDialog(UiInstance& instance, const std::string& text)
{
    FFI* root = globalFFI(instance);
    if (!root) {
        log::error(kLogTarget, "Cannot connect: no dialog manager");
        return;
    }
    // Nobody waits for the dialog's result, so the function returns while the dialog is still
    // open. The text is captured by value for the builder, which may not rely on the caller's
    // string.
    auto future = root->dialogManager().show<bool>([&instance, text](DialogContext<bool>& context) -> QWidget* {
        const auto close = [context]() mutable { context.close(); };
        auto* title = new QLabel(QString::fromStdString(translate(instance, "Cannot connect")));
        title->setObjectName("cannotConnectTitle");
        title->setFont(MyTheme::current(instance).text.titleLarge);
        auto* content = new QLabel(QString::fromStdString(text));
        content->setObjectName("cannotConnectText");
        // Plain text keeps characters such as < in a translation or an id from being read as
        // markup, which would also upset the width measured below.
        content->setTextFormat(Qt::PlainText);
        content->setWordWrap(true);
        // As wide as the text wants, up to the dialog's 500, before it wraps.
        content->setMinimumWidth(std::min(500, QFontMetrics(content->font()).horizontalAdvance(content->text()) + 1));
        AlertDialogSpec spec;
        spec.title = title;
        spec.content = content;
        spec.contentBoxConstraints = BoxConstraints::upTo(500);
        spec.actions = {dialogButton(instance, "OK", close)};
        spec.onSubmit = close;
        spec.onCancel = close;
        return new CustomAlertDialog(instance, std::move(spec));
    });
    (void)future;
}

// The order of the branches decides when several flags are set: file transfer wins over camera,
// camera over tunnelling, and the terminal comes last before the tab. With both `isTcpTunneling`
// and `isTerminal` set, for example, a port-forward window opens. No id checks are made here;
// `connect` makes them beforehand.
Task<void> connectMainDesktop(UiInstance& instance, std::string id, ConnectOptions options)
{
    auto& manager = tarnwickWinManager(instance);
    if (options.isFileTransfer) {
        co_await manager.newFileTransfer(id, sessionOptions(options));
    } else if (options.isViewCamera) {
        co_await manager.newViewCamera(id, sessionOptions(options));
    } else if (options.isTcpTunneling) {
        co_await manager.newPortForward(id, options.isRDP, sessionOptions(options));
    } else if (options.isRDP) {
        co_await manager.newPortForward(id, true, sessionOptions(options));
    } else if (options.isTerminal) {
        co_await manager.newTerminal(id, sessionOptions(options));
    } else {
        // A remote-desktop tab takes no connection token.
        options.connToken.reset();
        addRemoteDesktopTabInMainWindow(instance, id, std::move(options));
    }
}

Task<void> connect(UiInstance& instance, std::string id, ConnectOptions options)
{
    if (id.empty()) {
        co_return;
    }
    const bool main = inMainWindow(instance);
    if (main) {
        // The field gets the id before its spaces are removed and before the core resolves it, so
        // it shows what was asked for. Not every main window has the field registered, hence the
        // test.
        if (auto field = instance.registry().find<IDTextEditingController>()) {
            field->setId(QString::fromStdString(id));
        }
    }
    // Spaces are for reading only: "123 456 789" becomes "123456789", the form that is compared
    // with the own id and used as the tab's key. Left in, they would let one peer open two tabs.
    std::erase(id, ' ');
    // A failed call leaves the id as it is, and the connection goes ahead with it.
    auto handled = co_await callCore(instance, [&](auto& core) { return core.mainHandleRelayId(id); });
    if (handled) {
        options.forceRelay = *handled != id;
        id = *handled;
    }
    // The refusals come after the id is resolved, since they compare it with plain ids. They run
    // one after the other, so the connection status is not asked for when the id is the machine's
    // own.
    if (main) {
        if (co_await isOwnId(instance, id)) {
            showCannotConnectDialog(instance, translate(instance, "varno-connect-self"));
            co_return;
        }
        if (co_await isControlledBy(instance, id)) {
            showCannotConnectDialog(instance,
                                    translateWith(instance, "varno-controlled-by",
                                                  {{"id", formatID(QString::fromStdString(id)).toStdString()}}));
            co_return;
        }
        options.isRDP = false;
        co_await connectMainDesktop(instance, id, std::move(options));
        co_return;
    }
    // Options that are not set are sent as null instead of being left out, so the receiver can
    // tell a missing password from an empty one. The switch uuid is not part of the call.
    nlohmann::ordered_json call = {
        {"id", id},
        {"isFileTransfer", options.isFileTransfer},
        {"isViewCamera", options.isViewCamera},
        {"isTerminal", options.isTerminal},
        {"isTcpTunneling", options.isTcpTunneling},
        {"isRDP", false},
        {"password", options.password ? nlohmann::ordered_json(*options.password) : nlohmann::ordered_json()},
        {"isSharedPassword",
         options.isSharedPassword ? nlohmann::ordered_json(*options.isSharedPassword) : nlohmann::ordered_json()},
        {"forceRelay", options.forceRelay},
        {"connToken", options.connToken ? nlohmann::ordered_json(*options.connToken) : nlohmann::ordered_json()},
    };
    co_await tarnwickWinManager(instance).call(WindowType::Main, std::string("connect"), std::move(call));
}

void setEnvTerminalAdmin(UiInstance& instance)
{
    (void)callCore(instance, [](auto& core) { return core.mainSetEnv(); });
}

// Three outcomes are told apart: not handled, when there is nothing to parse or no kind or id is
// found; handled without a kind, when the window was only raised; handled with a kind, when a
// session was scheduled. The last does not promise a session, as the own-id check runs later.
LinkHandled handleUriLink(UiInstance& instance, const std::vector<std::string>& cmdArgs, const std::string& uriString)
{
    std::optional<std::vector<std::string>> args;
    const auto fromLink = [](const std::string& text) -> std::optional<std::vector<std::string>> {
        auto url = qel_common::url::parse(text);
        return url ? urlLinkToCmdArgs(*url) : std::nullopt;
    };
    if (cmdArgs.empty()) {
        if (!uriString.empty()) {
            args = fromLink(uriString);
        }
    } else {
        // Only the first argument is tested for being a link; if it is one, the rest are dropped.
        // An empty prefix has to be ruled out, because every string starts with it and plain
        // arguments would then be parsed as a link.
        const auto prefix = callCore(instance, [](auto& core) { return core.mainUriPrefixSync(); }).value_or("");
        args = !prefix.empty() && cmdArgs.front().starts_with(prefix) ? fromLink(cmdArgs.front()) : cmdArgs;
    }
    if (!args) {
        return {};
    }
    // An empty list is not the same as no list: the link was valid but asks for nothing, so
    // raising the window is the whole answer.
    if (args->empty()) {
        windowOnTop(instance);
        return {true, std::nullopt};
    }
    const SessionRequest request = walkArgs(*args);
    if (!request.kind || request.id.empty()) {
        return {};
    }
    if (request.terminalAdmin) {
        setEnvTerminalAdmin(instance);
    }
    instance.scheduler().singleShot(0, [&instance, request] {
        // The coroutine lambda captures nothing and takes its data as parameters. Those are copied
        // into the coroutine's frame, whereas captures would be gone with the lambda object at the
        // first wait.
        instance.spawn(
            [](UiInstance& inst, SessionRequest req) -> Task<void> {
                if (co_await isOwnId(inst, req.id)) {
                    showCannotConnectDialog(inst, translate(inst, "varno-connect-self"));
                    co_return;
                }
                SessionOptions options;
                options.forceRelay = req.forceRelay;
                options.password = req.password;
                auto& manager = tarnwickWinManager(inst);
                // The kind was checked before scheduling and travels in the copied request, so it
                // is set here.
                switch (*req.kind) {
                case UriLinkType::remoteDesktop: {
                    ConnectOptions connect;
                    connect.forceRelay = req.forceRelay;
                    connect.password = req.password;
                    connect.switchUuid = req.switchUuid;
                    addRemoteDesktopTabInMainWindow(inst, req.id, std::move(connect));
                    break;
                }
                case UriLinkType::fileTransfer:
                    co_await manager.newFileTransfer(req.id, options);
                    break;
                case UriLinkType::viewCamera:
                    co_await manager.newViewCamera(req.id, options);
                    break;
                case UriLinkType::terminal:
                    co_await manager.newTerminal(req.id, options);
                    break;
                // Both kinds share the port-forward window; the flag passed along is what
                // separates them.
                case UriLinkType::portForward:
                case UriLinkType::rdp:
                    co_await manager.newPortForward(req.id, *req.kind == UriLinkType::rdp, options);
                    break;
                }
            }(instance, request),
            "handleUriLink");
    });
    return {true, request.kind};
}

Task<LinkHandled> initUniLinks(UiInstance& instance)
{
    const auto link = instance.host().deepLinks().initialLink();
    // A link can carry a password, so it reaches the log only through `redactLink`. The line is
    // written even when there was no link.
    log::info(kLogTarget, "initialLink: " + redactLink(link.value_or("")));
    if (!link || link->empty()) {
        co_return LinkHandled{};
    }
    co_return handleUriLink(instance, {}, *link);
}

void listenUniLinks(UiInstance& instance, bool handleByUi)
{
    instance.keepListener(subscribeUniLinks(instance, handleByUi));
}

host::ListenerHandle subscribeUniLinks(UiInstance& instance, bool handleByUi)
{
    return instance.host().deepLinks().subscribe(
        [&instance, handleByUi](std::optional<std::string> link) {
            if (!link) {
                log::debug(kLogTarget, "uni listen error: uri is empty.");
                return;
            }
            log::debug(kLogTarget, "A uri was received: " + redactLink(*link) + " " + (handleByUi ? "true" : "false"));
            if (handleByUi) {
                handleUriLink(instance, {}, *link);
                return;
            }
            // The text is copied into the task, because the callback's own string ends when the
            // callback returns, before the core has answered.
            instance.spawn(
                [](UiInstance& inst, std::string text) -> Task<void> {
                    auto sent = co_await callCore(inst, [&](auto& core) { return core.sendUrlScheme(text); });
                    (void)sent;
                }(instance, *link),
                "sendUrlScheme");
        },
        [](const std::string& error) { log::error(kLogTarget, "uni links error: " + redactText(error)); });
}

Task<void> closeConnection(UiInstance& instance, std::optional<std::string> id)
{
    auto controller = instance.registry().find<DesktopTabController>();
    if (!controller) {
        co_return;
    }
    // The hook has the window close as a whole, so `closeBy` is not called after it, even when it
    // throws. The exception is caught and logged here so that it does not leave the task.
    if (controller->tabType() == DesktopTabType::terminal && controller->closeFromConnection) {
        try {
            co_await controller->closeFromConnection();
        } catch (const std::exception& e) {
            log::error(kLogTarget, std::string("[closeConnection] Failed to close terminal window: ") + e.what());
        }
        co_return;
    }
    controller->closeBy(id);
}

} // namespace ui
