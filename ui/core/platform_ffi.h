#pragma once

// The binding of one UI instance to the core: made once per instance, initialised by the
// window's start-up before any session root exists. It owns the instance's core calls, opens the
// global event stream and routes its events to named handlers, gives zero-copy access to the
// frames the core keeps, and forwards texture registrations and translation.

#include "core_calls.h"

#include <tarnwick_impl.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class PlatformFFI
{
public:
    using Event = nlohmann::ordered_json;
    // A handler takes the decoded event and completes asynchronously; it may throw.
    using Handler = std::function<Task<void>(const Event& event)>;

    PlatformFFI(UiInstance& instance, CoreBinding binding);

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

    // The typed core calls (the "_ffiBind"); null until init bound them or when binding failed.
    CoreCalls* ffiBind() const { return m_ffiBind.get(); }
    // The bridge's typed API over the core's exported functions, when the process has them; the
    // global stream and the frame calls go through it then.
    bridge::TarnwickImpl* tarnwick() const { return m_tarnwick.get(); }
    const std::string& documentsDir() const { return m_documentsDir; }
    const std::string& homeDir() const { return m_homeDir; }
    const std::string& version() const { return m_version; }

    // The stream argument: the app type, or "remote," + window id for a remote-desktop window.
    static std::string streamArgument(const std::string& appType, std::optional<int> windowId);

private:
    Task<void> runInit();
    Task<void> handleEventText(std::string text);
    std::vector<std::pair<std::string, Handler>>* entryOf(const std::string& name);

    UiInstance& m_instance;
    CoreBinding m_binding;
    std::string m_documentsDir;
    std::string m_homeDir;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, Handler>>>> m_eventHandlers;
    std::unique_ptr<CoreCalls> m_ffiBind;
    std::unique_ptr<bridge::TarnwickImpl> m_tarnwick;
    bridge::Subscription m_globalStream;
    std::string m_appType;
    std::weak_ptr<Handler> m_eventCallback;
    RgbaAccessor m_frameAccessor;
    std::string m_version;
};

// The instance's binding, made on first use and kept for the instance's life.
PlatformFFI& platformFFI(UiInstance& instance);

} // namespace ui
