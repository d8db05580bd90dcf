/*
 * Carries whole messages over a WebRTC data channel: a send waits for the session to open, takes
 * the send gate and writes fragments with a one-byte header, while a read feeds fragments to a
 * shared reassembler until a message is complete. Peer callbacks move a state cell to Open or
 * Closed, which both directions wait on first. Copies of a stream share their slots, gate and read
 * buffers, and a handle count tells when the last user has gone. Closing runs as counted
 * background tasks, and the peer cache is changed under the session lock.
 */
#include "webrtc/webrtc_stream.h"

#include "log.h"
#include "process_state.h"
#include "runtime/block_on.h"
#include "runtime/timeout.h"
#include "webrtc/io_runtime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>

namespace qel_common::webrtc {

namespace asio = boost::asio;

namespace {

bool cancelled(asio::cancellation_state state)
{
    return state.cancelled() != asio::cancellation_type::none;
}

// The background tasks still running on the runtime: the process-state reset waits for them, since
// they touch the cache and their session's objects.
struct BackgroundTasks
{
    // Guards running; idle is signalled under it when the count reaches 0.
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
};

BackgroundTasks& background_tasks()
{
    // Allocated once and not destroyed, so a task ending during process exit still finds the mutex
    // and the count.
    static auto* const tasks = new BackgroundTasks();
    return *tasks;
}

// Counts one task from its spawn until its frame is gone, however it ended.
class BackgroundTicket
{
public:
    BackgroundTicket()
    {
        std::lock_guard lock(background_tasks().mutex);
        ++background_tasks().running;
    }
    ~BackgroundTicket()
    {
        auto& tasks = background_tasks();
        std::lock_guard lock(tasks.mutex);
        if (--tasks.running == 0) {
            tasks.idle.notify_all();
        }
    }
    // A copy would lower the count a second time for a single increment.
    BackgroundTicket(const BackgroundTicket&) = delete;
    BackgroundTicket& operator=(const BackgroundTicket&) = delete;
};

// The coroutine frame holds the ticket: the count drops when the task ends.
asio::awaitable<void> counted(asio::awaitable<void> task, [[maybe_unused]] std::unique_ptr<BackgroundTicket> ticket)
{
    // The ticket is a parameter, so destroying the frame before or during this await lowers the
    // count as well.
    co_await std::move(task);
}

// Runs `task` on the WebRTC runtime, or drops it unstarted when there is none. Tasks are named
// coroutines with their state in parameters: g++ 12 mishandles closures handed to co_spawn.
void spawn_on_runtime(asio::awaitable<void> task)
{
    // With no runtime the awaitable dies on return, which releases whatever its parameters hold,
    // such as a send gate.
    if (auto* io = webrtc_io_runtime()) {
        // Counted before the spawn: a task that spawns the next step keeps the count above 0.
        asio::co_spawn(*io, counted(std::move(task), std::make_unique<BackgroundTicket>()), asio::detached);
    }
}

// The frame owns a reference that keeps the peer alive until the close is over. A failure is just
// logged, because a detached task has no caller to report to.
asio::awaitable<void> close_peer(std::shared_ptr<PeerConnection> peer)
{
    auto closed = co_await peer->close();
    if (!closed) {
        log::debug(kLogTarget, "WebRTC close failed: " + closed.error().text);
    }
}

asio::awaitable<void> close_rejected_channel(std::shared_ptr<DataChannel> channel)
{
    auto closed = co_await channel->close();
    if (!closed) {
        log::debug(kLogTarget, "failed to close rejected data channel: " + closed.error().text);
    }
}

// Every remote channel we do not keep is closed once it opens: a peer could pile them up.
void close_once_open(std::shared_ptr<DataChannel> channel)
{
    // The handler holds the channel, which nothing else may: the stack drops it once it fired.
    channel->on_open([channel] { spawn_on_runtime(close_rejected_channel(channel)); });
}

// Matches on the peer connection rather than the key: a session cached under two keys loses both,
// while a newer session that took over one of those keys stays.
asio::awaitable<void> remove_session_keys(std::shared_ptr<PeerConnection> peer)
{
    auto guard = co_await webrtc_session_lock().lock();
    auto& cache = webrtc_peer_cache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second.peer_connection == peer) {
            log::debug(kLogTarget, "WebRTC session removed key: " + it->first);
            // erase returns the following entry, so the iterator is not advanced again here.
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

asio::awaitable<void> webrtc_close_abandoned_task(WebRtcStream stream)
{
    {
        auto guard = co_await webrtc_session_lock().lock();
        // A cache hit may have handed out a new copy since the count reached 0.
        if (stream.handoff->handles.load() != 0) {
            co_return;
        }
        // The count check, this flag and the erase share one hold of the session lock, so other
        // holders of that lock see all of them done or none.
        stream.handoff->abandoned = true;
        auto& cache = webrtc_peer_cache();
        std::erase_if(cache, [&](const auto& entry) { return entry.second.peer_connection == stream.peer_connection; });
    }
    // The lock is released before the close, so a slow close does not keep others from the cache.
    // The stream parameter keeps the peer alive although its entries are gone.
    auto closed = co_await stream.peer_connection->close();
    if (!closed) {
        log::debug(kLogTarget, "WebRTC close of an abandoned peer failed: " + closed.error().text);
    }
}

// After a failed or closed state: the channel closes, the candidate handler goes quiet, and the
// session's cache entries leave.
asio::awaitable<void> finish_session_close(std::shared_ptr<DataChannel> channel, std::weak_ptr<PeerConnection> peer)
{
    // The slot may still be empty when a session fails before it has a channel.
    if (channel) {
        (void)co_await channel->close();
    }
    log::debug(kLogTarget, "WebRTC session stream closed");
    auto live = peer.lock();
    // Cache entries share ownership of their peer, so once it is gone there is no entry left to
    // remove.
    if (!live) {
        co_return;
    }
    live->on_local_candidate([](std::optional<IceCandidate>) {});
    co_await remove_session_keys(live);
}

asio::awaitable<void> close_peer_then_release(std::shared_ptr<PeerConnection> peer,
                                              std::shared_ptr<runtime::AsyncLock::Guard> gate)
{
    co_await close_peer(peer);
    // The gate opens after the close has finished, successful or not, so no waiting sender writes
    // to a connection being torn down.
    gate->release();
}

Error other_error(std::string text)
{
    return make_error(ErrorKind::Other, std::move(text));
}

} // namespace

// Held around each use of the peer cache in the code below. It is awaited rather than blocked on,
// so a waiting task does not tie up a runtime thread.
runtime::AsyncLock& webrtc_session_lock()
{
    static auto* const lock = new runtime::AsyncLock();
    return *lock;
}

// Use it with webrtc_session_lock held. Entries are stream copies, so several keys can lead to the
// same peer connection.
std::map<std::string, WebRtcStream>& webrtc_peer_cache()
{
    static auto* const cache = new std::map<std::string, WebRtcStream>();
    return *cache;
}

namespace {

// How long the process-state reset waits for the background tasks before it goes on without them.
constexpr auto kResetWaitForBackgroundTasks = std::chrono::seconds{30};

bool wait_for_background_tasks(std::chrono::milliseconds limit)
{
    auto& tasks = background_tasks();
    std::unique_lock lock(tasks.mutex);
    // Returns the predicate's last value: true once no task is running, false if the limit passes
    // first. It blocks the thread, so calling it on the runtime could stall the tasks it waits
    // for.
    return tasks.idle.wait_for(lock, limit, [&] { return tasks.running == 0; });
}

// A coroutine because the session lock must be awaited; the reset drives it with block_on.
asio::awaitable<void> clear_peer_cache()
{
    auto guard = co_await webrtc_session_lock().lock();
    webrtc_peer_cache().clear();
}

// A close still running would erase from the cache, and log, after the reset, in the next test's
// state. The reset runs on a thread outside the runtime, whose tasks it waits for.
const bool cache_reset = process_state::register_reset([] {
    // The wait comes before the clear and takes no session lock, since running tasks may need that
    // lock to finish.
    if (!wait_for_background_tasks(kResetWaitForBackgroundTasks)) {
        log::warn(kLogTarget, "WebRTC background tasks still running at the process-state reset");
    }
    // Under the session lock like every other use: a set-up may still be running.
    runtime::block_on(clear_peer_cache());
    set_sctp_congestion_control(false);
});

} // namespace

// Acts on Failed and Closed and just logs other states. The peer is held weakly, so the handler
// does not keep its own connection alive.
PeerConnection::StateHandler session_state_handler(std::shared_ptr<ChannelSlot> slot, StateCell::Sender state,
                                                   std::weak_ptr<PeerConnection> peer)
{
    auto sender = std::make_shared<StateCell::Sender>(std::move(state));
    return [slot = std::move(slot), sender, peer = std::move(peer)](PeerState new_state) {
        log::debug(kLogTarget, "WebRTC session peer connection state: " + std::string(to_string(new_state)));
        if (new_state != PeerState::Failed && new_state != PeerState::Closed) {
            return;
        }
        const std::string reason(to_string(new_state));
        // Sent before the clean-up is spawned, so waiters in wait_session_open fail at once
        // instead of after the channel has closed.
        sender->send(WebRtcSessionState{WebRtcSessionState::Kind::Closed, reason});
        log::debug(kLogTarget, "WebRTC session closing due to " + reason);
        std::shared_ptr<DataChannel> channel;
        {
            // The pointer is copied under the mutex because remote_channel_handler may be filling
            // the slot; the lock is gone before the task is spawned.
            std::lock_guard lock(slot->mutex);
            channel = slot->channel;
        }
        spawn_on_runtime(finish_session_close(channel, peer));
    };
}

// Keeps the first reliable channel and turns the others away. Fragments carry no sequence number,
// so a lost or reordered one could not be noticed; an unreliable channel is refused before it can
// use up the single place.
PeerConnection::ChannelHandler remote_channel_handler(StateCell::Sender state, std::shared_ptr<ChannelSlot> slot)
{
    auto sender = std::make_shared<StateCell::Sender>(std::move(state));
    // Shared, because copies of the handler must agree on whether a channel was accepted.
    auto accepted = std::make_shared<std::atomic<bool>>(false);
    return [sender, slot = std::move(slot), accepted](std::shared_ptr<DataChannel> channel) {
        const auto label = channel->label();
        if (!channel->reliable()) {
            log::warn(kLogTarget, "Rejecting WebRTC data channel " + label + ": not ordered and fully reliable");
            close_once_open(channel);
            return;
        }
        // exchange returns the old value: the first caller sees false and goes on, later ones see
        // true, even if two channels arrive together.
        if (accepted->exchange(true)) {
            log::warn(kLogTarget, "Ignoring extra WebRTC data channel " + label);
            close_once_open(channel);
            return;
        }
        log::debug(kLogTarget, "Remote data channel " + label + " ready");
        {
            // The slot is filled before the open handler is set, because Open lets senders and
            // readers into detached_channel, which uses the slot's channel without a null check.
            std::lock_guard lock(slot->mutex);
            slot->channel = channel;
        }
        channel->on_open([sender] { sender->send(WebRtcSessionState{WebRtcSessionState::Kind::Open, {}}); });
    };
}

std::function<void()> bootstrap_open_handler(StateCell::Sender state)
{
    auto sender = std::make_shared<StateCell::Sender>(std::move(state));
    return [sender] {
        log::debug(kLogTarget, "Local data channel bootstrap open.");
        sender->send(WebRtcSessionState{WebRtcSessionState::Kind::Open, {}});
    };
}

// Ordered JSON keeps the fields as inserted: the candidate text x gives candidate as candidate:x,
// then sdpMid, sdpMLineIndex and usernameFragment. Text that already has the prefix is left as it
// is.
Result<std::string> local_candidate_json(const IceCandidate& candidate)
{
    std::string text = candidate.candidate;
    if (!text.starts_with("candidate:")) {
        text.insert(0, "candidate:");
    }
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["candidate"] = std::move(text);
    json["sdpMid"] = "";
    json["sdpMLineIndex"] = 0;
    json["usernameFragment"] = nullptr;
    try {
        // Strict handling throws on invalid UTF-8, which is turned into an error here so that it
        // does not escape through the peer's callback.
        return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return other_error(e.what());
    }
}

// Queues candidates as JSON until an empty one arrives. The sender sits in a shared, locked holder
// so that copies of the handler see the same end.
PeerConnection::CandidateHandler local_candidate_handler(CandidateQueue::Sender queue)
{
    struct Held
    {
        std::mutex mutex;
        std::optional<CandidateQueue::Sender> sender;
    };
    auto held = std::make_shared<Held>();
    held->sender.emplace(std::move(queue));
    return [held](std::optional<IceCandidate> candidate) {
        std::lock_guard lock(held->mutex);
        if (!held->sender) {
            return;
        }
        if (!candidate) {
            // An empty candidate marks the end: the sender is destroyed, and candidates that come
            // later are ignored.
            held->sender.reset();
            return;
        }
        auto json = local_candidate_json(*candidate);
        if (!json) {
            log::warn(kLogTarget, "failed to serialize local ICE candidate: " + json.error().text);
            // One candidate that cannot be serialized is skipped; the sender stays for the next
            // ones.
            return;
        }
        held->sender->send(std::move(*json));
    };
}

// Returns at once if the session is already Open or Closed, otherwise looks again after each
// change.
asio::awaitable<Result<void>> wait_session_open(const WebRtcStream& stream)
{
    auto [value, version] = stream.state.snapshot();
    while (true) {
        if (value.kind == WebRtcSessionState::Kind::Open) {
            co_return Result<void>{};
        }
        if (value.kind == WebRtcSessionState::Kind::Closed) {
            co_return other_error("WebRTC connection closed: " + value.reason);
        }
        // Passing the version of the value just examined keeps a change made since that snapshot
        // from being missed.
        auto next = co_await stream.state.changed(version);
        if (!next) {
            co_return other_error("WebRTC session state is gone");
        }
        std::tie(value, version) = std::move(*next);
    }
}

// Detaches on first use and shares the result between sends and reads. Call it after
// wait_session_open has succeeded, when the slot holds a channel.
asio::awaitable<Result<std::shared_ptr<DetachedChannel>>> detached_channel(const WebRtcStream& stream)
{
    {
        std::lock_guard lock(stream.channel_io->mutex);
        if (stream.channel_io->channel) {
            co_return stream.channel_io->channel;
        }
    }
    std::shared_ptr<DataChannel> channel;
    {
        std::lock_guard lock(stream.data_channel->mutex);
        channel = stream.data_channel->channel;
    }
    auto detached = channel->detach();
    if (!detached) {
        co_return std::move(detached).error();
    }
    std::lock_guard lock(stream.channel_io->mutex);
    // No lock is held during detach, so another caller may have stored a channel meanwhile. The
    // stored one wins, and both callers return it.
    if (!stream.channel_io->channel) {
        stream.channel_io->channel = std::move(*detached);
    }
    co_return stream.channel_io->channel;
}

// Writes the message as consecutive fragments; the caller must hold the send gate, or fragments of
// two messages would mix. partial becomes true when a write fails after an earlier one succeeded.
asio::awaitable<Result<void>> send_fragments(const WebRtcStream& stream, std::span<const std::uint8_t> message,
                                             bool& partial)
{
    // Checked first, so a message of a refused size leaves the channel untouched.
    if (auto size = check_message_size(message.size()); !size) {
        co_return size;
    }
    if (auto open = co_await wait_session_open(stream); !open) {
        co_return open;
    }
    auto channel = co_await detached_channel(stream);
    if (!channel) {
        co_return std::move(channel).error();
    }
    std::vector<std::uint8_t> fragment;
    fragment.reserve(1 + std::min(kFragmentPayload, message.size()));
    bool started = false;
    std::size_t offset = 0;
    // The body runs at least once, so an empty message still goes out as a fragment with a header
    // and no payload.
    do {
        const auto cut = fragment_at(message.size(), offset);
        fragment.assign(1, cut.header);
        fragment.insert(fragment.end(), message.data() + offset, message.data() + offset + cut.payload);
        auto written = co_await (*channel)->write(fragment);
        if (!written) {
            // If the first write fails, started is still false and the connection stays usable; if
            // the third fails, two fragments are already out.
            partial = started;
            co_return written;
        }
        started = true;
        offset += cut.payload;
    } while (offset < message.size());
    co_return Result<void>{};
}

// The timeout applies to each of three stages, opening, gate and writing, so 1000 ms can add up to
// about 3000 ms. With 0 there is no deadline. The span must stay valid until the send completes.
asio::awaitable<Result<void>> webrtc_stream_send(const WebRtcStream& stream, std::span<const std::uint8_t> message)
{
    const auto t = stream.timeout_ms;
    if (t > 0) {
        auto open = co_await runtime::race_deadline(runtime::deadline_after(t), wait_session_open(stream));
        // The outer optional is empty when the deadline won; the inner result tells whether the
        // session opened or closed.
        if (!open) {
            co_return make_error(ErrorKind::TimedOut, "WebRTC connect timeout");
        }
        if (!*open) {
            co_return std::move(*open).error();
        }
    }
    // Held until return or handed to a closing task. send_fragments checks the state again,
    // because the session may close while this waits.
    runtime::AsyncLock::Guard gate;
    if (t > 0) {
        auto got = co_await runtime::race_deadline(runtime::deadline_after(t), stream.send_gate->lock());
        if (!got || !got->owns()) {
            co_return make_error(ErrorKind::TimedOut, "WebRTC send gate timeout");
        }
        gate = std::move(*got);
    } else {
        gate = co_await stream.send_gate->lock();
    }
    bool partial = false;
    std::optional<Result<void>> sent;
    if (t > 0) {
        sent = co_await runtime::race_deadline(runtime::deadline_after(t), send_fragments(stream, message, partial));
    } else {
        sent = co_await send_fragments(stream, message, partial);
    }
    if (!sent) {
        // The deadline may have cut the message between fragments, and partial is not set in that
        // case, so a timeout closes the peer regardless.
        spawn_peer_close_holding_gate(stream.peer_connection, std::move(gate));
        co_return make_error(ErrorKind::TimedOut, "WebRTC send timeout");
    }
    if (!*sent && partial) {
        // The far end holds half a message: only a new connection can carry whole ones again.
        spawn_peer_close_holding_gate(stream.peer_connection, std::move(gate));
    }
    co_return std::move(*sent);
}

// Gives a message, an error, or nullopt at the end of the channel or when the read was given up.
// The stream is taken by reference and must outlive the coroutine.
asio::awaitable<tcp::FrameItem> webrtc_stream_read(const WebRtcStream& stream)
{
    if (auto open = co_await wait_session_open(stream); !open) {
        spawn_peer_close(stream.peer_connection);
        co_return std::move(open).error();
    }
    auto channel = co_await detached_channel(stream);
    if (!channel) {
        spawn_peer_close(stream.peer_connection);
        co_return other_error(channel.error().text);
    }
    // One reader at a time: copies of a stream share the reassembler, and two loops would take
    // fragments from each other's messages.
    auto guard = co_await stream.read_buffers->lock.lock();
    if (!guard.owns()) {
        co_return tcp::FrameItem{std::nullopt};
    }
    auto& reassembler = stream.read_buffers->reassembler;
    while (true) {
        // The channel writes straight into the reassembler's own space, so take needs just the
        // byte count.
        const auto space = reassembler.receive_space();
        auto received = co_await (*channel)->read(space);
        // A read given up by its caller keeps what was reassembled for the next one.
        if (cancelled(co_await asio::this_coro::cancellation_state)) {
            // Tested before the result, since a cancelled read may come back as a failure, which
            // would reset the reassembler and close the peer.
            co_return tcp::FrameItem{std::nullopt};
        }
        if (!received) {
            reassembler.reset();
            spawn_peer_close(stream.peer_connection);
            co_return other_error("data channel read error: " + received.error().text);
        }
        // send_fragments puts a header byte in each fragment, so 0 bytes is not a fragment, not
        // even of an empty message.
        if (*received == 0) {
            log::debug(kLogTarget, "WebRTC data channel ended (reset or empty message)");
            reassembler.reset();
            spawn_peer_close(stream.peer_connection);
            co_return tcp::FrameItem{std::nullopt};
        }
        auto message = reassembler.take(*received);
        if (!message) {
            spawn_peer_close(stream.peer_connection);
            co_return std::move(message).error();
        }
        // Still empty while more fragments are due, in which case the loop reads on.
        if (*message) {
            co_return tcp::FrameItem{std::move(**message)};
        }
    }
}

// fetch_sub returns the old count: at 2 this leaves 1 and does nothing more, at 1 the last handle
// is gone. Call it once per handle.
void webrtc_stream_drop(const WebRtcStream& stream)
{
    // Claimed or not: a finished request must not keep its connection (and the remote's) open.
    if (stream.handoff->handles.fetch_sub(1) != 1) {
        return;
    }
    // Destructors call this and cannot await the session lock, so the final check and the close
    // are left to a task.
    spawn_on_runtime(webrtc_close_abandoned_task(stream));
}

// Returns without waiting for the close, so a failed read can report its error straight away.
void spawn_peer_close(std::shared_ptr<PeerConnection> peer)
{
    spawn_on_runtime(close_peer(std::move(peer)));
}

void spawn_peer_close_holding_gate(std::shared_ptr<PeerConnection> peer, runtime::AsyncLock::Guard gate)
{
    spawn_on_runtime(
        close_peer_then_release(std::move(peer), std::make_shared<runtime::AsyncLock::Guard>(std::move(gate))));
    // Without a runtime the lambda is dropped at once and so is the permit.
}

SetupHandoff::~SetupHandoff()
{
    // A stream still here was not taken over, so its handle is given up. Whoever takes it must
    // leave this empty, or the count would fall twice.
    if (stream) {
        webrtc_stream_drop(*stream);
    }
}

// Gives up the one handle this object stands for; other holders keep the connection open.
DataChannelStream::~DataChannelStream()
{
    webrtc_stream_drop(stream_);
}

asio::awaitable<Result<void>> DataChannelStream::send(std::span<const std::uint8_t> bytes, std::uint64_t timeout_ms)
{
    // webrtc_stream_send copies the timeout when it starts, so a later call with another value
    // does not change a send already waiting.
    stream_.timeout_ms = timeout_ms;
    co_return co_await webrtc_stream_send(stream_, bytes);
}

asio::awaitable<tcp::FrameItem> DataChannelStream::read()
{
    // The coroutine refers to stream_, so this object must outlive a pending read.
    co_return co_await webrtc_stream_read(stream_);
}

} // namespace qel_common::webrtc
