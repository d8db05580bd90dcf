#pragma once

// One display captured through ScreenCaptureKit, each complete frame handed to the caller as an
// IOSurface. The windows of the other running instances of this executable that were started
// with the exclusion argument are kept out of the picture; a one-second timer keeps the
// stream's content filter up to date as they come and go.
//
// Threads: start, stop and failed on the caller's thread (start can block twice the wait);
// the timer, refreshes and filter-update completions on the control queue; frames on the frame
// queue. stop waits for both queues, so never call it from the frame callback or the control
// queue.

#include "screen_capture_kit.h"
#include "serial_queue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace brelin::quartz {

namespace sck = platform::frameworks::sck;
namespace cm = platform::frameworks::cm;

// The surface is the stream's own, valid during the call; keep it longer by retaining or copying.
using FrameCallback = void (*)(void* context, cm::IOSurface* surface);

class BrelinSckCapturer final : public sck::StreamOutput,
                                public sck::StreamDelegate,
                                public std::enable_shared_from_this<BrelinSckCapturer>
{
public:
    // `wait` bounds each wait on a system completion (5 s by default).
    static std::shared_ptr<BrelinSckCapturer> create(std::uint32_t display_id, std::uint64_t width,
                                                     std::uint64_t height, std::string exclude_arg,
                                                     FrameCallback on_frame, void* context,
                                                     std::chrono::nanoseconds wait = std::chrono::seconds{5});
    ~BrelinSckCapturer() override;
    BrelinSckCapturer(const BrelinSckCapturer&) = delete;
    BrelinSckCapturer& operator=(const BrelinSckCapturer&) = delete;

    // True when the stream runs; else `message` says why.
    bool start(std::string& message);
    // Safe more than once and after a failed start. A capture after it needs a new capturer.
    void stop();
    bool failed() const { return failed_.load(); }

    using Pids = std::set<std::int32_t>;
    using WindowIds = std::set<std::uint32_t>;
    // None when the process list or the window list cannot be read.
    std::optional<Pids> wanted_pids() const;
    std::optional<WindowIds> windows_of(const Pids& pids) const;
    std::optional<sck::ContentFilter> filter_for(const sck::ShareableContent& content, const Pids& pids,
                                                 WindowIds& found) const;
    void refresh_filter();
    void apply_content(std::shared_ptr<const sck::ShareableContent> content, const Pids& pids, const WindowIds& windows,
                       const std::optional<sck::Error>& error);

    void stream_did_output_sample_buffer(sck::Stream& stream, const cm::SampleBuffer* buffer,
                                         sck::OutputType type) override;
    void stream_did_stop_with_error(sck::Stream& stream, const sck::Error& error) override;

private:
    BrelinSckCapturer(std::uint32_t display_id, std::uint64_t width, std::uint64_t height, std::string exclude_arg,
                      FrameCallback on_frame, void* context, std::chrono::nanoseconds wait);
    void fetch(const Pids& pids, const WindowIds& windows);

    const std::uint32_t display_id_;
    const std::uint64_t width_;
    const std::uint64_t height_;
    const FrameCallback on_frame_;
    void* const context_;
    const std::string exclude_arg_;
    const std::chrono::nanoseconds wait_;
    // This process's executable; empty when it cannot be found.
    std::string exe_;
    std::shared_ptr<sck::Stream> stream_;
    std::shared_ptr<platform::frameworks::dispatch::SerialQueue> frame_queue_;
    std::shared_ptr<platform::frameworks::dispatch::SerialQueue> control_queue_;
    std::unique_ptr<platform::frameworks::dispatch::TimerSource> timer_;
    // On the control queue once the timer runs.
    WindowIds excluded_;
    WindowIds wanted_;
    bool complete_ = false;
    int misses_ = 0;
    bool fetching_ = false;
    std::atomic<bool> closing_{false};
    std::atomic<bool> failed_{false};
};

} // namespace brelin::quartz
