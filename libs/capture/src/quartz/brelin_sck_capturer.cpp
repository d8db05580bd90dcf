/*
 * Builds a ScreenCaptureKit stream for one display and reworks its window exclusions while it
 * runs. start lists the shareable content, turns it into a filter, and arms the timer only once
 * the stream has started. A tick enters refresh_filter and, when the filter may be out of date,
 * goes on through fetch and apply_content. excluded_ holds what the stream was last given, wanted_
 * what the window list last showed, and fetching_ keeps a single round in flight. stop raises
 * closing_ first and drains the control queue before it lets go of the stream.
 */
#include "brelin_sck_capturer.h"

#include "procargs2.h"
#include "sck_log.h"

#include "process_info.h"
#include "process_table.h"

#include <algorithm>
#include <unistd.h>

namespace brelin::quartz {

namespace dispatch = platform::frameworks::dispatch;
using platform::darwin::process_info;
using platform::darwin::process_table;

namespace {

constexpr std::size_t kPathBytes = 4096;
// Linux keeps 15 bytes of a process's short name (the Mac 16).
constexpr std::size_t kShortNameBytes = 15;
constexpr auto kRefreshInterval = std::chrono::seconds{1};
constexpr auto kRefreshLeeway = std::chrono::milliseconds{100};
// A filter still short of a wanted window is fetched again on the first 10 unchanged ticks, then
// whenever the miss count is a multiple of 10.
constexpr int kEagerRefetches = 10;

std::string describe(const std::optional<sck::Error>& error)
{
    return error ? error->description : "(null)";
}

// The set gives ascending order: {102, 101} becomes "(101, 102)", and an empty set "()".
template <class Set>
std::string as_array(const Set& values)
{
    std::string out = "(";
    for (auto it = values.begin(); it != values.end(); ++it) {
        out += (it == values.begin() ? "" : ", ") + std::to_string(*it);
    }
    return out + ")";
}

// What a completion hands back across a wait that may time out first.
template <class T>
struct Waited
{
    dispatch::Semaphore done;
    // Written before the signal, so read it only after a wait that succeeded; after a timeout the
    // completion may still be writing it.
    T value{};
};

} // namespace

std::shared_ptr<BrelinSckCapturer> BrelinSckCapturer::create(std::uint32_t display_id, std::uint64_t width,
                                                             std::uint64_t height, std::string exclude_arg,
                                                             FrameCallback on_frame, void* context,
                                                             std::chrono::nanoseconds wait)
{
    // make_shared cannot reach the private constructor. The object must be shared, since start
    // calls weak_from_this and fetch calls shared_from_this.
    return std::shared_ptr<BrelinSckCapturer>(
        new BrelinSckCapturer(display_id, width, height, std::move(exclude_arg), on_frame, context, wait));
}

BrelinSckCapturer::BrelinSckCapturer(std::uint32_t display_id, std::uint64_t width, std::uint64_t height,
                                     std::string exclude_arg, FrameCallback on_frame, void* context,
                                     std::chrono::nanoseconds wait)
    : display_id_(display_id)
    , width_(width)
    , height_(height)
    , on_frame_(on_frame)
    , context_(context)
    , exclude_arg_(std::move(exclude_arg))
    , wait_(wait)
    , frame_queue_(std::make_shared<dispatch::SerialQueue>("brelin.sck.frames"))
    , control_queue_(std::make_shared<dispatch::SerialQueue>("brelin.sck.control"))
{
    // Without a usable path exe_ stays empty, and wanted_pids then answers with an empty set, not
    // with none.
    if (auto path = process_info().current_executable_path(); path && path.value().size() < kPathBytes) {
        exe_ = path.value();
    }
}

BrelinSckCapturer::~BrelinSckCapturer()
{
    // Covers a capturer dropped without a call to stop.
    if (timer_) {
        timer_->cancel();
    }
}

// Narrows the process table in three steps: the short name already in the table, then the
// executable path, then the argument block. A process whose path or block cannot be read is
// skipped. Only an unreadable table makes the whole result none, so that a caller can tell it from
// an empty set.
std::optional<BrelinSckCapturer::Pids> BrelinSckCapturer::wanted_pids() const
{
    if (exe_.empty() || exclude_arg_.empty()) {
        return Pids{};
    }
    // For /opt/a-very-long-program-name the comparison is on "a-very-long-pro", so a match here is
    // only a hint that the full path settles below.
    const auto slash = exe_.rfind('/');
    const std::string_view short_name =
        std::string_view{exe_}.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, kShortNameBytes);
    auto table = process_table().short_names();
    if (!table) {
        return std::nullopt;
    }
    const std::int32_t self = ::getpid();
    Pids pids;
    for (const auto& entry : *table) {
        // This process is passed over even if it carries the argument itself, so its own windows
        // stay in the picture.
        if (entry.pid == self || std::string_view{entry.name}.substr(0, kShortNameBytes) != short_name) {
            continue;
        }
        auto path = process_info().process_path(entry.pid);
        if (!path || path.value().size() >= kPathBytes || path.value() != exe_) {
            continue;
        }
        auto block = process_table().procargs2(entry.pid);
        if (!block || block->size() <= 4) {
            continue;
        }
        // A block without a usable first argument gives none, which never equals exclude_arg_. The
        // argument in a later position does not count.
        if (procargs2_first_argument(*block) == exclude_arg_) {
            pids.insert(entry.pid);
        }
    }
    return pids;
}

