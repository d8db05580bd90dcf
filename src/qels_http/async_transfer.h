#pragma once

// One transfer on curl's multi-socket interface, driven by the awaiting coroutine's executor:
// the sockets libcurl opens are watched by Asio descriptors and its timer is a steady_timer.
// Cancelling the awaiting coroutine removes the handle at once.

#include "easy_handle.h"

#include <boost/asio/awaitable.hpp>

#include <memory>

namespace libtarnwick::qels_http {

boost::asio::awaitable<HttpResult> perform_async(std::unique_ptr<EasyTransfer> transfer);

// The error of a cancelled transfer.
inline constexpr std::string_view kTransferCancelled = "the request was cancelled";

} // namespace libtarnwick::qels_http
