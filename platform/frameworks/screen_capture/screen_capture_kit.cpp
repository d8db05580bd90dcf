/*
 * Simulates screen capture around one global World that tests script through the world functions.
 * Stream calls pass through complete, which looks up the scripted behaviour and then queues
 * success, queues an error or holds the completion back. Their effects change a shared State on
 * the system queue, and only then does the caller's handler run. A tick builds one frame for each
 * capturing stream and queues it to its screen outputs. The World mutex guards all of this state
 * and is not recursive, so callbacks run after it is released.
 */
#include "screen_capture_kit.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace platform::frameworks::sck {

// Completions share this with the Stream, so it can outlive it; owner then becomes null. The
// World's mutex guards its changing fields.
struct Stream::State
{
    Stream* owner = nullptr;
    ContentFilter filter;
    StreamConfiguration configuration;
    StreamDelegate* delegate = nullptr;
    struct Output
    {
        StreamOutput* output;
        OutputType type;
        std::shared_ptr<dispatch::SerialQueue> queue;
    };
    std::vector<Output> outputs;
    bool started = false;
    // Never set back to false, so a later start does not resume delivery.
    bool stopped = false;
    std::uint32_t frame_number = 0;
    std::size_t filter_updates = 0;
};

namespace {

struct WindowEntry
{
    std::int32_t pid = 0;
    // Unlisted windows are left out of the shareable content but still appear in the window list.
    bool listed = true;
};

struct World
{
    std::mutex mutex;
    std::vector<Display> displays;
    std::map<std::uint32_t, WindowEntry> windows;
    bool fail_window_list = false;
    std::map<world::Call, std::pair<world::Behaviour, std::string>> behaviours;
    // Successful completions waiting for release_held, in call order.
    std::map<world::Call, std::vector<std::function<void()>>> held;
    // Weak, so that being registered here does not keep a destroyed stream's state alive.
    std::vector<std::weak_ptr<Stream::State>> streams;
    std::size_t content_fetches = 0;
};

World& the_world()
{
    // Never destroyed, so threads that still run at process exit can use it. The system queue
    // below is kept in the same way, which also means its thread is not joined at exit.
    static World* instance = new World;
    return *instance;
}

// The system's own queue, on which completions arrive.
dispatch::SerialQueue& system_queue()
{
    static auto* queue = new dispatch::SerialQueue("sck.system");
    return *queue;
}

constexpr std::int64_t kUserDeclined = -3801;

// Runs `effect` then `handler` as the call's behaviour says.
void complete(world::Call call, std::function<void()> effect, CompletionHandler handler)
{
    std::unique_lock lock{the_world().mutex};
    // Looking up first avoids adding a default entry for a call that was not scripted. The pair is
    // a copy, so the text remains usable after the unlock.
    auto [behaviour, text] = the_world().behaviours.contains(call)
                                 ? the_world().behaviours[call]
                                 : std::pair{world::Behaviour::Succeed, std::string{}};
    // The handler is copied here because the failure case below needs it too. The effect runs
    // first, so the handler already sees the new state.
    auto succeed = [effect = std::move(effect), handler] {
        effect();
        handler(std::nullopt);
    };
    switch (behaviour) {
    case world::Behaviour::Succeed:
        lock.unlock();
        // Success is queued as well, so the handler does not run inside the caller's own call. The
        // effects lock the World's mutex themselves and must start without it held.
        system_queue().async(std::move(succeed));
        return;
    case world::Behaviour::Fail:
        lock.unlock();
        // The effect is dropped: a failed start leaves the stream not started, and a failed update
        // keeps the old filter.
        system_queue().async([handler = std::move(handler), text] { handler(Error{kUserDeclined, text}); });
        return;
    case world::Behaviour::Hold:
        // Holds the success path, so a later change of behaviour does not turn this call into a
        // failure.
        the_world().held[call].push_back(std::move(succeed));
        return;
    }
}

std::shared_ptr<const ShareableContent> content_now()
{
    // Takes the snapshot when the completion runs, not when it was requested, so windows added
    // while a request is held are included.
    std::lock_guard lock{the_world().mutex};
    auto content = std::make_shared<ShareableContent>();
    content->displays = the_world().displays;
    for (const auto& [id, window] : the_world().windows) {
        if (window.listed) {
            content->windows.push_back({id, RunningApplication{window.pid}});
        }
    }
    return content;
}

// The caller must hold the World's mutex. The returned pointers keep each state alive while the
// caller works on it.
std::vector<std::shared_ptr<Stream::State>> live_states()
{
    std::vector<std::shared_ptr<Stream::State>> states;
    for (const auto& weak : the_world().streams) {
        if (auto state = weak.lock()) {
            states.push_back(std::move(state));
        }
    }
    return states;
}

std::vector<std::uint32_t> excluded_ids(const ContentFilter& filter)
{
    std::vector<std::uint32_t> ids;
    for (const auto& window : filter.excluded_windows()) {
        ids.push_back(window.window_id);
    }
    return ids;
}

void put_u32(std::vector<std::uint8_t>& pixels, std::size_t pixel, std::uint32_t value)
{
    // Drops values that do not fit. A surface of two pixels has 8 bytes, so index 1 ends at 8 and
    // is written, while index 2 would end at 12 and is skipped.
    if ((pixel + 1) * 4 <= pixels.size()) {
        std::memcpy(&pixels[pixel * 4], &value, 4);
    }
}

// Stamps each frame so that a receiver can tell which one it got and under which filter. On the
// third tick with windows 7 and 9 excluded, the first four pixels hold 3, 2, 7 and 9.
void deliver(std::optional<std::vector<std::optional<std::int64_t>>> attachments)
{
    std::vector<std::function<void()>> deliveries;
    {
        std::lock_guard lock{the_world().mutex};
        for (auto& state : live_states()) {
            // Skips streams whose start has not completed, that were stopped, or whose Stream
            // object is gone.
            if (!state->started || state->stopped || !state->owner) {
                continue;
            }
            auto surface = std::make_shared<cm::IOSurface>();
            surface->width = state->configuration.width;
            surface->height = state->configuration.height;
            surface->bytes_per_row = surface->width * 4;
            surface->pixels.assign(surface->bytes_per_row * surface->height, 0);
            // The number starts at 1 and advances even if the stream has no screen output.
            put_u32(surface->pixels, 0, ++state->frame_number);
            const auto ids = excluded_ids(state->filter);
            put_u32(surface->pixels, 1, static_cast<std::uint32_t>(ids.size()));
            for (std::size_t i = 0; i < ids.size(); ++i) {
                put_u32(surface->pixels, 2 + i, ids[i]);
            }
            auto buffer = cm::samples::frame(attachments, std::move(surface));
            for (const auto& output : state->outputs) {
                if (output.type == OutputType::Screen) {
                    Stream* stream = state->owner;
                    // The buffer is shared and lives until its last callback has run. The output
                    // and the stream are plain pointers, so both must outlive the blocks queued
                    // for them.
                    deliveries.push_back([queue = output.queue, target = output.output, stream, buffer] {
                        queue->async([target, stream, buffer] {
                            target->stream_did_output_sample_buffer(*stream, buffer.get(), OutputType::Screen);
                        });
                    });
                }
            }
        }
    }
    // Queued only after the World's mutex is released, so no queue mutex is taken under it here.
    for (auto& delivery : deliveries) {
        delivery();
    }
}

} // namespace