std::optional<BrelinSckCapturer::WindowIds> BrelinSckCapturer::windows_of(const Pids& pids) const
{
    // With no processes to look for, a window list that cannot be read must not turn the empty
    // answer into none.
    if (pids.empty()) {
        return WindowIds{};
    }
    auto list = sck::window_list_copy_window_info();
    if (!list) {
        return std::nullopt;
    }
    WindowIds ids;
    for (const auto& window : *list) {
        if (pids.contains(window.owner_pid) && window.number) {
            ids.insert(*window.number);
        }
    }
    return ids;
}

// Gathers the windows to leave out by owning process, and their ids in found so that callers can
// compare the filter with what they wanted. found is written only when the display exists;
// otherwise it keeps its earlier value.
std::optional<sck::ContentFilter> BrelinSckCapturer::filter_for(const sck::ShareableContent& content, const Pids& pids,
                                                                WindowIds& found) const
{
    auto display = std::find_if(content.displays.begin(), content.displays.end(),
                                [&](const sck::Display& d) { return d.display_id == display_id_; });
    if (display == content.displays.end()) {
        return std::nullopt;
    }
    std::vector<sck::Window> windows;
    WindowIds ids;
    for (const auto& window : content.windows) {
        if (window.owning_application && pids.contains(window.owning_application->process_id)) {
            windows.push_back(window);
            ids.insert(window.window_id);
        }
    }
    found = std::move(ids);
    return sck::ContentFilter{*display, std::move(windows)};
}

bool BrelinSckCapturer::start(std::string& message)
{
    // At the start an unreadable process table counts as no processes; a later tick can still pick
    // them up.
    const Pids pids = wanted_pids().value_or(Pids{});

    struct Listed
    {
        std::shared_ptr<const sck::ShareableContent> content;
        std::optional<sck::Error> error;
    };
    // Shared with the completion, which may run after this call has timed out and returned.
    auto listed = std::make_shared<Waited<Listed>>();
    sck::get_shareable_content(false, false, [listed](auto content, auto error) {
        listed->value = {std::move(content), std::move(error)};
        listed->done.signal();
    });
    if (!listed->done.wait_for(wait_)) {
        message = "timed out listing shareable content";
        return false;
    }
    if (!listed->value.content) {
        message = "no shareable content: " + describe(listed->value.error);
        return false;
    }
    WindowIds found;
    auto filter = filter_for(*listed->value.content, pids, found);
    if (!filter) {
        message = "display " + std::to_string(display_id_) + " not shareable";
        return false;
    }
    sck::StreamConfiguration configuration;
    configuration.width = width_;
    configuration.height = height_;
    configuration.pixel_format = sck::kPixelFormat32BGRA;
    configuration.shows_cursor = false;
    configuration.minimum_frame_interval = 0;
    configuration.queue_depth = 3;
    stream_ = std::make_shared<sck::Stream>(std::move(*filter), configuration, this);
    if (auto error = stream_->add_stream_output(this, sck::OutputType::Screen, frame_queue_)) {
        // Capture has not begun, so there is nothing to stop and closing_ stays unset.
        stream_.reset();
        message = "addStreamOutput: " + error->description;
        return false;
    }
    auto started = std::make_shared<Waited<std::optional<sck::Error>>>();
    stream_->start_capture([started](std::optional<sck::Error> error) {
        started->value = std::move(error);
        started->done.signal();
    });
    if (!started->done.wait_for(wait_)) {
        // The stream may yet start after the timeout, so it is shut down in full.
        stop();
        message = "timed out starting the stream";
        return false;
    }
    if (started->value) {
        stop();
        message = "startCapture: " + started->value->description;
        return false;
    }
    // From here to the timer's resume the refresh state is set on the caller's thread, while no
    // tick can touch it yet.
    excluded_ = found;
    // If the window list cannot be read, found takes its place and the filter counts as complete.
    // Extra windows in found are fine: wanted {101} in found {101, 102} is complete, wanted {101,
    // 300} is not.
    wanted_ = windows_of(pids).value_or(found);
    complete_ = std::includes(found.begin(), found.end(), wanted_.begin(), wanted_.end());
    sck_log_format("display {} {}x{}, excluded {} windows of pids {}", display_id_, width_, height_, excluded_.size(),
                   as_array(pids));
    // A strong reference would form a cycle through timer_ and keep the capturer alive until stop.
    std::weak_ptr<BrelinSckCapturer> weak = weak_from_this();
    timer_ = std::make_unique<dispatch::TimerSource>(control_queue_, kRefreshInterval, kRefreshInterval, kRefreshLeeway,
                                                     [weak] {
                                                         if (auto self = weak.lock()) {
                                                             self->refresh_filter();
                                                         }
                                                     });
    timer_->resume();
    return true;
}

