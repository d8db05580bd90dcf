#pragma once

// The outcome of a core call as the App sees it: the value, or the failure the bridge reported
// (code and message). App code reaches the core through callCore (platform_ffi.h); a call made
// before the instance's binding exists fails with "core unavailable".

#include <bridge_error.h>
#include <pending.h>
#include <task.h>

#include <result.h>

#include <string>
#include <type_traits>

namespace ui {

struct CoreError
{
    std::string code;
    std::string message;

    bool operator==(const CoreError&) const = default;
};

template <class T>
using CoreResult = qel_common::Result<T, CoreError>;

inline CoreError coreUnavailable()
{
    return CoreError{"UNAVAILABLE", "core unavailable"};
}

template <class T>
CoreResult<T> toCoreResult(bridge::Result<T, bridge::BridgeError> result)
{
    if (!result) {
        return CoreError{result.error().code, result.error().message};
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(result).value();
    }
}

// Awaits a started async call: its reply resumes the task on `scheduler`.
template <class T>
Task<CoreResult<T>> awaitCore(Scheduler& scheduler, bridge::Result<bridge::Pending<T>, bridge::BridgeError> started)
{
    if (!started) {
        co_return toCoreResult<T>(started.error());
    }
    co_return toCoreResult<T>(co_await awaitReply(scheduler, std::move(started).value()));
}

template <class T>
Task<CoreResult<T>> failedCall(CoreError error)
{
    co_return error;
}

namespace detail {

// Result<T, BridgeError> gives CoreResult<T>; Result<Pending<T>, BridgeError> gives Task<CoreResult<T>>.
template <class R>
struct CoreCallOf;
template <class T>
struct CoreCallOf<qel_common::Result<T, bridge::BridgeError>>
{
    using Value = T;
    static constexpr bool async = false;
};
template <class T>
struct CoreCallOf<qel_common::Result<bridge::Pending<T>, bridge::BridgeError>>
{
    using Value = T;
    static constexpr bool async = true;
};

} // namespace detail

} // namespace ui