ContentFilter::ContentFilter(Display display, std::vector<Window> excluded)
    : display_(display)
    , excluded_(std::move(excluded))
{}

void get_shareable_content(bool, bool, ContentHandler handler)
{
    {
        std::lock_guard lock{the_world().mutex};
        // Counts the request at once, whether it then succeeds, fails or is held.
        ++the_world().content_fetches;
    }
    complete(
        world::Call::Content, [] {},
        [handler = std::move(handler)](std::optional<Error> error) {
            if (error) {
                handler(nullptr, std::move(error));
            } else {
                handler(content_now(), std::nullopt);
            }
        });
}

Stream::Stream(ContentFilter filter, StreamConfiguration configuration, StreamDelegate* delegate)
    : state_(std::make_shared<State>(State{this, std::move(filter), configuration, delegate, {}, false, false, 0, 0}))
{
    std::lock_guard lock{the_world().mutex};
    the_world().streams.push_back(state_);
}

Stream::~Stream()
{
    std::lock_guard lock{the_world().mutex};
    // From here on ticks and stop_with_error pass over this state, even if a held completion keeps
    // it alive.
    state_->owner = nullptr;
}

std::optional<Error> Stream::add_stream_output(StreamOutput* output, OutputType type,
                                               std::shared_ptr<dispatch::SerialQueue> queue)
{
    std::lock_guard lock{the_world().mutex};
    // This call answers directly, so only Fail has an effect; Hold adds the output as Succeed
    // does.
    if (auto it = the_world().behaviours.find(world::Call::AddOutput);
        it != the_world().behaviours.end() && it->second.first == world::Behaviour::Fail) {
        return Error{kUserDeclined, it->second.second};
    }
    state_->outputs.push_back({output, type, std::move(queue)});
    return std::nullopt;
}

std::optional<Error> Stream::remove_stream_output(StreamOutput* output, OutputType type)
{
    std::lock_guard lock{the_world().mutex};
    auto& outputs = state_->outputs;
    // Output and type must both match, and one registration goes per call: an output added twice
    // needs two removals.
    auto it = std::find_if(outputs.begin(), outputs.end(),
                           [&](const State::Output& o) { return o.output == output && o.type == type; });
    if (it == outputs.end()) {
        return Error{kUserDeclined, "no such output"};
    }
    outputs.erase(it);
    return std::nullopt;
}

