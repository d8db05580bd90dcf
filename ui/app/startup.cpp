/*
 * Turns launch arguments into a running window. The arguments are classified into a plan, the
 * plan's values are stored on the instance, and the coroutine for that kind of window is spawned.
 * Apart from the toolbar panel, each kind awaits initEnv before it builds its root view, because
 * the global model, the theme and the overlay are created there. The connection manager's show and
 * hide functions serve both start-up and later calls through the shell, and share one window state
 * that records whether the window is ready and shown.
 */
#include "startup.h"

#include "session_shell_install.h"

#include "connect_routing.h"
#include "main_app.h"
#include "refresh_wrapper.h"
#include "shell_neighbours.h"

#include <cm_card.h>
#include <cm_shell.h>
#include <desktop_port_forward_screen.h>
#include <desktop_remote_screen.h>
#include <desktop_server_page.h>
#include <desktop_terminal_screen.h>
#include <desktop_view_camera_screen.h>
#include <draggable_positions.h>
#include <ffi.h>
#include <file_transfer_screen.h>
#include <http_getter.h>
#include <install_page.h>
#include <mac_title_area.h>
#include <monitors.h>
#include <overlay_host.h>
#include <platform_ffi.h>
#include <redact.h>
#include <remote_page.h>
#include <state_global.h>
#include <theme.h>
#include <toolbar_panel.h>
#include <translate_options.h>
#include <tw_platform_channel.h>
#include <update_installed_page.h>
#include <window_helpers.h>

#include <ui_log.h>
#include <when_all.h>

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::startup";
// Window 0 and every sub-window start at this size, centred on the primary screen.
constexpr int kInitialWidth = 1280, kInitialHeight = 720;

// Steps are appended in the order they are reached, so the trace shows how far start-up got.
void trace(UiInstance& instance, std::string step)
{
    startupTrace(instance).steps.push_back(std::move(step));
}

// Resumes once the main-window control applied the options; never resumes a destroyed frame.
class ReadyToShow
{
public:
    ReadyToShow(host::MainWindowControl& control, host::WindowOptions options)
        : m_control(control)
        , m_options(std::move(options))
    {}
    ~ReadyToShow() { *m_alive = false; }

    // Suspends even if the window is ready already, because the options are applied only through
    // await_suspend.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        // The callback holds its own share of the flag and can read it after this awaiter is gone.
        // By then the destructor has set it to false, so the stale handle is not resumed.
        m_control.waitUntilReadyToShow(m_options, [h, alive = m_alive] {
            if (*alive) {
                h.resume();
            }
        });
    }
    void await_resume() const noexcept {}

private:
    host::MainWindowControl& m_control;
    host::WindowOptions m_options;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

