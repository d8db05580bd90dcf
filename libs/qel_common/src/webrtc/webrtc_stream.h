#pragma once

// The WebRTC stream record behind a message stream of kind WebRtc, its session handlers, the
// sender with its three time-outs and 60000-byte fragments, the reader with its reassembly, and
// the background closes. Every copy of the record shares the same peer connection and channel.

#include "runtime/async_lock.h"
#include "runtime/unbounded_queue.h"
#include "runtime/watch.h"
#include "stream/slots.h"
#include "webrtc/fragments.h"
#include "webrtc/peer_connection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qel_common::webrtc {

inline constexpr std::string_view kLogTarget = "qel_common::webrtc";

struct WebRtcSessionState
{
    enum class Kind
    {
        Connecting,
        Open,
        Closed,
    };
    Kind kind = Kind::Connecting;
    // "failed" or "closed" for Closed.
    std::string reason;
};

using StateCell = runtime::Watch<WebRtcSessionState>;
using CandidateQueue = runtime::UnboundedQueue<std::string>;

// Counts the stream objects that use a peer connection outside the cache; dropping the last one
// closes the connection unless a cache hit handed out a new one meanwhile.
struct WebRtcHandoff
{
    std::atomic<std::uint64_t> handles{0};
    std::atomic<bool> claimed{false};
    std::atomic<bool> abandoned{false};
};

struct ChannelSlot
{
    std::mutex mutex;
    std::shared_ptr<DataChannel> channel;
};

struct DetachedSlot
{
    std::mutex mutex;
    std::shared_ptr<DetachedChannel> channel;
};

// The reader lock is held for a whole read; the buffers outlive any one read.
struct ReadBuffers
{
    runtime::AsyncLock lock;
    Reassembler reassembler;
};

struct LocalCandidates
{
    explicit LocalCandidates(CandidateQueue::Receiver queue)
        : receiver(std::move(queue))
    {}
    runtime::AsyncLock lock;
    CandidateQueue::Receiver receiver;
};

struct WebRtcStream
{
    std::string key;
    std::shared_ptr<PeerConnection> peer_connection;
    std::shared_ptr<ChannelSlot> data_channel;
    StateCell::Receiver state;
    std::shared_ptr<LocalCandidates> local_candidates;
    std::shared_ptr<DetachedSlot> channel_io;
    std::shared_ptr<runtime::AsyncLock> send_gate;
    std::shared_ptr<ReadBuffers> read_buffers;
    std::shared_ptr<WebRtcHandoff> handoff;
    std::shared_ptr<const std::string> endpoint;
    std::uint64_t timeout_ms = 0;
    bool relay_only = false;
};

// What a finished set-up task hands to open_webrtc_stream; a stream left in it when the last
// holder goes (a caller that gave up) is dropped like any stream object.
struct SetupHandoff
{
    std::optional<WebRtcStream> stream;
    SetupHandoff() = default;
    SetupHandoff(const SetupHandoff&) = delete;
    SetupHandoff& operator=(const SetupHandoff&) = delete;
    ~SetupHandoff();
};

// The message stream's channel: owns one counted copy of the record; dropping it is
// webrtc_stream_drop. The key exchange's `secured` flag is the slot's (stream::WebRtcStream).
class DataChannelStream final : public stream::WebRtcChannel
{
public:
    // Takes over one count of `stream.handoff->handles`.
    explicit DataChannelStream(WebRtcStream stream)
        : stream_(std::move(stream))
    {}
    ~DataChannelStream() override;
    DataChannelStream(const DataChannelStream&) = delete;
    DataChannelStream& operator=(const DataChannelStream&) = delete;

    boost::asio::awaitable<Result<void>> send(std::span<const std::uint8_t> bytes, std::uint64_t timeout_ms) override;
    boost::asio::awaitable<tcp::FrameItem> read() override;

    const WebRtcStream& record() const { return stream_; }

private:
    WebRtcStream stream_;
};

// Handlers the set-up registers.
PeerConnection::StateHandler session_state_handler(std::shared_ptr<ChannelSlot> slot, StateCell::Sender state,
                                                   std::weak_ptr<PeerConnection> peer);
PeerConnection::ChannelHandler remote_channel_handler(StateCell::Sender state, std::shared_ptr<ChannelSlot> slot);
PeerConnection::CandidateHandler local_candidate_handler(CandidateQueue::Sender queue);
std::function<void()> bootstrap_open_handler(StateCell::Sender state);

// The candidate's JSON text: {"candidate":"candidate:...","sdpMid":"","sdpMLineIndex":0,
// "usernameFragment":null}.
Result<std::string> local_candidate_json(const IceCandidate& candidate);

boost::asio::awaitable<Result<void>> wait_session_open(const WebRtcStream& stream);
boost::asio::awaitable<Result<std::shared_ptr<DetachedChannel>>> detached_channel(const WebRtcStream& stream);
boost::asio::awaitable<Result<void>> send_fragments(const WebRtcStream& stream, std::span<const std::uint8_t> message,
                                                    bool& partial);
// Gate, then fragments, each phase within `timeout_ms` (0: no limits, no connect wait).
boost::asio::awaitable<Result<void>> webrtc_stream_send(const WebRtcStream& stream,
                                                        std::span<const std::uint8_t> message);
boost::asio::awaitable<tcp::FrameItem> webrtc_stream_read(const WebRtcStream& stream);
// Takes one count; at 0 an unclaimed stream's connection is closed as abandoned.
void webrtc_stream_drop(const WebRtcStream& stream);

void spawn_peer_close(std::shared_ptr<PeerConnection> peer);
void spawn_peer_close_holding_gate(std::shared_ptr<PeerConnection> peer, runtime::AsyncLock::Guard gate);

// The process-wide lock over the peer cache, and the cache: "offer:KEY" and "answer:KEY". The cache
// is touched only while the lock is held.
runtime::AsyncLock& webrtc_session_lock();
std::map<std::string, WebRtcStream>& webrtc_peer_cache();

} // namespace qel_common::webrtc
