/*
 * Forwards core calls to the bridge's typed API and turns the bridge's results into the UI's
 * CoreResult. Immediate calls go through fromSync; calls answered later go through fromAsync,
 * which waits for the outcome and hands it to fromSync. Methods that take a session id parse the
 * text first and answer with an error of their own when it cannot be read. The event stream is the
 * exception to both paths: its subscription is kept in the object and its texts go to a callback.
 */
#include "tarnwick_core_calls.h"

namespace ui {
namespace {

// Code and message are copied unchanged, so callers can tell bridge failures apart by the same
// code the bridge gave.
CoreError toCoreError(const bridge::BridgeError& error)
{
    return CoreError{error.code, error.message};
}

// T is deduced from the bridge result in the immediate calls. The result is taken by value so that
// its value can be moved out instead of copied.
template <class T>
CoreResult<T> fromSync(bridge::Result<T, bridge::BridgeError> result)
{
    if (!result) {
        return toCoreError(result.error());
    }
    // A void result has no value to take, so success is the default-made CoreResult.
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(result).value();
    }
}

// A call can fail twice: when it is started, which gives no Pending to wait for, and in its
// outcome once awaited. Both end up as the same kind of CoreError, so the caller checks one
// result.
template <class T>
Task<CoreResult<T>> fromAsync(bridge::Result<bridge::Pending<T>, bridge::BridgeError> started)
{
    if (!started) {
        co_return toCoreError(started.error());
    }
    // `started` is a by-value parameter and so lives in the coroutine's frame, which keeps the
    // Pending alive across this wait.
    auto outcome = co_await started.value();
    co_return fromSync<T>(std::move(outcome));
}

// A session id text the bridge cannot read fails the call before it reaches the core.
CoreError badSessionId(const std::string& text)
{
    return CoreError{"BRIDGE", "not a session id: " + text};
}

} // namespace

CoreResult<std::string> TarnwickCoreCalls::translate(const std::string& name, const std::string& locale)
{
    return fromSync(m_api.translate(name, locale));
}
CoreResult<std::string> TarnwickCoreCalls::mainGetAppNameSync()
{
    return fromSync(m_api.mainGetAppNameSync());
}
CoreResult<std::string> TarnwickCoreCalls::mainGetBuildinOption(const std::string& key)
{
    return fromSync(m_api.mainGetBuildinOption(key));
}
CoreResult<bool> TarnwickCoreCalls::isIncomingOnly()
{
    return fromSync(m_api.isIncomingOnly());
}
CoreResult<bool> TarnwickCoreCalls::isOutgoingOnly()
{
    return fromSync(m_api.isOutgoingOnly());
}
CoreResult<bool> TarnwickCoreCalls::isCustomClient()
{
    return fromSync(m_api.isCustomClient());
}
CoreResult<std::string> TarnwickCoreCalls::mainGetInputSource()
{
    return fromSync(m_api.mainGetInputSource());
}
CoreResult<std::string> TarnwickCoreCalls::mainGetOptionSync(const std::string& key)
{
    return fromSync(m_api.mainGetOptionSync(key));
}
CoreResult<std::string> TarnwickCoreCalls::mainGetLocalOption(const std::string& key)
{
    return fromSync(m_api.mainGetLocalOption(key));
}
CoreResult<std::string> TarnwickCoreCalls::mainGetPeerOptionSync(const std::string& id, const std::string& key)
{
    return fromSync(m_api.mainGetPeerOptionSync(id, key));
}
CoreResult<std::string> TarnwickCoreCalls::getLocalUiOption(const std::string& key)
{
    return fromSync(m_api.getLocalUiOption(key));
}
CoreResult<bool> TarnwickCoreCalls::mainIsOptionFixed(const std::string& key)
{
    return fromSync(m_api.mainIsOptionFixed(key));
}
CoreResult<std::int64_t> TarnwickCoreCalls::versionToNumber(const std::string& version)
{
    return fromSync(m_api.versionToNumber(version));
}
CoreResult<bool> TarnwickCoreCalls::mainHideDock()
{
    return fromSync(m_api.mainHideDock());
}

CoreResult<std::uint64_t> TarnwickCoreCalls::sessionGetRgbaSize(const std::string& sessionId, std::int32_t display)
{
    auto id = bridge::SessionId::parse(sessionId);
    // The display is checked before the cast below: as an unsigned size, -1 would become a huge
    // index.
    if (!id || display < 0) {
        return badSessionId(sessionId);
    }
    // Unwrapped by hand and not by fromSync, because the size is converted to the 64-bit type that
    // the interface promises.
    auto size = m_api.sessionGetRgbaSize(*id, std::size_t(display));
    if (!size) {
        return toCoreError(size.error());
    }
    return std::uint64_t(*size);
}

