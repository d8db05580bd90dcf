#pragma once

// A server loop on a thread of its own, as the daemon runs it, for the tests of the channels.

#include "ipc_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <future>
#include <string>
#include <thread>

namespace libtarnwick::ipc {

class ServerThread
{
public:
    explicit ServerThread(std::string postfix)
    {
        std::promise<void> started;
        auto ready = started.get_future();
        thread_ = std::thread([this, postfix, &started]() mutable {
            boost::asio::co_spawn(io_, serve(this, postfix), boost::asio::detached);
            started.set_value();
            io_.run();
        });
        ready.wait();
    }
    ~ServerThread()
    {
        io_.stop();
        thread_.join();
    }

    // Parameters, not lambda captures: the coroutine outlives the lambda object that would start it.
    static boost::asio::awaitable<void> serve(ServerThread* self, std::string postfix)
    {
        self->result_ = co_await ipc_server_loop(std::move(postfix));
        self->stopped_ = true;
    }

    boost::asio::io_context io_;
    std::thread thread_;
    qel_common::Result<void> result_;
    std::atomic<bool> stopped_{false};
};

} // namespace libtarnwick::ipc
