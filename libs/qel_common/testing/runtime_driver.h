#pragma once

// Drives a single-threaded runtime from a test, step by step, together with a FakeClock:
// spawn an operation, settle() runs whatever is ready, advance the clock, settle again.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace qel_common::testing {

template <class T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr exception;
    bool done() const { return value.has_value() || exception != nullptr; }
};

class RuntimeDriver
{
public:
    boost::asio::io_context io;

    template <class T>
    std::shared_ptr<Outcome<T>> spawn(boost::asio::awaitable<T> op)
    {
        auto outcome = std::make_shared<Outcome<T>>();
        boost::asio::co_spawn(io, std::move(op), [outcome](std::exception_ptr e, T value) {
            if (e) {
                outcome->exception = e;
            } else {
                outcome->value.emplace(std::move(value));
            }
        });
        return outcome;
    }

    // Runs every handler that is ready now, real I/O readiness included, without blocking.
    void settle()
    {
        for (;;) {
            io.restart();
            if (io.poll() == 0) {
                return;
            }
        }
    }

    // Blocks on real I/O until `ready` holds.
    void run_until(const std::function<bool()>& ready)
    {
        while (!ready()) {
            io.restart();
            io.run_one();
        }
    }
};

} // namespace qel_common::testing