CoreResult<void> TarnwickCoreCalls::sessionNextRgba(const std::string& sessionId, std::int32_t display)
{
    auto id = bridge::SessionId::parse(sessionId);
    // Same check as for the frame size: the id must parse and the display must not be negative
    // before the core is called.
    if (!id || display < 0) {
        return badSessionId(sessionId);
    }
    return fromSync(m_api.sessionNextRgba(*id, std::size_t(display)));
}

CoreResult<void> TarnwickCoreCalls::sessionRegisterPixelbufferTexture(const std::string& sessionId,
                                                                      std::int32_t display, std::uintptr_t ptr)
{
    auto id = bridge::SessionId::parse(sessionId);
    // A failed check returns here, so the core is not given the texture pointer.
    if (!id || display < 0) {
        return badSessionId(sessionId);
    }
    // The pointer travels as a plain number; nothing is read through it here.
    return fromSync(m_api.sessionRegisterPixelbufferTexture(*id, std::size_t(display), std::size_t(ptr)));
}

CoreResult<void> TarnwickCoreCalls::sessionRegisterGpuTexture(const std::string& sessionId, std::int32_t display,
                                                              std::uintptr_t ptr)
{
    auto id = bridge::SessionId::parse(sessionId);
    if (!id || display < 0) {
        return badSessionId(sessionId);
    }
    return fromSync(m_api.sessionRegisterGpuTexture(*id, std::size_t(display), std::size_t(ptr)));
}

// This method is no coroutine itself: the core call is made as soon as it is called, and the Task
// carries the wait for the answer. The other Task methods below work the same way.
Task<CoreResult<std::string>> TarnwickCoreCalls::mainGetOption(std::string key)
{
    return fromAsync(m_api.mainGetOption(key));
}
Task<CoreResult<void>> TarnwickCoreCalls::mainSetOption(std::string key, std::string value)
{
    return fromAsync(m_api.mainSetOption(key, value));
}
Task<CoreResult<void>> TarnwickCoreCalls::mainSetLocalOption(std::string key, std::string value)
{
    return fromAsync(m_api.mainSetLocalOption(key, value));
}
Task<CoreResult<void>> TarnwickCoreCalls::setLocalUiOption(std::string key, std::string value)
{
    return fromAsync(m_api.setLocalUiOption(key, value));
}
Task<CoreResult<void>> TarnwickCoreCalls::mainSetInputSource(std::string sessionId, std::string value)
{
    auto id = bridge::SessionId::parse(sessionId);
    if (!id) {
        // The method has to return a Task even when nothing was started, so a small coroutine
        // wraps the error. The error is a parameter and not a capture, because the temporary
        // lambda is gone once this statement ends, while the coroutine's frame keeps its
        // parameters.
        return [](CoreError error) -> Task<CoreResult<void>> { co_return error; }(badSessionId(sessionId));
    }
    return fromAsync(m_api.mainSetInputSource(*id, value));
}
Task<CoreResult<void>> TarnwickCoreCalls::mainCheckConnectStatus()
{
    return fromAsync(m_api.mainCheckConnectStatus());
}
Task<CoreResult<void>> TarnwickCoreCalls::mainStartIpcUrlServer()
{
    return fromAsync(m_api.mainStartIpcUrlServer());
}
Task<CoreResult<void>> TarnwickCoreCalls::mainChangeTheme(std::string dark)
{
    return fromAsync(m_api.mainChangeTheme(dark));
}
Task<CoreResult<void>> TarnwickCoreCalls::cmInit()
{
    return fromAsync(m_api.cmInit());
}
Task<CoreResult<std::string>> TarnwickCoreCalls::cmGetConfig(std::string name)
{
    return fromAsync(m_api.cmGetConfig(name));
}
Task<CoreResult<void>> TarnwickCoreCalls::mainDeviceId(std::string id)
{
    return fromAsync(m_api.mainDeviceId(id));
}
Task<CoreResult<void>> TarnwickCoreCalls::mainDeviceName(std::string name)
{
    return fromAsync(m_api.mainDeviceName(name));
}
Task<CoreResult<void>> TarnwickCoreCalls::mainSetHomeDir(std::string)
{
    // The typed method fills the home directory itself: always empty on this platform.
    return fromAsync(m_api.mainSetHomeDir());
}
Task<CoreResult<void>> TarnwickCoreCalls::mainInit(std::string appDir, std::string)
{
    // The typed method fills the custom client configuration itself: always empty.
    return fromAsync(m_api.mainInit(appDir));
}

void TarnwickCoreCalls::startGlobalEventStream(std::string appType, std::function<void(std::string text)> onItem)
{
    // The subscription must be stored, as it is what the object holds of the stream. A second call
    // replaces the one held before.
    m_stream = m_api.startGlobalEventStream(appType).listen(std::move(onItem));
}

} // namespace ui
