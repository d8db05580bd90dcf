#include "webrtc/io_runtime.h"

#include "log.h"
#include "process_state.h"
#include "runtime/thread_name.h"
#include "webrtc/seams.h"

#include <boost/asio/executor_work_guard.hpp>

#include <atomic>
#include <system_error>
#include <thread>

namespace qel_common::webrtc {

namespace {

std::atomic<bool> unavailable_for_tests{false};
const bool unavailable_reset = process_state::register_reset([] { unavailable_for_tests = false; });

boost::asio::io_context* build()
{
    try {
        auto* io = new boost::asio::io_context(2);
        // Kept for the life of the process, like its threads: nothing ever stops it.
        static const auto work = boost::asio::make_work_guard(*io);
        for (int i = 0; i < 2; ++i) {
            std::thread([io] {
                runtime::set_thread_name("webrtc-io");
                io->run();
            }).detach();
        }
        return io;
    } catch (const std::system_error& e) {
        log::error("qel_common::webrtc", std::string("failed to build the WebRTC I/O runtime: ") + e.what());
        return nullptr;
    }
}

} // namespace

boost::asio::io_context* webrtc_io_runtime()
{
    static boost::asio::io_context* const io = build();
    return unavailable_for_tests ? nullptr : io;
}

namespace seams {

void set_io_runtime_unavailable(bool unavailable)
{
    unavailable_for_tests = unavailable;
}

} // namespace seams

} // namespace qel_common::webrtc
