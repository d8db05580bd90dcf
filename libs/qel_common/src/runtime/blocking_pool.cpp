#include "runtime/blocking_pool.h"

#include "runtime/thread_name.h"

namespace qel_common::runtime {

boost::asio::thread_pool& blocking_pool()
{
    // Built on first use and never torn down: blocking work may still run at exit.
    static auto* pool = [] {
        constexpr std::size_t kThreads = 4;
        auto* created = new boost::asio::thread_pool(kThreads);
        for (std::size_t i = 0; i < kThreads; ++i) {
            boost::asio::post(*created, [] { set_thread_name("blocking-pool"); });
        }
        return created;
    }();
    return *pool;
}

} // namespace qel_common::runtime
