/*
 * Runs the asynchronous server loop to its end on the calling thread and returns its outcome as a
 * plain Result. An exception that escapes the loop becomes an error result, while failure to build
 * the runtime ends the process.
 */
#include "ipc_server_blocking.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

namespace libtarnwick::platform::macos {

qel_common::Result<void> run_ipc_server_blocking(std::string_view postfix, const IpcServerLoop& loop)
{
    namespace asio = boost::asio;
    // Optional, so that it can be built inside the try block and destroyed before the function
    // returns.
    std::optional<asio::io_context> runtime;
    try {
        runtime.emplace(1);
        // A timer makes the runtime open its I/O and timer drivers now, not on first use.
        asio::steady_timer probe(*runtime);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Failed building the Runtime: %s\n", error.what());
        std::exit(1);
    }

    std::optional<qel_common::Result<void>> result;
    asio::co_spawn(*runtime, loop(std::string(postfix)),
                   [&](std::exception_ptr thrown, qel_common::Result<void> outcome) {
                       // A thrown exception takes precedence: `outcome` is then replaced by an
                       // error carrying its message.
                       if (thrown) {
                           try {
                               std::rethrow_exception(thrown);
                           } catch (const std::exception& error) {
                               outcome = qel_common::make_error(qel_common::ErrorKind::Other, error.what());
                           } catch (...) {
                               outcome = qel_common::make_error(qel_common::ErrorKind::Other, "unknown failure");
                           }
                       }
                       result = std::move(outcome);
                       // Makes run() return even though other tasks may still be waiting.
                       runtime->stop();
                   });
    runtime->run();
    // Destroying the runtime drops every task still pending, such as open connections.
    runtime.reset();
    // `result` is empty only if run() returned without the completion handler having been called.
    return result ? std::move(*result)
                  : qel_common::make_error(qel_common::ErrorKind::Other, "the IPC server ended without a result");
}

} // namespace libtarnwick::platform::macos
