/*
 * Declares the implementation of CoreCalls that works on a bound TarnwickImpl. Immediate methods
 * return their CoreResult directly, the others a Task that yields it, so a failure reaches the
 * caller as a value in both. The object holds two things: a reference to the API, which the calls
 * go through, and the subscription of the global event stream.
 */
#pragma once

// The core calls over the bridge's typed API, for a process that has the core's functions: each
// call is the TarnwickImpl method of the same name, its failures carried over as they came.

#include "core_calls.h"

#include <tarnwick_impl.h>

namespace ui {

// Adds no state to the calls themselves: nothing is cached, so asking for an option twice asks the
// API twice.
class TarnwickCoreCalls final : public CoreCalls
{
public:
    // `api` belongs to the instance's binding and outlives this object.
    explicit TarnwickCoreCalls(bridge::TarnwickImpl& api)
        : m_api(api)
    {}

    // The methods from here to the textures answer at once and hold up the calling thread until
    // the API returns.
    CoreResult<std::string> translate(const std::string& name, const std::string& locale) override;
    CoreResult<std::string> mainGetAppNameSync() override;
    CoreResult<std::string> mainGetBuildinOption(const std::string& key) override;
    CoreResult<bool> isIncomingOnly() override;
    CoreResult<bool> isOutgoingOnly() override;
    CoreResult<bool> isCustomClient() override;
    CoreResult<std::string> mainGetInputSource() override;
    CoreResult<std::string> mainGetOptionSync(const std::string& key) override;
    CoreResult<std::string> mainGetLocalOption(const std::string& key) override;
    CoreResult<std::string> mainGetPeerOptionSync(const std::string& id, const std::string& key) override;
    CoreResult<std::string> getLocalUiOption(const std::string& key) override;
    CoreResult<bool> mainIsOptionFixed(const std::string& key) override;
    CoreResult<std::int64_t> versionToNumber(const std::string& version) override;
    CoreResult<bool> mainHideDock() override;
    // In this and the next three methods an unreadable session id or a negative display gives an
    // error without a call to the core.
    CoreResult<std::uint64_t> sessionGetRgbaSize(const std::string& sessionId, std::int32_t display) override;
    CoreResult<void> sessionNextRgba(const std::string& sessionId, std::int32_t display) override;
    CoreResult<void> sessionRegisterPixelbufferTexture(const std::string& sessionId, std::int32_t display,
                                                       std::uintptr_t ptr) override;
    CoreResult<void> sessionRegisterGpuTexture(const std::string& sessionId, std::int32_t display,
                                               std::uintptr_t ptr) override;

    // From here on the call to the API is made when the method is called; awaiting the Task
    // fetches the outcome.
    Task<CoreResult<std::string>> mainGetOption(std::string key) override;
    Task<CoreResult<void>> mainSetOption(std::string key, std::string value) override;
    Task<CoreResult<void>> mainSetLocalOption(std::string key, std::string value) override;
    Task<CoreResult<void>> setLocalUiOption(std::string key, std::string value) override;
    // The session id is parsed first, and a bad one yields a Task that holds the error.
    Task<CoreResult<void>> mainSetInputSource(std::string sessionId, std::string value) override;
    Task<CoreResult<void>> mainCheckConnectStatus() override;
    Task<CoreResult<void>> mainStartIpcUrlServer() override;
    Task<CoreResult<void>> mainChangeTheme(std::string dark) override;
    Task<CoreResult<void>> cmInit() override;
    Task<CoreResult<std::string>> cmGetConfig(std::string name) override;
    Task<CoreResult<void>> mainDeviceId(std::string id) override;
    Task<CoreResult<void>> mainDeviceName(std::string name) override;
    // `home` is ignored: the API method takes no argument.
    Task<CoreResult<void>> mainSetHomeDir(std::string home) override;
    // `appDir` is passed on, `customClientConfig` is ignored.
    Task<CoreResult<void>> mainInit(std::string appDir, std::string customClientConfig) override;

    // `onItem` is handed to the subscription, so whatever it refers to must stay valid while the
    // stream is held.
    void startGlobalEventStream(std::string appType, std::function<void(std::string text)> onItem) override;

private:
    // Not owned, and a reference cannot be rebound, so the object serves one binding for its whole
    // life.
    bridge::TarnwickImpl& m_api;
    // Empty until startGlobalEventStream is called, then held until the next such call or the end
    // of this object.
    bridge::Subscription m_stream;
};

} // namespace ui
