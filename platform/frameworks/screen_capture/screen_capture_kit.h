#pragma once

// ScreenCaptureKit as the capturer and the system-audio object use it: shareable content,
// content filters, streams with their outputs and delegate, and CoreGraphics' window list,
// which on the Mac lists the same windows. On Linux one registry holds the displays and windows
// (id, owner pid); streams deliver generated BGRA frames when a test ticks them, and each kind
// of completion can be made to fail, to never come, or to come only when released.

#include "core_media.h"
#include "serial_queue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::frameworks::sck {

enum class OutputType : std::int32_t
{
    Screen = 0,
    Audio = 1,
};

// An NSError as far as the callers read it: "%@" prints the description.
struct Error
{
    std::int64_t code = 0;
    std::string description;
};

class Stream;

class StreamOutput
{
public:
    virtual ~StreamOutput() = default;
    virtual void stream_did_output_sample_buffer(Stream& stream, const cm::SampleBuffer* buffer, OutputType type) = 0;
};

class StreamDelegate
{
public:
    virtual ~StreamDelegate() = default;
    virtual void stream_did_stop_with_error(Stream& stream, const Error& error) = 0;
};

struct Display
{
    std::uint32_t display_id = 0;
    std::size_t width = 0;
    std::size_t height = 0;
};

struct RunningApplication
{
    std::int32_t process_id = 0;
};

struct Window
{
    std::uint32_t window_id = 0;
    std::optional<RunningApplication> owning_application;
};

struct ShareableContent
{
    std::vector<Display> displays;
    std::vector<Window> windows;
};

class ContentFilter
{
public:
    // initWithDisplay:excludingWindows:
    ContentFilter(Display display, std::vector<Window> excluded);
    const Display& display() const { return display_; }
    const std::vector<Window>& excluded_windows() const { return excluded_; }

private:
    Display display_;
    std::vector<Window> excluded_;
};

constexpr std::uint32_t kPixelFormat32BGRA = 0x42475241;

struct StreamConfiguration
{
    std::size_t width = 0;
    std::size_t height = 0;
    std::uint32_t pixel_format = 0;
    bool shows_cursor = true;
    // CMTime value in seconds; zero is kCMTimeZero.
    double minimum_frame_interval = 1.0 / 60;
    int queue_depth = 8;
};

using ContentHandler = std::function<void(std::shared_ptr<const ShareableContent>, std::optional<Error>)>;
using CompletionHandler = std::function<void(std::optional<Error>)>;

// getShareableContentExcludingDesktopWindows:onScreenWindowsOnly:completionHandler:
void get_shareable_content(bool exclude_desktop_windows, bool on_screen_windows_only, ContentHandler handler);

class Stream
{
public:
    // The stream keeps the delegate and outputs as plain references: their owner removes them.
    Stream(ContentFilter filter, StreamConfiguration configuration, StreamDelegate* delegate);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    std::optional<Error> add_stream_output(StreamOutput* output, OutputType type,
                                           std::shared_ptr<dispatch::SerialQueue> queue);
    std::optional<Error> remove_stream_output(StreamOutput* output, OutputType type);
    void start_capture(CompletionHandler handler);
    void stop_capture(CompletionHandler handler);
    void update_content_filter(ContentFilter filter, CompletionHandler handler);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// CGWindowListCopyWindowInfo(kCGWindowListExcludeDesktopElements, kCGNullWindowID): per window
// its owner pid and, when present, its number. None when the list cannot be had.
struct WindowInfo
{
    std::int32_t owner_pid = 0;
    std::optional<std::uint32_t> number;
};
std::optional<std::vector<WindowInfo>> window_list_copy_window_info();

// The Linux side: what tests set up, drive and read back.
namespace world {

enum class Call
{
    Content,
    AddOutput,
    Start,
    Stop,
    Update,
};

enum class Behaviour
{
    Succeed,
    Fail,
    // The completion is held until release_held runs it.
    Hold,
};

struct StreamRecord
{
    std::uint32_t display_id = 0;
    StreamConfiguration configuration;
    std::vector<std::uint32_t> excluded;
    std::size_t filter_updates = 0;
    bool started = false;
    bool stopped = false;
    std::size_t outputs = 0;
};

void reset();
void add_display(Display display);
// A window of `pid`; `listed` says whether ScreenCaptureKit's content lists it yet (the window
// list always does).
void add_window(std::uint32_t id, std::int32_t pid, bool listed = true);
void set_listed(std::uint32_t id, bool listed);
void remove_window(std::uint32_t id);
void fail_window_list(bool fail);
void set_behaviour(Call call, Behaviour behaviour, std::string error = "The operation could not be completed");
// Runs the held completions of `call` (with success).
void release_held(Call call);

// One frame of `status` to every started stream's screen outputs, on their queues. Pixel 0
// holds the stream's frame number, pixel 1 the count of excluded windows, then their ids.
void tick(cm::FrameStatus status = cm::FrameStatus::Complete);
void tick_without_attachments();
// The system ends every started stream with the error.
void stop_with_error(Error error);

std::vector<StreamRecord> streams();
std::size_t content_fetches();
std::size_t live_streams();

} // namespace world

} // namespace platform::frameworks::sck