void BrelinSckCapturer::refresh_filter()
{
    // A tick during a running round leaves wanted_ alone, so a change in the meantime is noticed
    // by the next tick that gets through.
    if (closing_.load() || fetching_) {
        return;
    }
    const auto pids = wanted_pids();
    // Returning here keeps the current filter; treating the failure as an empty set would bring
    // the excluded windows back into the picture.
    if (!pids) {
        return;
    }
    const auto windows = windows_of(*pids);
    if (!windows) {
        return;
    }
    // A change resets the misses, so a new window gets its own run of eager fetches.
    if (*windows != wanted_) {
        wanted_ = *windows;
        misses_ = 0;
        fetch(*pids, *windows);
        return;
    }
    if (complete_) {
        return;
    }
    // The window list can name a window that the shareable content still lacks. Misses 1 to 10
    // fetch because before is 0 to 9, misses 11 to 19 do not, and miss 20 does.
    const int before = misses_++;
    if (before < kEagerRefetches || misses_ % kEagerRefetches == 0) {
        fetch(*pids, *windows);
    }
}

// Brings the listing back to the control queue, where the filter state lives. self keeps the
// capturer alive until then, and pids and windows are captured by copy because refresh_filter,
// which owns the originals, may have returned.
void BrelinSckCapturer::fetch(const Pids& pids, const WindowIds& windows)
{
    fetching_ = true;
    auto self = shared_from_this();
    sck::get_shareable_content(false, false, [self, pids, windows](auto content, auto error) {
        self->control_queue_->async([self, content = std::move(content), pids, windows, error = std::move(error)] {
            self->apply_content(content, pids, windows, error);
        });
    });
}

// Last step of a round. Each early return clears fetching_, without which later ticks would do
// nothing; the remaining path leaves that to the update's completion.
void BrelinSckCapturer::apply_content(std::shared_ptr<const sck::ShareableContent> content, const Pids& pids,
                                      const WindowIds& windows, const std::optional<sck::Error>& error)
{
    if (!content) {
        sck_log_format("no shareable content: {}", describe(error));
        fetching_ = false;
        return;
    }
    WindowIds found;
    auto filter = filter_for(*content, pids, found);
    // closing_ is tested before stream_ is used, since stop may have reset it. If stop begins
    // after the test, its sync waits for this block.
    if (!filter || closing_.load()) {
        fetching_ = false;
        return;
    }
    complete_ = std::includes(found.begin(), found.end(), windows.begin(), windows.end());
    // Repeated fetches for a window still missing from the content often find the same set, and
    // then the stream needs no update.
    if (found == excluded_) {
        fetching_ = false;
        return;
    }
    auto self = shared_from_this();
    stream_->update_content_filter(std::move(*filter), [self, found, pids](std::optional<sck::Error> update_error) {
        self->control_queue_->async([self, found, pids, update_error] {
            self->fetching_ = false;
            if (update_error) {
                sck_log_format("updateContentFilter: {}", update_error->description);
                return;
            }
            // Moved forward only after a successful update, so excluded_ describes the filter in
            // force.
            self->excluded_ = found;
            sck_log_format("excluded {} windows of pids {}", found.size(), as_array(pids));
        });
    });
}

void BrelinSckCapturer::stream_did_output_sample_buffer(sck::Stream&, const cm::SampleBuffer* buffer,
                                                        sck::OutputType type)
{
    if (type != sck::OutputType::Screen || closing_.load()) {
        return;
    }
    const auto* attachments = cm::sample_attachments(buffer);
    // Status 0 is ScreenCaptureKit's complete frame. Other statuses, and buffers without one, are
    // dropped.
    if (!attachments || attachments->empty() || !attachments->front() || *attachments->front() != 0) {
        return;
    }
    if (cm::IOSurface* surface = cm::pixel_buffer_iosurface(cm::sample_image_buffer(buffer))) {
        on_frame_(context_, surface);
    }
}

// Only records the failure; the stream and the timer stay until stop is called.
void BrelinSckCapturer::stream_did_stop_with_error(sck::Stream&, const sck::Error& error)
{
    sck_log_format("stream stopped: {}", error.description);
    failed_.store(true);
}

// The order matters: closing_ turns away new work, then the timer goes, and the empty block on the
// control queue waits out a refresh or update already running there. Only then is stream_ reset.
// On a second call both pointers are null and only the queue waits remain.
void BrelinSckCapturer::stop()
{
    closing_.store(true);
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    control_queue_->sync([] {});
    if (stream_) {
        auto stopped = std::make_shared<dispatch::Semaphore>();
        stream_->stop_capture([stopped](std::optional<sck::Error> error) {
            if (error) {
                sck_log_format("stopCapture: {}", error->description);
            }
            stopped->signal();
        });
        if (!stopped->wait_for(wait_)) {
            sck_log_format("timed out stopping the stream");
        }
        (void)stream_->remove_stream_output(this, sck::OutputType::Screen);
        stream_.reset();
    }
    // Waits for a callback that is already running; a frame queued later is turned away by
    // closing_. After this the callback's context is no longer used.
    frame_queue_->sync([] {});
}

} // namespace brelin::quartz
