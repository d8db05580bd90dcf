#pragma once

// The core calls a UI instance makes at start-up and in the shell's helpers, one object per
// instance. Sync calls answer at once; async calls are tasks that resume on the instance's
// scheduler; the global event stream delivers its texts there too. The names are the typed
// core API's, so the binding over the core's exported functions drops in behind this interface.

#include <task.h>

#include <result.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {

struct CoreError
{
    std::string code;
    std::string message;

    bool operator==(const CoreError&) const = default;
};

template <class T>
using CoreResult = qel_common::Result<T, CoreError>;

// The core's frame accessor: session id text (NUL-terminated) and display; null when it holds none.
using RgbaAccessor = std::function<const std::uint8_t*(const char* sessionId, std::int32_t display)>;

class CoreCalls
{
public:
    virtual ~CoreCalls() = default;

    virtual CoreResult<std::string> translate(const std::string& name, const std::string& locale) = 0;
    virtual CoreResult<std::string> mainGetAppNameSync() = 0;
    virtual CoreResult<std::string> mainGetBuildinOption(const std::string& key) = 0;
    virtual CoreResult<bool> isIncomingOnly() = 0;
    virtual CoreResult<bool> isOutgoingOnly() = 0;
    virtual CoreResult<bool> isCustomClient() = 0;
    virtual CoreResult<std::string> mainGetInputSource() = 0;
    virtual CoreResult<std::string> mainGetOptionSync(const std::string& key) = 0;
    virtual CoreResult<std::string> mainGetLocalOption(const std::string& key) = 0;
    virtual CoreResult<std::string> mainGetPeerOptionSync(const std::string& id, const std::string& key) = 0;
    virtual CoreResult<std::string> getLocalUiOption(const std::string& key) = 0;
    virtual CoreResult<bool> mainIsOptionFixed(const std::string& key) = 0;
    virtual CoreResult<std::int64_t> versionToNumber(const std::string& version) = 0;
    virtual CoreResult<bool> mainHideDock() = 0;
    virtual CoreResult<std::uint64_t> sessionGetRgbaSize(const std::string& sessionId, std::int32_t display) = 0;
    virtual CoreResult<void> sessionNextRgba(const std::string& sessionId, std::int32_t display) = 0;
    virtual CoreResult<void> sessionRegisterPixelbufferTexture(const std::string& sessionId, std::int32_t display,
                                                               std::uintptr_t ptr) = 0;
    virtual CoreResult<void> sessionRegisterGpuTexture(const std::string& sessionId, std::int32_t display,
                                                       std::uintptr_t ptr) = 0;

    virtual Task<CoreResult<std::string>> mainGetOption(std::string key) = 0;
    virtual Task<CoreResult<void>> mainSetOption(std::string key, std::string value) = 0;
    virtual Task<CoreResult<void>> mainSetLocalOption(std::string key, std::string value) = 0;
    virtual Task<CoreResult<void>> setLocalUiOption(std::string key, std::string value) = 0;
    virtual Task<CoreResult<void>> mainSetInputSource(std::string sessionId, std::string value) = 0;
    virtual Task<CoreResult<void>> mainCheckConnectStatus() = 0;
    virtual Task<CoreResult<void>> mainStartIpcUrlServer() = 0;
    virtual Task<CoreResult<void>> mainChangeTheme(std::string dark) = 0;
    virtual Task<CoreResult<void>> cmInit() = 0;
    virtual Task<CoreResult<std::string>> cmGetConfig(std::string name) = 0;
    virtual Task<CoreResult<void>> mainDeviceId(std::string id) = 0;
    virtual Task<CoreResult<void>> mainDeviceName(std::string name) = 0;
    virtual Task<CoreResult<void>> mainSetHomeDir(std::string home) = 0;
    virtual Task<CoreResult<void>> mainInit(std::string appDir, std::string customClientConfig) = 0;

    // Opens the stream for this instance; texts arrive on the instance's scheduler for its life.
    virtual void startGlobalEventStream(std::string appType, std::function<void(std::string text)> onItem) = 0;
};

// How an instance reaches the core of its process: the frame accessor looked up by name, and the
// typed calls made over the process's symbols (null when they cannot be bound).
struct CoreBinding
{
    std::function<RgbaAccessor()> lookupSessionGetRgba;
    std::function<std::unique_ptr<CoreCalls>(Scheduler& scheduler)> makeCalls;
};

} // namespace ui
