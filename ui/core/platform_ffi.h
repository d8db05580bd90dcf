#pragma once

// The binding of one UI instance to the core: made once per instance, initialised by the
// window's start-up before any session root exists. It binds the instance's typed core API over
// the core's exported functions, opens the global event stream and routes its events to named
// handlers, gives zero-copy access to the frames the core keeps, and forwards texture
// registrations and translation.

#include "core_result.h"

#include <core_abi.h>
#include <tarnwick_impl.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {

class PlatformFFI
{
public:
    using Event = nlohmann::ordered_json;
    // A handler takes the decoded event and completes asynchronously; it may throw.
    using Handler = std::function<Task<void>(const Event& event)>;

    // `lookup` finds the core's exported functions (the process's symbols); tests hide some.
    explicit PlatformFFI(UiInstance& instance, bridge::SymbolLookup lookup = bridge::processLookup());

    // The start-up sequence; a failing step skips the rest, and init still completes.
    Task<void> init(std::string appType);
    bool isMain() const { return m_appType == "main"; }
    const std::string& appType() const { return m_appType; }

    bool registerEventHandler(const std::string& name, const std::string& tag, Handler handler, bool replace = false);
    void unregisterEventHandler(const std::string& name, const std::string& tag);
    // Runs every handler of the event's "name" in order, each awaited; true when one ran.
    Task<bool> tryHandle(const Event& event);
    // The fallback of events no named handler took, held weakly: a gone owner's events are dropped.
    void setEventCallback(std::weak_ptr<Handler> callback) { m_eventCallback = std::move(callback); }

    std::string translate(const std::string& name, const std::string& locale);
    std::uint64_t getRgbaSize(const std::string& sessionId, std::int32_t display);
    // The frame in the core's memory, valid until nextRgba for the display; none without one.
    std::optional<std::span<const std::uint8_t>> getRgba(const std::string& sessionId, std::int32_t display,
                                                         std::size_t size);
    void nextRgba(const std::string& sessionId, std::int32_t display);
    void registerGpuTexture(const std::string& sessionId, std::int32_t display, std::uintptr_t ptr);
    void registerPixelbufferTexture(const std::string& sessionId, std::int32_t display, std::uintptr_t ptr);
    // Nothing on this platform answers: always false.
    Task<bool> invokeMethod() { co_return false; }
    static std::string getVersion();

    // The typed core API (the "_ffiBind"); null until init bound it, or when binding failed.
    bridge::TarnwickImpl* core() const { return m_core.get(); }
    const std::string& documentsDir() const { return m_documentsDir; }
    const std::string& homeDir() const { return m_homeDir; }
    const std::string& version() const { return m_version; }

    // The stream argument: the app type, or "remote," + window id for a remote-desktop window.
    static std::string streamArgument(const std::string& appType, std::optional<int> windowId);

private:
    Task<void> runInit();
    // A global event parsed: the object, or why there is none.
    struct ParsedEvent
    {
        std::optional<Event> event;
        std::string error;
        // Small enough for its tree to be kept for the next event.
        bool recyclable = false;
    };
    ParsedEvent parseEvent(const std::string& text);
    Task<void> handleEvent(ParsedEvent parsed);
    // Replaced, never changed in place: a running tryHandle keeps the list it started with.
    using HandlerList = std::vector<std::pair<std::string, Handler>>;
    std::shared_ptr<const HandlerList>* entryOf(const std::string& name);
    // The handlers of the event's "name", none when it has none; throws when the name is no text.
    std::shared_ptr<const HandlerList> handlersOf(const Event& event);

    UiInstance& m_instance;
    bridge::SymbolLookup m_lookup;
    std::string m_documentsDir;
    std::string m_homeDir;
    std::vector<std::pair<std::string, std::shared_ptr<const HandlerList>>> m_eventHandlers;
    std::unique_ptr<bridge::TarnwickImpl> m_core;
    bridge::Subscription m_globalStream;
    std::string m_appType;
    std::weak_ptr<Handler> m_eventCallback;
    // The tree of the last handled event, refilled by the next one: its member list and texts
    // are not allocated and freed again for every event.
    Event m_spareEvent;
    // The core's session_get_rgba: the frame of a session id text (NUL-terminated) and display.
    using RgbaAccessor = decltype(&::session_get_rgba);
    RgbaAccessor m_frameAccessor = nullptr;
    std::string m_version;
};

// The instance's binding, made on first use and kept for the instance's life.
PlatformFFI& platformFFI(UiInstance& instance);

// Calls the instance's typed core API: `call(core)` returns the method's Result<T, BridgeError>
// (a CoreResult<T> here) or Result<Pending<T>, BridgeError> (a Task<CoreResult<T>> resumed on
// the instance's scheduler). Before the binding exists the result is "core unavailable".
template <class F>
auto callCore(UiInstance& instance, F&& call)
{
    using Started = std::invoke_result_t<F, bridge::TarnwickImpl&>;
    using Of = detail::CoreCallOf<Started>;
    bridge::TarnwickImpl* core = platformFFI(instance).core();
    if constexpr (Of::async) {
        if (!core) {
            return failedCall<typename Of::Value>(coreUnavailable());
        }
        return awaitCore<typename Of::Value>(instance.scheduler(), call(*core));
    } else {
        if (!core) {
            return CoreResult<typename Of::Value>(coreUnavailable());
        }
        return toCoreResult<typename Of::Value>(call(*core));
    }
}

} // namespace ui
