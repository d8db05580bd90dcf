#pragma once

// An in-memory WebRTC stack: peer connections that pair up when each holds the other's
// description (set through the same calls as the real stack), channels that cross and open,
// candidates from a script, states on demand, and channel faults (write failures after n
// fragments, slow writes, read errors, raw far-end messages). Handlers run on the WebRTC runtime.

#include "runtime/async_lock.h"
#include "webrtc/peer_connection.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

namespace qel_common::testing {

struct FakeChannelOptions
{
    bool ordered = true;
    std::optional<std::uint16_t> max_packet_lifetime;
    std::optional<std::uint16_t> max_retransmits;
};

class FakeDataChannel final : public webrtc::DataChannel, public std::enable_shared_from_this<FakeDataChannel>
{
public:
    FakeDataChannel(std::string label, FakeChannelOptions options)
        : label_(std::move(label))
        , options_(options)
    {}

    std::string label() const override { return label_; }
    bool ordered() const override { return options_.ordered; }
    std::optional<std::uint16_t> max_packet_lifetime() const override { return options_.max_packet_lifetime; }
    std::optional<std::uint16_t> max_retransmits() const override { return options_.max_retransmits; }
    void on_open(std::function<void()> handler) override;
    boost::asio::awaitable<Result<void>> close() override;
    Result<std::shared_ptr<webrtc::DetachedChannel>> detach() override;

    // What the far end sends: a raw message, a read error, or the end.
    void deliver(std::vector<std::uint8_t> message);
    void deliver_error(Error error);
    void deliver_end();
    void open();
    void link(const std::shared_ptr<FakeDataChannel>& far) { far_ = far; }

    // Faults of our own writes: the n+1th write fails; every write waits `write_delay`.
    void fail_writes_after(int writes);
    void set_write_delay(std::chrono::milliseconds delay);

    bool is_open() const;
    int closes() const;
    // Every message written on this end, in order (kept unless `keep` is false).
    std::vector<std::vector<std::uint8_t>> written() const;
    void keep_written(bool keep);
    std::size_t writes() const;

    boost::asio::awaitable<Result<void>> write(std::span<const std::uint8_t> message);
    boost::asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> into);

private:
    using Item = std::variant<std::vector<std::uint8_t>, Error, std::monostate>;
    void push(Item item);

    std::string label_;
    FakeChannelOptions options_;
    mutable std::mutex mutex_;
    bool open_ = false;
    bool closed_ = false;
    int closes_ = 0;
    std::vector<std::function<void()>> open_handlers_;
    std::deque<Item> incoming_;
    std::shared_ptr<runtime::Signal> waiter_;
    std::weak_ptr<FakeDataChannel> far_;
    int fail_after_ = -1;
    std::size_t writes_ = 0;
    std::chrono::milliseconds write_delay_{0};
    bool keep_written_ = true;
    std::vector<std::vector<std::uint8_t>> written_;
};

class FakePeerConnection final : public webrtc::PeerConnection, public std::enable_shared_from_this<FakePeerConnection>
{
public:
    explicit FakePeerConnection(webrtc::PeerConfig config);
    ~FakePeerConnection() override;

    Result<std::shared_ptr<webrtc::DataChannel>> create_data_channel(const std::string& label) override;
    // After the connection is up a new channel crosses to the far end at once.
    std::shared_ptr<FakeDataChannel> create_channel(const std::string& label, FakeChannelOptions options = {});
    void on_local_candidate(CandidateHandler handler) override;
    void on_data_channel(ChannelHandler handler) override;
    void on_state_change(StateHandler handler) override;
    boost::asio::awaitable<Result<webrtc::SessionDescription>> create_offer() override;
    boost::asio::awaitable<Result<webrtc::SessionDescription>> create_answer() override;
    boost::asio::awaitable<Result<void>> set_local_description(webrtc::SessionDescription description) override;
    boost::asio::awaitable<Result<void>> set_remote_description(webrtc::SessionDescription description) override;
    boost::asio::awaitable<Result<void>> add_ice_candidate(webrtc::IceCandidate candidate) override;
    boost::asio::awaitable<Result<void>> close() override;

    // Posts a state change to the state handler, as the stack would.
    void emit_state(webrtc::PeerState state);
    // Posts one candidate (none: gathering ended) to the current candidate handler.
    void emit_candidate(std::optional<webrtc::IceCandidate> candidate);

    const webrtc::PeerConfig& config() const { return config_; }
    int closes() const;
    std::vector<webrtc::IceCandidate> remote_candidates() const;
    std::vector<std::shared_ptr<FakeDataChannel>> channels() const;
    // The candidates posted when a local description is set; gathering then ends.
    void script_candidates(std::vector<webrtc::IceCandidate> candidates);
    // Setting a remote description takes this long.
    void set_negotiation_delay(std::chrono::milliseconds delay);
    // False: gathering never reports its end.
    void set_gathering_ends(bool ends);
    // An attribute line of this many bytes more in every description.
    void set_sdp_padding(std::size_t bytes);

private:
    void try_connect();
    std::shared_ptr<FakeDataChannel> cross(const std::shared_ptr<FakeDataChannel>& local);

    webrtc::PeerConfig config_;
    std::string id_;
    mutable std::mutex mutex_;
    CandidateHandler candidate_handler_;
    ChannelHandler channel_handler_;
    StateHandler state_handler_;
    std::optional<webrtc::SessionDescription> local_;
    std::weak_ptr<FakePeerConnection> remote_;
    bool connected_ = false;
    int closes_ = 0;
    std::vector<std::shared_ptr<FakeDataChannel>> channels_;
    std::vector<webrtc::IceCandidate> remote_candidates_;
    std::vector<webrtc::IceCandidate> script_;
    std::chrono::milliseconds negotiation_delay_{0};
    std::size_t sdp_padding_ = 0;
    bool gathering_ends_ = true;
};

// Installs itself as the stack of every set-up while it lives and keeps what it made.
class FakeWebRtcStack
{
public:
    FakeWebRtcStack();
    ~FakeWebRtcStack();
    FakeWebRtcStack(const FakeWebRtcStack&) = delete;
    FakeWebRtcStack& operator=(const FakeWebRtcStack&) = delete;

    // A connection made outside any set-up: the far peer of a test.
    std::shared_ptr<FakePeerConnection> make(bool relay_only = false);
    std::vector<std::shared_ptr<FakePeerConnection>> made() const;
    // The next creations fail with this error.
    void fail_creation(std::optional<Error> error);
    // Applied to every connection made from now on.
    void set_negotiation_delay(std::chrono::milliseconds delay);
    void set_gathering_ends(bool ends);
    void set_sdp_padding(std::size_t bytes);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace qel_common::testing