void centreOnPrimaryScreen(QWidget* window)
{
    // The size comes first, since centring depends on it. On an available area of 1920 by 1080 at
    // the origin, an undecorated 1280 by 720 window gets its top left corner at (320, 180).
    // Without a primary screen it is only resized.
    window->resize(kInitialWidth, kInitialHeight);
    if (auto* screen = QGuiApplication::primaryScreen()) {
        auto frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

// The install and update pages call this before their first await, so that a close during
// initialisation also ends the instance.
void endWhenClosed(UiInstance& instance)
{
    // Closing a window ends its instance; the tab frame's close handling takes this over later.
    instance.keepListener(instance.mainWindowControl().addListener([&instance](host::WindowEvent event) {
        if (event == host::WindowEvent::Close) {
            instance.end();
        }
    }));
}

} // namespace

// Everything up to the spawn runs synchronously, and the ids and types must be stored on the
// instance by then: initEnv tests desktopType, and runMultiWindow dereferences windowId.
void startWindow(UiInstance& instance, const std::vector<std::string>& args)
{
    log::info(kLogTarget, "launch args: " + printableArgs(args));
    instance.bootArgs = args;
    const LaunchPlan plan = planLaunch(args);
    switch (plan.kind) {
    case LaunchKind::ToolbarPanel:
        instance.windowId = plan.windowId;
        if (plan.windowId) {
            stateGlobal(instance).windowId = *plan.windowId;
        }
        runToolbarPanel(instance);
        return;
    case LaunchKind::MultiWindow:
        // An invalid id ends the instance here, before the plan's window id is dereferenced below.
        if (plan.invalidWindowId) {
            log::error(kLogTarget, "invalid window id");
            instance.end();
            return;
        }
        instance.windowId = plan.windowId;
        stateGlobal(instance).windowId = *plan.windowId;
        instance.windowType = plan.windowType;
        if (!plan.desktopType) {
            // Main and Unknown are no session kinds: nothing starts, and the instance ends.
            instance.end();
            return;
        }
        instance.desktopType = plan.desktopType;
        instance.appType = plan.appType;
        instance.spawn(runMultiWindow(instance, plan.launchMap, plan.appType), "runMultiWindow");
        return;
    case LaunchKind::ConnectionManager:
        log::info(kLogTarget, "--cm started");
        instance.desktopType = DesktopType::cm;
        instance.appType = "cm";
        instance.spawn(runConnectionManagerScreen(instance), "runConnectionManagerScreen");
        return;
    case LaunchKind::Install:
        instance.appType = "main";
        instance.spawn(runInstallPage(instance), "runInstallPage");
        return;
    case LaunchKind::UpdateInstalled:
        instance.appType = "main";
        instance.spawn(runUpdateInstalledPage(instance), "runUpdateInstalledPage");
        return;
    case LaunchKind::Main:
        instance.desktopType = DesktopType::main;
        instance.appType = "main";
        instance.attachWindow(0);
        centreOnPrimaryScreen(instance.window());
        // Set before runMainApp is spawned, so that a close request arriving during start-up is
        // already held back.
        instance.mainWindowControl().setPreventClose(true);
        instance.mainWindowControl().setMovable(false);
        // Closing hides the window: its tab frame's close procedure.
        instance.spawn(runMainApp(instance), "runMainApp");
        return;
    }
}

// The shell steps the connection-manager models take; they sit below the shell.
void installCmShell(UiInstance& instance)
{
    auto& shell = cmShell(instance);
    // These entries leave isStartup at its default; the connection manager's own start-up passes
    // true.
    shell.showCmWindow = [&instance] { return showCmWindow(instance); };
    shell.hideCmWindow = [&instance] { return hideCmWindow(instance); };
    shell.windowOnTop = [&instance](std::optional<int> windowId) { windowOnTop(instance, windowId); };
    // A card that fitted the window's clip to itself counts towards the reveal.
    cm::cmCardFit(instance).onFitted = [&instance] { cmFirstShowStep(instance, true); };
    // No answer and a thrown exception both become nullopt, so the caller can tell an unknown
    // state from a refusal. Values other than undetermined and authorized end up as denied.
    shell.canRecordAudio = [&instance]() -> Task<std::optional<RecordAudioPermission>> {
        try {
            auto permission = co_await windowUtil(instance).osxCanRecordAudio();
            if (!permission) {
                co_return std::nullopt;
            }
            switch (*permission) {
            case PermissionAuthorizeType::undetermined:
                co_return RecordAudioPermission::undetermined;
            case PermissionAuthorizeType::authorized:
                co_return RecordAudioPermission::authorized;
            case PermissionAuthorizeType::denied:
                break;
            }
            co_return RecordAudioPermission::denied;
        } catch (const std::exception& e) {
            log::warn(kLogTarget, std::string("canRecordAudio failed: ") + e.what());
            co_return std::nullopt;
        }
    };
    shell.requestAudio = [&instance]() -> Task<bool> {
        try {
            // The await stays inside the try, so an exception from the task is caught as well and
            // counts as a refusal.
            co_return co_await windowUtil(instance).osxRequestAudio();
        } catch (const std::exception& e) {
            log::warn(kLogTarget, std::string("requestRecordAudio failed: ") + e.what());
            co_return false;
        }
    };
}

void initGlobalFFI(UiInstance& instance)
{
    log::info(kLogTarget, "_globalFFI init");
    auto global = FFI::create(instance);
    log::info(kLogTarget, "_globalFFI init end");
    // The start-up coroutines later fetch the model with find<FFI>() and use it without a null
    // test, so it must be registered before initEnv returns.
    instance.registry().put<FFI>("", global, true);
    installCmShell(instance);
    installSessionShell(instance);
    // The audit query's and the avatars' HTTP getter, over the instance's HTTP service.
    installHttpGetter(instance);
    // Only the window's own root ticks; the address book's sync runs in the main window only.
    global->serverModel.startStatusTick();
    global->abModel.startSyncTimer();
}

Task<void> initEnv(UiInstance& instance, std::string appType)
{
    trace(instance, "initEnv " + appType);
    // Awaited ahead of the rest, so that the models, the theme and the event handlers are set up
    // on an initialised platform layer.
    co_await platformFFI(instance).init(appType);
    initGlobalFFI(instance);
    MyTheme::applyToWindow(instance, MyTheme::getThemeModePreference(instance));
    // The hook is installed after the first theme was applied, so it covers later changes only;
    // the call at the end of this function takes care of the initial theme.
    MyTheme::setAfterChange(instance, [&instance] { updateSystemWindowTheme(instance); });
    installRootOverlay(instance);
    if (instance.desktopType != DesktopType::main) {
        auto& ffi = platformFFI(instance);
        ffi.registerEventHandler("theme", "theme", [&instance](const PlatformFFI::Event& event) -> Task<void> {
            auto it = event.find("dark");
            // An event without "dark" leaves the theme as it is.
            if (it != event.end()) {
                // A non-text "dark" is a type error: the event's task logs it.
                co_await MyTheme::changeDarkMode(instance, themeModeFromName(it->get<std::string>()));
            }
        });
        ffi.registerEventHandler("language", "language", [&instance](const PlatformFFI::Event&) -> Task<void> {
            reloadAllWindows(instance);
            // Nothing is awaited here; the co_return makes the lambda a coroutine, as the handler
            // has to return a task.
            co_return;
        });
    }
    updateSystemWindowTheme(instance);
}

host::WindowOptions getHiddenTitleBarWindowOptions(std::optional<host::Rect> size, bool center, bool isMainWindow,
                                                   std::optional<bool> alwaysOnTop)
{
    host::WindowOptions options;
    options.size = size;
    options.center = center;
    options.alwaysOnTop = alwaysOnTop;
    if (!isMainWindow) {
        // The top byte is the alpha value, so 0 means fully transparent. The main window keeps the
        // default background.
        options.backgroundArgb = 0x00000000;
    }
    options.skipTaskbar = false;
    options.titleBarStyle = host::TitleBarStyle::Hidden;
    return options;
}

void runApp(UiInstance& instance, const std::string& title, std::function<QWidget*(QWidget* parent)> rootView)
{
    auto* window = instance.window();
    if (!title.empty()) {
        window->setWindowTitle(QString::fromStdString(title));
    }
    // A QWidget can have only one layout and Qt refuses a second, so an existing one is reused.
    auto* layout = window->layout() ? window->layout() : new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The wrapper's constructor calls the builder at once, so the root view is created during this
    // statement, before the wrapper joins the layout.
    auto* wrapper = new RefreshWrapper(std::move(rootView),
                                       instance.windowId ? std::to_string(*instance.windowId) : "main", window);
    wrapper->onRebuilt = [&instance] { updateSystemWindowTheme(instance); };
    layout->addWidget(wrapper);
}

Task<void> runMainApp(UiInstance& instance)
{
    co_await initEnv(instance, "main");
    checkUpdate(instance);
    // A failure is only logged, and start-up goes on without the status.
    auto status = co_await callCore(instance, [](auto& core) { return core.mainCheckConnectStatus(); });
    if (!status) {
        log::warn(kLogTarget, "mainCheckConnectStatus failed: " + status.error().message);
    }
    trace(instance, "mainCheckConnectStatus");
    auto global = instance.registry().find<FFI>();
    // Spawned and not awaited, so a slow service start does not hold the window back.
    instance.spawn(global->serverModel.startService(), "startService");
    trace(instance, "startService");
    // The two caches load side by side; the window waits for both.
    co_await whenAll(global->abModel.loadCache(), global->groupModel.loadCache());
    trace(instance, "loadCache");
    instance.spawn(global->userModel.refreshCurrentUser(), "refreshCurrentUser");
    trace(instance, "refreshCurrentUser");

    // Its remote-desktop tabs are remote pages, and they show session overlays.
    installRemotePageFactory(instance);
    DraggablePositions::load(instance);
    auto* window = instance.window();
    auto* layout = window->layout() ? window->layout() : new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content is in place before the wait for readiness below, so the window is not empty when
    // it is shown.
    layout->addWidget(new MainApp(instance, window));
    trace(instance, "App");

    // A failed call counts as off. When off, the option is passed as nullopt and not as false, so
    // the options say nothing about stacking.
    const bool onTop = callCore(instance, [](auto& core) {
                           return core.mainGetBuildinOption("main-window-always-on-top");
                       }).value_or("") == "Y";
    auto options =
        getHiddenTitleBarWindowOptions(std::nullopt, false, true, onTop ? std::optional<bool>(true) : std::nullopt);
    co_await ReadyToShow(instance.mainWindowControl(), options);
    // The ready work runs on its own: the window's first frame does not wait for it.
    instance.spawn(
        [](UiInstance& inst) -> Task<void> {
            // The instance is passed as a parameter and not captured: the lambda object is a
            // temporary that is gone after the spawning statement, whereas parameters are kept in
            // the coroutine's frame. A failed query counts as false, that is, as no restriction.
            const bool incomingOnly = callCore(inst, [](auto& core) { return core.isIncomingOnly(); }).value_or(false);
            const bool outgoingOnly = callCore(inst, [](auto& core) { return core.isOutgoingOnly(); }).value_or(false);
            if (!incomingOnly && !outgoingOnly) {
                trace(inst, "useMacUnifiedTitleBar");
                co_await useMacUnifiedTitleBar(inst);
            }
            // Awaited before the window is shown, so it appears in its saved place instead of
            // jumping there.
            co_await restoreWindowPosition(inst, WindowType::Main);
            // The tab frame saves the frame on the window's events from here on.
            const LinkHandled fromLink = co_await initUniLinks(inst);
            log::info(kLogTarget, std::string("handled by uni links: ") + (fromLink.handled ? "true" : "false"));
            // A link handled by initUniLinks takes precedence; the boot arguments are examined
            // only if there was none, so one launch does not open two sessions.
            const LinkHandled handled = fromLink.handled ? fromLink : handleUriLink(inst, inst.bootArgs);
            auto& control = inst.mainWindowControl();
            // A session of a window of its own keeps the main window hidden.
            const bool keepHidden = handled.kind && *handled.kind != UriLinkType::remoteDesktop;
            // If the handled link has a kind other than remoteDesktop, the window stays hidden and
            // is not registered as active either. A remoteDesktop link, or no link at all, leads
            // to the window being shown.
            if (!keepHidden) {
                control.show();
                control.focus();
                registerActiveWindow(inst, 0);
            }
            // These three steps also run for a window that stays hidden, so it has its opacity,
            // title and resizing rule whenever something shows it later.
            control.setOpacity(1);
            control.setTitle(getWindowName(inst));
            control.setResizable(!incomingOnly);
            trace(inst, keepHidden ? "kept hidden" : "shown");
        }(instance),
        "main window ready");
}

Task<void> runMultiWindow(UiInstance& instance, OrderedJson launchMap, std::string appType)
{
    // The launch map and the type are parameters by value, because this coroutine goes on after
    // startWindow has returned and its local plan is gone.
    co_await initEnv(instance, appType);
    const int id = *instance.windowId;
    auto& windows = instance.host().multiWindow();
    auto* window = instance.window();
    centreOnPrimaryScreen(window);
    instance.attachWindow(id);
    windows.setTitle(id, getWindowName(instance));
    windows.setPreventClose(id, true);
    windows.setMovable(id, false);
    // Every session window wears the tab frame, which decides what its close does.

    static const std::map<std::string, std::string> kRootViews = {
        {"remote", "DesktopRemoteScreen"},          {"file transfer", "DesktopFileTransferScreen"},
        {"view camera", "DesktopViewCameraScreen"}, {"port forward", "DesktopPortForwardScreen"},
        {"terminal", "DesktopTerminalScreen"},
    };
    auto view = kRootViews.find(appType);
    if (view == kRootViews.end()) {
        // An unknown kind ends this window only; the process ends with its last window.
        instance.end();
        co_return;
    }
    if (appType == "remote" || appType == "view camera") {
        DraggablePositions::load(instance);
        trace(instance, "DraggablePositions.load");
    }
    // The kind and the launch map are copied into the builder, so it does not depend on this
    // coroutine's variables. The casts give the branches, which create different classes, one
    // common return type.
    runApp(instance, getWindowName(instance), [&instance, kind = view->second, launchMap](QWidget* parent) {
        if (kind == "DesktopTerminalScreen") {
            return static_cast<QWidget*>(new DesktopTerminalScreen(instance, launchMap, parent));
        }
        if (kind == "DesktopPortForwardScreen") {
            return static_cast<QWidget*>(new DesktopPortForwardScreen(
                instance, launchMap, [&instance] { reloadCurrentWindow(instance); }, parent));
        }
        if (kind == "DesktopRemoteScreen") {
            return static_cast<QWidget*>(new DesktopRemoteScreen(instance, launchMap, parent));
        }
        if (kind == "DesktopFileTransferScreen") {
            return static_cast<QWidget*>(new ft::DesktopFileTransferScreen(
                instance, launchMap, [&instance] { reloadCurrentWindow(instance); }, parent));
        }
        // Reached by the one remaining kind. A new entry in kRootViews needs its own branch above,
        // or it would open this screen.
        return static_cast<QWidget*>(new DesktopViewCameraScreen(instance, launchMap, parent));
    });

    const WindowType type = instance.windowType.value_or(WindowType::Unknown);
    if (appType == "remote" || appType == "view camera") {
        // A window opened for a screen goes there and full screen, as its session page starts.
        instance.spawn(tryMoveToScreenAndSetFullscreen(instance, parseParamScreenRect(launchMap)),
                       "tryMoveToScreenAndSetFullscreen");
        // When the launch map names a target screen, restoring is skipped, as a saved position
        // would compete with the move to that screen.
        if (!launchMap.contains("screen_rect")) {
            std::optional<std::string> peer;
            std::optional<int> display;
            // A missing id or display, or one of the wrong type, is passed on as nullopt and does
            // not stop the window from opening.
            if (auto it = launchMap.find("id"); it != launchMap.end() && it->is_string()) {
                peer = it->get<std::string>();
            }
            if (auto it = launchMap.find("display"); it != launchMap.end() && it->is_number_integer()) {
                display = it->get<int>();
            }
            co_await restoreWindowPosition(instance, type, id, peer, display);
        }
    } else {
        co_await restoreWindowPosition(instance, type, id);
    }
    // Saving starts only once any restore has finished, so the initial centred frame is not
    // written over the stored one.
    saveFrameOnWindowEvents(instance, type, id);
    // Shown last, when the content and any restored position are already in place.
    windows.show(id);
    trace(instance, "show " + std::to_string(id));
}

Task<void> runConnectionManagerScreen(UiInstance& instance)
{
    co_await initEnv(instance, "cm");
    runApp(instance, "", [&instance](QWidget* parent) { return new cm::DesktopServerPage(instance, parent); });
    auto hide = co_await callCore(instance, [](auto& core) { return core.cmGetConfig("hide_cm"); });
    // Only the exact text "true" hides the window; a failed call or any other value shows it.
    const bool hidden = hide && *hide == "true";
    instance.registry().find<FFI>()->serverModel.hideCm = hidden;
    if (hidden) {
        co_await hideCmWindow(instance, true);
    } else {
        co_await showCmWindow(instance, true);
    }
    // Comes after the awaited show or hide, both of which apply the window options first.
    instance.mainWindowControl().setResizable(false);
    listenUniLinks(instance, false);
}

Task<void> runInstallPage(UiInstance& instance)
{
    auto& control = instance.mainWindowControl();
    endWhenClosed(instance);
    co_await initEnv(instance, "main");
    runApp(instance, "", [&instance](QWidget* parent) { return new InstallPage(instance, parent); });
    // Only the size, 800 by 600, matters in the rectangle, as the flag after it asks for centring.
    // The wait precedes show(), so the window appears with its options applied.
    co_await ReadyToShow(control, getHiddenTitleBarWindowOptions(host::Rect{0, 0, 800, 600}, true));
    control.show();
    control.focus();
    control.setOpacity(1);
    control.center();
    trace(instance, "shown");
}

Task<void> runUpdateInstalledPage(UiInstance& instance)
{
    auto& control = instance.mainWindowControl();
    endWhenClosed(instance);
    co_await initEnv(instance, "main");
    runApp(instance, "", [&instance](QWidget* parent) { return new UpdateInstalledPage(instance, parent); });
    co_await ReadyToShow(control, getHiddenTitleBarWindowOptions(host::Rect{0, 0, 480, 344}, true));
    // Locks the size after the options have set it to 480 by 344 and before the window is visible.
    control.setResizable(false);
    control.show();
    control.focus();
    control.setOpacity(1);
    trace(instance, "shown");
}

namespace {

void hideDock(UiInstance& instance)
{
    (void)callCore(instance, [](auto& core) { return core.mainHideDock(); });
}

} // namespace

// At start-up the window is shown transparent and revealed later. Other calls act only on a window
// that is ready and not shown. They set cmWindowShown before their first await, so a second call
// arriving during that wait returns at once.
Task<void> showCmWindow(UiInstance& instance, bool isStartup)
{
    auto& state = cmWindowState(instance);
    auto& control = instance.mainWindowControl();
    if (isStartup) {
        co_await ReadyToShow(control,
                             getHiddenTitleBarWindowOptions(host::Rect{0, 0, kCmWidth, kCmHeight}, false, false, true));
        hideDock(instance);
        state.cmWindowShown = true;
        state.cmRevealPending = true;
        control.show();
        control.focus();
        // The window is on screen but invisible, which gives a card time to fit its size. The
        // reveal is left to that fit or to the timers below.
        control.setOpacity(0);
        auto& scheduler = instance.scheduler();
        // The early timer reveals the window only if no client card has been shown by then, since
        // there is no fit to wait for in that case.
        state.timers.push_back(scheduler.singleShot(kCmEarlyRevealMs, [&instance] {
            if (!cmWindowState(instance).cmCardClientShown) {
                revealCmWindow(instance);
            }
        }));
        // The late timer does not look at the cards, so one that never reports a fit cannot hold
        // the reveal back for good.
        state.timers.push_back(scheduler.singleShot(kCmLateRevealMs, [&instance] { revealCmWindow(instance); }));
        control.setBounds(cmTopCentre());
        // Set at the end, so calls through the shell during start-up return without touching a
        // window that is still being prepared.
        state.cmWindowReady = true;
        co_return;
    }
    if (!state.cmWindowReady || state.cmWindowShown) {
        co_return;
    }
    state.cmWindowShown = true;
    control.minimize();
    control.setBounds(cmTopCentre());
    // A saved position replaces the top-centre one, while the size from the bounds stays.
    if (state.cmWindowSavedPosition) {
        control.setPosition(state.cmWindowSavedPosition->first, state.cmWindowSavedPosition->second);
    }
    // Awaited while the window is not yet opaque, so the change of size is not seen.
    if (state.cmReapplyFit) {
        co_await state.cmReapplyFit();
    }
    control.setOpacity(1);
    windowOnTop(instance);
}

// At start-up this prepares the window without revealing it; later calls undo what showCmWindow
// did.
Task<void> hideCmWindow(UiInstance& instance, bool isStartup)
{
    auto& state = cmWindowState(instance);
    auto& control = instance.mainWindowControl();
    if (isStartup) {
        state.cmWindowShown = false;
        // Made transparent before the wait, so nothing of the window is seen until it has been
        // hidden.
        control.setOpacity(0);
        co_await ReadyToShow(control, getHiddenTitleBarWindowOptions(host::Rect{0, 0, kCmWidth, kCmHeight}));
        hideDock(instance);
        control.minimize();
        control.hide();
        state.cmWindowReady = true;
        co_return;
    }
    // After a hidden start cmWindowReady is true and cmWindowShown is false, so a hide call does
    // nothing while a show call goes ahead.
    if (!state.cmWindowReady || !state.cmWindowShown) {
        co_return;
    }
    state.cmWindowShown = false;
    control.setOpacity(0);
    hideDock(instance);
    control.minimize();
    control.hide();
}

} // namespace ui