void Stream::start_capture(CompletionHandler handler)
{
    complete(
        world::Call::Start,
        [state = state_] {
            std::lock_guard lock{the_world().mutex};
            state->started = true;
        },
        std::move(handler));
}

void Stream::stop_capture(CompletionHandler handler)
{
    complete(
        world::Call::Stop,
        [state = state_] {
            std::lock_guard lock{the_world().mutex};
            state->stopped = true;
        },
        std::move(handler));
}

void Stream::update_content_filter(ContentFilter filter, CompletionHandler handler)
{
    complete(
        world::Call::Update,
        [state = state_, filter = std::move(filter)] {
            std::lock_guard lock{the_world().mutex};
            // The filter changes when the completion runs, so ticks before that still carry the
            // old excluded windows.
            state->filter = filter;
            ++state->filter_updates;
        },
        std::move(handler));
}

std::optional<std::vector<WindowInfo>> window_list_copy_window_info()
{
    std::lock_guard lock{the_world().mutex};
    // A failure gives no value, which differs from the empty list of a world without windows.
    if (the_world().fail_window_list) {
        return std::nullopt;
    }
    std::vector<WindowInfo> list;
    for (const auto& [id, window] : the_world().windows) {
        list.push_back({window.pid, id});
    }
    return list;
}

namespace world {

void reset()
{
    std::lock_guard lock{the_world().mutex};
    auto& w = the_world();
    w.displays.clear();
    w.windows.clear();
    w.fail_window_list = false;
    w.behaviours.clear();
    // Held completions are discarded without calling their handlers. They must go before the sweep
    // below, since they can be the last owners of a stream's state. Streams still alive stay
    // registered.
    w.held.clear();
    w.content_fetches = 0;
    std::erase_if(w.streams, [](const std::weak_ptr<Stream::State>& s) { return s.expired(); });
}

void add_display(Display display)
{
    std::lock_guard lock{the_world().mutex};
    the_world().displays.push_back(display);
}

void add_window(std::uint32_t id, std::int32_t pid, bool listed)
{
    std::lock_guard lock{the_world().mutex};
    // Adding an existing id replaces its process and listing.
    the_world().windows[id] = {pid, listed};
}

void set_listed(std::uint32_t id, bool listed)
{
    std::lock_guard lock{the_world().mutex};
    the_world().windows[id].listed = listed;
}

void remove_window(std::uint32_t id)
{
    std::lock_guard lock{the_world().mutex};
    the_world().windows.erase(id);
}

void fail_window_list(bool fail)
{
    std::lock_guard lock{the_world().mutex};
    the_world().fail_window_list = fail;
}

void set_behaviour(Call call, Behaviour behaviour, std::string error)
{
    std::lock_guard lock{the_world().mutex};
    the_world().behaviours[call] = {behaviour, std::move(error)};
}

void release_held(Call call)
{
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock{the_world().mutex};
        // Emptying the list under the mutex releases each completion once. The scripted behaviour
        // is unchanged, so later calls are held again.
        held.swap(the_world().held[call]);
    }
    for (auto& completion : held) {
        system_queue().async(std::move(completion));
    }
}

void tick(cm::FrameStatus status)
{
    deliver(std::vector<std::optional<std::int64_t>>{static_cast<std::int64_t>(status)});
}

void tick_without_attachments()
{
    deliver(std::nullopt);
}

void stop_with_error(Error error)
{
    std::vector<std::pair<Stream*, StreamDelegate*>> targets;
    {
        std::lock_guard lock{the_world().mutex};
        for (auto& state : live_states()) {
            if (state->started && !state->stopped && state->owner && state->delegate) {
                targets.emplace_back(state->owner, state->delegate);
            }
        }
    }
    // Delegates run on the calling thread with the mutex released, so they can call back into the
    // stream. The stopped flag is not set by this.
    for (auto [stream, delegate] : targets) {
        delegate->stream_did_stop_with_error(*stream, error);
    }
}

std::vector<StreamRecord> streams()
{
    std::lock_guard lock{the_world().mutex};
    std::vector<StreamRecord> records;
    for (auto& state : live_states()) {
        records.push_back({state->filter.display().display_id, state->configuration, excluded_ids(state->filter),
                           state->filter_updates, state->started, state->stopped, state->outputs.size()});
    }
    return records;
}

std::size_t content_fetches()
{
    std::lock_guard lock{the_world().mutex};
    return the_world().content_fetches;
}

std::size_t live_streams()
{
    std::lock_guard lock{the_world().mutex};
    // Counts states rather than Stream objects, so one that a held or queued completion still owns
    // is included after its Stream is gone.
    return live_states().size();
}

} // namespace world

} // namespace platform::frameworks::sck
