/*
 * Keeps three process-wide callbacks behind one mutex. Setting one replaces the previous, and
 * reading one copies it out under the lock. The option reader is called here, while the other two
 * are handed to the caller, who must check for an empty function before calling it.
 */
#include "handler_hooks.h"

#include <mutex>

namespace libtarnwick::ipc {

namespace {

std::mutex hooks_mutex;
std::function<std::string(std::string_view)> option_reader;
std::function<boost::asio::awaitable<void>(std::string)> grant_registrar;
std::function<void()> latency_runner;

} // namespace

void set_local_option_for_session(std::function<std::string(std::string_view)> reader)
{
    std::lock_guard lock{hooks_mutex};
    option_reader = std::move(reader);
}

std::string local_option_for_session(std::string_view key)
{
    // Copied so that the call runs after the lock is released; a reader that came back into these
    // functions would otherwise deadlock.
    std::function<std::string(std::string_view)> reader;
    {
        std::lock_guard lock{hooks_mutex};
        reader = option_reader;
    }
    return reader ? reader(key) : std::string{};
}

void set_switch_grant_registrar(std::function<boost::asio::awaitable<void>(std::string)> registrar)
{
    std::lock_guard lock{hooks_mutex};
    grant_registrar = std::move(registrar);
}

std::function<boost::asio::awaitable<void>(std::string)> switch_grant_registrar()
{
    std::lock_guard lock{hooks_mutex};
    return grant_registrar;
}

void set_latency_test_runner(std::function<void()> runner)
{
    std::lock_guard lock{hooks_mutex};
    latency_runner = std::move(runner);
}

std::function<void()> latency_test_runner()
{
    std::lock_guard lock{hooks_mutex};
    return latency_runner;
}

} // namespace libtarnwick::ipc
