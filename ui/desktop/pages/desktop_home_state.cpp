/*
 * Runs the home page's background work, from start-up through a one-second poll of the core to the
 * tear-down. The constructor calls startUp, which registers the event handler, the timer, the
 * stopped-service flag, the window handler and the link listener; dispose takes these back. The
 * timer spawns periodicRun without waiting for it, so runs can overlap while they share m_tick and
 * the last seen values. Work that fires or resumes later keeps its own copy of m_alive and tests
 * it before touching the state, because dispose can come during a wait.
 */
#include "desktop_home_state.h"

#include "main_call_args.h"
#include "main_window_handler.h"

#include <account_models.h>
#include <connect_routing.h>
#include <ffi.h>
#include <first_frame.h>
#include <platform_ffi.h>
#include <startup_trace.h>
#include <state_global.h>
#include <translate_options.h>
#include <window_helpers.h>
#include <window_manager.h>

#include <ui_log.h>

#include <exception>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::home";
// Registering and unregistering both use this name together with kEventTag, so the two calls must
// keep the same pair.
constexpr const char* kOnlinesEvent = "callback_query_onlines";

void trace(UiInstance& instance, std::string step)
{
    startupTrace(instance).steps.push_back(std::move(step));
}

// The non-empty ids of a comma-separated text; an absent or non-text field has none.
std::vector<std::string> idsOf(const nlohmann::ordered_json& event, const char* key)
{
    std::vector<std::string> ids;
    auto it = event.find(key);
    if (it == event.end() || !it->is_string()) {
        return ids;
    }
    const auto& text = it->get_ref<const std::string&>();
    std::size_t start = 0;
    // For "a,,b" start goes 0, 2, 3: "a" is taken, the empty piece at 2 is skipped, "b" ends at
    // the text's size, and start becomes 5, which ends the loop. A trailing comma or an empty text
    // yields only an empty piece.
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        if (comma > start) {
            ids.push_back(text.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return ids;
}

} // namespace

DesktopHomeState::DesktopHomeState(UiInstance& instance, HomePageHooks hooks)
    : m_instance(instance)
    , m_hooks(std::move(hooks))
{
    // periodicRun calls this without testing it, so it must hold a callable before startUp creates
    // the timer.
    pullDevices = [] { log::debug(kLogTarget, "devices pull: no devices model yet"); };
    startUp();
}

DesktopHomeState::~DesktopHomeState()
{
    // Does nothing if the owner has already called dispose, since that clears the flag tested at
    // its top.
    dispose();
}

void DesktopHomeState::startUp()
{
    auto& instance = m_instance;
    // The callbacks below capture this shared flag beside the raw this pointer; the flag outlives
    // the state, so they can find out that the state is gone.
    auto alive = m_alive;
    // The page stack keeps the page, and with it this state, across tab switches.
    trace(instance, "home: keepAlive");
    platformFFI(instance).registerEventHandler(kOnlinesEvent, kEventTag,
                                               [this, alive](const PlatformFFI::Event& event) -> Task<void> {
                                                   if (*alive) {
                                                       onOnlines(event);
                                                   }
                                                   co_return;
                                               });
    trace(instance, "home: onlines handler");
    instance.spawn(startStoppedService(), "startStoppedService");
    trace(instance, "home: startStoppedService");
    if (m_hooks.loadRecentPeers) {
        instance.spawn(m_hooks.loadRecentPeers(), "loadRecentPeers");
    }
    trace(instance, "home: loadRecentPeers");
    // Each tick only spawns a run, so a run stuck on a slow reply does not hold back the next one.
    m_timer = periodicImmediate(instance.scheduler(), kPeriodMs, [this, alive] {
        if (*alive) {
            m_instance.spawn(periodicRun(), "home periodic");
        }
    });
    trace(instance, "home: periodic");
    // The registry gets the same object the state holds, so a set in periodicRun reaches whoever
    // looked it up by tag.
    instance.registry().put<Rx<bool>>(kStopServiceTag, serviceStopped);
    trace(instance, "home: stop-service");
    // Captures the instance and not this, so the callback does not depend on the state's lifetime.
    tarnwickWinManager(instance).windowActiveCallbacks.push_back(
        [&instance]() -> Task<void> { co_await onActiveWindowChanged(instance); });
    trace(instance, "home: active-window callback");
    installMainWindowHandler(instance);
    trace(instance, "home: method handler");
    m_links = subscribeUniLinks(instance, true);
    trace(instance, "home: links");
    // A failed call counts as not incoming-only. When it is incoming-only, the view sizes the
    // window through its hook, and the return keeps the minimum size and resize below from being
    // applied.
    if (callCore(instance, [](auto& core) { return core.isIncomingOnly(); }).value_or(false)) {
        afterFirstFrame([this] {
            if (m_hooks.updateWindowSize) {
                m_hooks.updateWindowSize();
            }
        });
        trace(instance, "home: incoming-only sizing");
        return;
    }
    if (!callCore(instance, [](auto& core) { return core.isOutgoingOnly(); }).value_or(false)) {
        afterFirstFrame([this] { sizeWindow(); });
        trace(instance, "home: window size");
    }
}

void DesktopHomeState::afterFirstFrame(std::function<void()> work)
{
    // The wrapper adds the alive test, so callers may capture a bare this. The ui:: prefix is
    // needed because the member of the same name hides the free function.
    ui::afterFirstFrame(m_instance, [alive = m_alive, work = std::move(work)] {
        if (*alive) {
            work();
        }
    });
}

void DesktopHomeState::sizeWindow()
{
    // The host's window calls may fail; sizing is a convenience, so a failure leaves the window be.
    try {
        auto& control = m_instance.mainWindowControl();
        control.setMinimumSize(kMinWidth, kMinHeight);
        const auto bounds = control.bounds();
        // One short side is enough to replace both: 1300x700 becomes 1280x820, while exactly
        // 1200x760 is left alone.
        if (bounds.width < kMinWidth || bounds.height < kMinHeight) {
            control.setSize(kResizedWidth, kResizedHeight);
            control.center();
        }
    } catch (const std::exception& e) {
        log::debug(kLogTarget, std::string("window size: ") + e.what());
    }
}

Task<void> DesktopHomeState::startStoppedService()
{
    auto& instance = m_instance;
    auto alive = m_alive;
    if (callCore(instance, [](auto& core) { return core.isOutgoingOnly(); }).value_or(false)) {
        co_return;
    }
    // An installed copy starts its service through the system, never from here.
    if (callCore(instance, [](auto& core) { return core.mainIsInstalled(); }).value_or(true)) {
        co_return;
    }
    const bool stopped = co_await mainGetBoolOption(instance, kStopServiceTag);
    // The option read may outlast the state, and a page that has gone must not start the service.
    if (!*alive || !stopped) {
        co_return;
    }
    co_await start_service(instance);
}

Task<void> DesktopHomeState::periodicRun()
{
    auto& instance = m_instance;
    // The copy lives in the coroutine's frame, so it can still be read after a wait during which
    // the state was destroyed. Each wait below is followed by this test before a member is used.
    auto alive = m_alive;
    auto* global = globalFFI(instance);
    if (global) {
        co_await global->serverModel.fetchID(instance);
        if (!*alive) {
            co_return;
        }
    }
    // Read and incremented with no wait in between, so overlapping runs get distinct numbers. Run
    // 0 is due for all three refreshes, run 5 for recent peers, run 15 for peers and online
    // states, and run 30 for all three again.
    const int n = m_tick;
    if (n % kRecentPeersEvery == 0 && m_hooks.loadRecentPeers) {
        instance.spawn(m_hooks.loadRecentPeers(), "loadRecentPeers");
    }
    if (n % kOnlinesEvery == 0 && m_hooks.queryOnlines) {
        instance.spawn(m_hooks.queryOnlines(), "queryOnlines");
    }
    // A multiple of 30 that passes while signed out is not made up for; the pull waits for the
    // next one.
    if (n % kDevicesEvery == 0 && global && global->userModel.isLogin()) {
        pullDevices();
    }
    ++m_tick;

    auto error = co_await callCore(instance, [](auto& core) { return core.mainGetError(); });
    if (!*alive) {
        co_return;
    }
    // A failed error read ends the whole run, so the service flag, the status and the permissions
    // wait for a later run.
    if (!error) {
        log::debug(kLogTarget, "mainGetError failed: " + error.error().message);
        co_return;
    }
    if (*error != lastErrorText) {
        lastErrorText = *error;
        rebuild();
    }

    const bool stopped = co_await mainGetBoolOption(instance, kStopServiceTag);
    if (!*alive) {
        co_return;
    }
    if (stopped != serviceStopped->get()) {
        // Set before the rebuild, so the view reads the new value.
        serviceStopped->set(stopped);
        rebuild();
    }

    auto status = co_await callCore(instance, [](auto& core) { return core.mainGetConnectStatus(); });
    if (!*alive) {
        co_return;
    }
    // A failing status step is skipped; the permission checks still run.
    if (status) {
        auto decoded = decodeConnectStatus(*status);
        if (auto* value = std::get_if<ConnectStatus>(&decoded)) {
            stateGlobal(instance).videoConnectionCount.set(value->videoConnCount);
            const bool notReady = value->statusNum == -1;
            // While unmounted the old flag is kept, so the difference remains and a later run can
            // still store it and rebuild.
            if (notReady != serviceNotReady && mounted()) {
                serviceNotReady = notReady;
                rebuild();
            }
        } else {
            log::debug(kLogTarget, "connect status: " + std::get<std::string>(decoded));
        }
    }

    // A failed check counts as not granted, which leaves the request flag set and the question
    // open for the next run.
    auto granted = [&](auto call) { return callCore(instance, call).value_or(false); };
    if (screenRecordingRequested && granted([](auto& core) { return core.mainIsCanScreenRecording(false); })) {
        screenRecordingRequested = false;
        rebuild();
    }
    if (accessibilityRequested && granted([](auto& core) { return core.mainIsProcessTrusted(false); })) {
        accessibilityRequested = false;
        rebuild();
    }
    if (inputMonitoringRequested && granted([](auto& core) { return core.mainIsCanInputMonitoring(false); })) {
        inputMonitoringRequested = false;
        rebuild();
    }
}

void DesktopHomeState::onOnlines(const nlohmann::ordered_json& event)
{
    for (const auto& id : idsOf(event, "onlines")) {
        m_onlines[id] = true;
    }
    // Applied after the online ids, so an id named in both lists ends up offline. Ids in neither
    // list keep their earlier value.
    for (const auto& id : idsOf(event, "offlines")) {
        m_onlines[id] = false;
    }
    // The hook gets the whole accumulated map, not just this event's ids, and gets it even when
    // the page is unmounted.
    if (m_hooks.applyOnline) {
        m_hooks.applyOnline(m_onlines);
    }
    if (mounted()) {
        rebuild();
    }
}

void DesktopHomeState::rebuild()
{
    if (m_hooks.rebuild) {
        m_hooks.rebuild();
    }
}

bool DesktopHomeState::mounted() const
{
    return !m_hooks.isMounted || m_hooks.isMounted();
}

void DesktopHomeState::dispose()
{
    if (!*m_alive) {
        return;
    }
    *m_alive = false;
    // The alive flag is already down here, so a callback set off by the releases below finds the
    // state gone.
    connectField.reset();
    m_links.reset();
    // Only the registry entry goes; the object lasts as long as the state or another holder keeps
    // it.
    m_instance.registry().remove<Rx<bool>>(kStopServiceTag);
    m_timer.cancel();
    // A state that goes with its instance finds the registry emptied: the binding and window 0's
    // handler are gone with it, and nothing may be made again now.
    if (auto ffi = m_instance.registry().find<PlatformFFI>()) {
        ffi->unregisterEventHandler(kOnlinesEvent, kEventTag);
        removeMainWindowHandler(m_instance);
    }
}

} // namespace ui
