#pragma once

// Our interface to a WebRTC stack: a peer connection carrying data channels only. The GStreamer
// implementation (gst_peer_connection) and the in-memory fake of the tests both post every
// handler call to the WebRTC I/O runtime.

#include "result.h"
#include "webrtc/endpoint.h"
#include "webrtc/ice_servers.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel_common::webrtc {

enum class PeerState
{
    New,
    Connecting,
    Connected,
    Disconnected,
    Failed,
    Closed,
};

// "new", "connecting", "connected", "disconnected", "failed", "closed".
std::string_view to_string(PeerState state);

// A connection's own DTLS identity: its PEM (certificate, then key) and its SDP fingerprint
// ("sha-256 AB:CD:...").
struct Certificate
{
    std::string pem;
    std::string fingerprint;
};

struct PeerConfig
{
    std::vector<IceServer> ice_servers;
    bool relay_only = false;
    Certificate certificate;
};

struct IceCandidate
{
    // The SDP attribute value as the stack writes it, with or without "candidate:" in front.
    std::string candidate;
    std::string sdp_mid;
    std::uint32_t sdp_mline_index = 0;
};

// A channel read and written as a raw message stream instead of through callbacks.
class DetachedChannel
{
public:
    static constexpr std::size_t kMaxMessage = 65536;
    virtual ~DetachedChannel() = default;
    // One binary message; waits while the channel's buffered amount is above its bound.
    virtual boost::asio::awaitable<Result<void>> write(std::span<const std::uint8_t> message) = 0;
    // The next message into `into` (kMaxMessage bytes at least): its length, 0 for the end (the
    // channel closed, or an empty message). A wait cut by cancellation takes no message.
    virtual boost::asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> into) = 0;
};

class DataChannel
{
public:
    virtual ~DataChannel() = default;
    virtual std::string label() const = 0;
    virtual bool ordered() const = 0;
    virtual std::optional<std::uint16_t> max_packet_lifetime() const = 0;
    virtual std::optional<std::uint16_t> max_retransmits() const = 0;
    bool reliable() const { return ordered() && !max_packet_lifetime() && !max_retransmits(); }
    // Called once the channel is open; at once (posted) when it already is.
    virtual void on_open(std::function<void()> handler) = 0;
    virtual boost::asio::awaitable<Result<void>> close() = 0;
    // Fails while the channel is not open.
    virtual Result<std::shared_ptr<DetachedChannel>> detach() = 0;
};

// A channel that never opens: the answerer's slot until the remote's channel arrives.
std::shared_ptr<DataChannel> placeholder_channel();

class PeerConnection
{
public:
    // No candidate: gathering ended.
    using CandidateHandler = std::function<void(std::optional<IceCandidate>)>;
    using ChannelHandler = std::function<void(std::shared_ptr<DataChannel>)>;
    using StateHandler = std::function<void(PeerState)>;

    virtual ~PeerConnection() = default;
    // Ordered and fully reliable, negotiated in band.
    virtual Result<std::shared_ptr<DataChannel>> create_data_channel(const std::string& label) = 0;
    // Replaces the handler before; the old one is dropped.
    virtual void on_local_candidate(CandidateHandler handler) = 0;
    virtual void on_data_channel(ChannelHandler handler) = 0;
    virtual void on_state_change(StateHandler handler) = 0;
    virtual boost::asio::awaitable<Result<SessionDescription>> create_offer() = 0;
    virtual boost::asio::awaitable<Result<SessionDescription>> create_answer() = 0;
    virtual boost::asio::awaitable<Result<void>> set_local_description(SessionDescription description) = 0;
    virtual boost::asio::awaitable<Result<void>> set_remote_description(SessionDescription description) = 0;
    virtual boost::asio::awaitable<Result<void>> add_ice_candidate(IceCandidate candidate) = 0;
    // Ends the connection and reports "closed" to the state handler before it returns.
    virtual boost::asio::awaitable<Result<void>> close() = 0;
};

using PeerConnectionFactory = std::function<Result<std::shared_ptr<PeerConnection>>(PeerConfig)>;

// The stack's process-wide SCTP congestion-control switch, read when an association is made.
void set_sctp_congestion_control(bool on);
bool sctp_congestion_control();

} // namespace qel_common::webrtc
