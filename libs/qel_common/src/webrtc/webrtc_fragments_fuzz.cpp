// Data-channel messages from a remote peer through webrtc_stream_read: no crash, every message
// read is the one a plain reassembly of the same fragments gives, and after an error nothing is
// left half reassembled.

#include "runtime/block_on.h"
#include "webrtc/webrtc_stream.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

namespace {

using namespace qel_common;
using namespace qel_common::webrtc;
namespace asio = boost::asio;

// The channel plays the input's messages, then ends.
class Script final : public DataChannel, public DetachedChannel, public std::enable_shared_from_this<Script>
{
public:
    // read takes these from the front, so they arrive in input order; the fuzz entry fills the
    // queue before the first read.
    std::deque<std::vector<std::uint8_t>> messages;

    std::string label() const override { return "bootstrap"; }
    bool ordered() const override { return true; }
    std::optional<std::uint16_t> max_packet_lifetime() const override { return std::nullopt; }
    std::optional<std::uint16_t> max_retransmits() const override { return std::nullopt; }
    void on_open(std::function<void()>) override {}
    asio::awaitable<Result<void>> close() override { co_return Result<void>{}; }
    // The script is its own detached channel. shared_from_this needs an owning shared_ptr, so a
    // Script has to be made with make_shared.
    Result<std::shared_ptr<DetachedChannel>> detach() override
    {
        return std::shared_ptr<DetachedChannel>(shared_from_this());
    }
    asio::awaitable<Result<void>> write(std::span<const std::uint8_t>) override { co_return Result<void>{}; }
    asio::awaitable<Result<std::size_t>> read(std::span<std::uint8_t> into) override
    {
        // An exhausted script reads as 0 bytes, just as an empty message does, and
        // webrtc_stream_read takes both as the end of the channel.
        if (messages.empty()) {
            co_return std::size_t{0};
        }
        auto message = std::move(messages.front());
        messages.pop_front();
        // Input lengths go up to 65537, so this branch can be reached and drives the read-error
        // path of webrtc_stream_read.
        if (message.size() > into.size()) {
            co_return make_error(ErrorKind::InvalidData, "message larger than 65536 bytes");
        }
        std::copy(message.begin(), message.end(), into.begin());
        co_return message.size();
    }
};

// Stands in the stream so that the closes started by webrtc_stream_read have a peer to call; close
// succeeds at once.
class Unused final : public PeerConnection
{
public:
    Result<std::shared_ptr<DataChannel>> create_data_channel(const std::string&) override
    {
        return make_error(ErrorKind::Other, "unused");
    }
    void on_local_candidate(CandidateHandler) override {}
    void on_data_channel(ChannelHandler) override {}
    void on_state_change(StateHandler) override {}
    asio::awaitable<Result<SessionDescription>> create_offer() override
    {
        co_return make_error(ErrorKind::Other, "unused");
    }
    asio::awaitable<Result<SessionDescription>> create_answer() override
    {
        co_return make_error(ErrorKind::Other, "unused");
    }
    asio::awaitable<Result<void>> set_local_description(SessionDescription) override { co_return Result<void>{}; }
    asio::awaitable<Result<void>> set_remote_description(SessionDescription) override { co_return Result<void>{}; }
    asio::awaitable<Result<void>> add_ice_candidate(IceCandidate) override { co_return Result<void>{}; }
    asio::awaitable<Result<void>> close() override { co_return Result<void>{}; }
};

// Compares messages in order and returns false on a differing byte or on one message too many.
// Both parameters are by value, so the coroutine frame owns them for the whole run.
asio::awaitable<bool> read_all(WebRtcStream stream, std::vector<std::vector<std::uint8_t>> expected)
{
    std::size_t next = 0;
    while (true) {
        auto item = co_await webrtc_stream_read(stream);
        if (!item) {
            // After an error the reassembler must hold no bytes, or the start of a broken message
            // could be joined to a later one.
            co_return stream.read_buffers->reassembler.pending() == 0;
        }
        if (!*item) {
            co_return true;
        }
        const auto span = (*item)->span();
        if (next >= expected.size() ||
            !std::equal(span.begin(), span.end(), expected[next].begin(), expected[next].end())) {
            co_return false;
        }
        ++next;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input: messages, each a 3-byte big-endian length (at most 65537) and its bytes.
    auto script = std::make_shared<Script>();
    std::vector<std::vector<std::uint8_t>> expected;
    std::vector<std::uint8_t> pending;
    bool broken = false;
    std::size_t at = 0;
    while (at + 3 <= size) {
        // The modulo keeps lengths in 0 to 65537: bytes 01 00 01 give 65537, one over the limit,
        // and 01 00 02 give 65538, which wraps to 0, an empty message.
        std::size_t length = (std::size_t{data[at]} << 16 | std::size_t{data[at + 1]} << 8 | data[at + 2]) % 65538;
        at += 3;
        // A length running past the input is cut to what is left, so the last message may be
        // shorter than announced.
        length = std::min(length, size - at);
        std::vector<std::uint8_t> message(data + at, data + at + length);
        at += length;
        // What a plain reassembly makes of the messages up to the first fault or end.
        if (!broken) {
            if (message.empty() || message.size() > 65536 || message[0] > 1 ||
                (message[0] == 1 && message.size() == 1)) {
                // From here nothing more is expected, but later messages are still queued for the
                // reader to meet. A lone header 0 is no fault: it completes a message, possibly an
                // empty one.
                broken = true;
            } else {
                pending.insert(pending.end(), message.begin() + 1, message.end());
                // Header 1 means more follows and 0 ends the message: {1, a} then {0, b} gives the
                // single message ab.
                if (message[0] == 0) {
                    expected.push_back(std::move(pending));
                    // A moved-from vector has unspecified contents, so it is cleared before the
                    // next message collects here.
                    pending.clear();
                }
            }
        }
        // Moved last, since the checks above still read the message.
        script->messages.push_back(std::move(message));
    }
    // The session starts Open, so wait_session_open returns at once and the run goes straight to
    // the fragments.
    auto [sender, receiver] = StateCell::make(WebRtcSessionState{WebRtcSessionState::Kind::Open, {}});
    auto [candidate_sender, candidate_receiver] = CandidateQueue::make();
    WebRtcStream stream{
        .key = "fuzz",
        .peer_connection = std::make_shared<Unused>(),
        .data_channel = std::make_shared<ChannelSlot>(),
        .state = receiver,
        .local_candidates = std::make_shared<LocalCandidates>(candidate_receiver),
        .channel_io = std::make_shared<DetachedSlot>(),
        .send_gate = std::make_shared<runtime::AsyncLock>(),
        .read_buffers = std::make_shared<ReadBuffers>(),
        .handoff = std::make_shared<WebRtcHandoff>(),
        .endpoint = std::make_shared<const std::string>(),
        .timeout_ms = 0,
        .relay_only = false,
    };
    // detached_channel calls detach on what this slot holds, so it has to be filled before the
    // first read.
    stream.data_channel->channel = script;
    if (!runtime::block_on(read_all(stream, std::move(expected)))) {
        // The abort is what makes the fuzzer record a wrong result as a crash.
        std::abort();
    }
    return 0;
}
