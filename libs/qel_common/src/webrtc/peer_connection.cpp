/*
 * Gives the printable names of the peer states, the inert channel that fills an answerer's slot
 * until the remote's channel arrives, and the process-wide SCTP congestion-control flag that a
 * set-up writes before it makes its connection.
 */
#include "webrtc/peer_connection.h"

#include <atomic>

namespace qel_common::webrtc {

namespace {

// Atomic because set-ups on different runtime threads may write it while another thread reads it.
std::atomic<bool> congestion_control{false};

class Placeholder final : public DataChannel
{
public:
    std::string label() const override { return {}; }
    bool ordered() const override { return true; }
    std::optional<std::uint16_t> max_packet_lifetime() const override { return std::nullopt; }
    std::optional<std::uint16_t> max_retransmits() const override { return std::nullopt; }
    void on_open(std::function<void()>) override {}
    boost::asio::awaitable<Result<void>> close() override { co_return Result<void>{}; }
    // Fails instead of returning an empty pointer, so a caller that detaches too early gets an
    // ordinary error.
    Result<std::shared_ptr<DetachedChannel>> detach() override
    {
        return make_error(ErrorKind::NotConnected, "data channel is not open");
    }
};

} // namespace

std::string_view to_string(PeerState state)
{
    switch (state) {
    case PeerState::New:
        return "new";
    case PeerState::Connecting:
        return "connecting";
    case PeerState::Connected:
        return "connected";
    case PeerState::Disconnected:
        return "disconnected";
    case PeerState::Failed:
        return "failed";
    case PeerState::Closed:
        return "closed";
    }
    // Reached only by a value that is none of the enumerators.
    return "closed";
}

std::shared_ptr<DataChannel> placeholder_channel()
{
    return std::make_shared<Placeholder>();
}

void set_sctp_congestion_control(bool on)
{
    congestion_control = on;
}

bool sctp_congestion_control()
{
    return congestion_control;
}

} // namespace qel_common::webrtc
