/*
 * Plays queued steps as the reads and writes of a byte stream. The stream and the test share one
 * Script, so the test can queue steps and inspect the written bytes after handing the stream away.
 * No lock guards the Script, so the two must not touch it at the same time.
 */
#include "scripted_byte_stream.h"

#include "runtime/deadline.h"

#include <algorithm>
#include <cstring>

namespace qel_common::testing {

namespace asio = boost::asio;

std::pair<std::unique_ptr<ScriptedByteStream>, std::shared_ptr<ScriptedByteStream::Script>> ScriptedByteStream::make()
{
    auto script = std::make_shared<Script>();
    return {std::make_unique<ScriptedByteStream>(script), script};
}

asio::awaitable<Result<std::size_t>> ScriptedByteStream::read_some(std::span<std::uint8_t> into)
{
    ++script_->read_calls;
    if (script_->reads.empty()) {
        // A step queued during this wait does not wake it.
        co_await runtime::sleep_until(runtime::Deadline::max());
    }
    Read& step = script_->reads.front();
    switch (step.kind) {
    case Read::Kind::Data: {
        const std::size_t n = std::min(into.size(), step.data.size());
        std::memcpy(into.data(), step.data.data(), n);
        // A chunk larger than the buffer stays at the front: 10 bytes read into a 4-byte span
        // arrive as 4, 4 and 2.
        step.data.erase(step.data.begin(), step.data.begin() + static_cast<std::ptrdiff_t>(n));
        if (step.data.empty()) {
            script_->reads.pop_front();
        }
        co_return n;
    }
    case Read::Kind::End:
        script_->reads.pop_front();
        co_return std::size_t{0};
    case Read::Kind::Fail: {
        // step refers into the queue, so the error is copied out before the pop destroys it.
        Error error = step.error;
        script_->reads.pop_front();
        co_return error;
    }
    case Read::Kind::Stall:
        // Popped before the wait, so a read made after this one is cancelled goes on to the next
        // step.
        script_->reads.pop_front();
        co_await runtime::sleep_until(runtime::Deadline::max());
    }
    co_return std::size_t{0};
}

asio::awaitable<Result<std::size_t>> ScriptedByteStream::write_some(std::span<const std::uint8_t> from)
{
    ++script_->write_calls;
    if (script_->writes.empty()) {
        script_->written.insert(script_->written.end(), from.begin(), from.end());
        co_return from.size();
    }
    const Write step = script_->writes.front();
    script_->writes.pop_front();
    switch (step.kind) {
    case Write::Kind::Accept: {
        // With limit 3 and 10 bytes offered, 3 are recorded and reported; the caller must offer
        // the other 7 again.
        const std::size_t n = std::min(step.limit, from.size());
        script_->written.insert(script_->written.end(), from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n));
        co_return n;
    }
    case Write::Kind::Zero:
        co_return std::size_t{0};
    case Write::Kind::Fail:
        co_return step.error;
    case Write::Kind::Stall:
        co_await runtime::sleep_until(runtime::Deadline::max());
    }
    co_return std::size_t{0};
}

asio::awaitable<Result<void>> ScriptedByteStream::shutdown()
{
    script_->shut_down = true;
    co_return Result<void>{};
}

} // namespace qel_common::testing
