#pragma once

// Fakes for the WebSocket and WebRtc slots of a message stream: a connection that plays queued
// messages and records what was sent (sends may stall), and a data channel that does the same.

#include "runtime/deadline.h"
#include "stream/slots.h"

#include <boost/asio/ip/address.hpp>

#include <deque>
#include <memory>
#include <vector>

namespace qel_common::testing {

namespace asio = boost::asio;

// A WebSocket connection; an empty queue stalls a read until it is cancelled.
class FakeWebSocket final : public stream::WebSocketTransport
{
public:
    struct State
    {
        std::deque<stream::WebSocketMessage> incoming;
        std::vector<std::vector<std::uint8_t>> sent;
        bool stall_sends = false;
        std::optional<runtime::Deadline> last_deadline;
    };
    explicit FakeWebSocket(std::shared_ptr<State> state)
        : state_(std::move(state))
    {}
    asio::awaitable<Result<void>> send_binary(std::span<const std::uint8_t> bytes,
                                              std::optional<runtime::Deadline> deadline) override
    {
        state_->last_deadline = deadline;
        if (state_->stall_sends) {
            co_await runtime::sleep_until(runtime::Deadline::max());
        }
        state_->sent.emplace_back(bytes.begin(), bytes.end());
        co_return Result<void>{};
    }
    asio::awaitable<stream::WebSocketMessage> read_message() override
    {
        if (state_->incoming.empty()) {
            co_await runtime::sleep_until(runtime::Deadline::max());
        }
        auto message = std::move(state_->incoming.front());
        state_->incoming.pop_front();
        co_return message;
    }
    std::optional<tcp::SocketAddress> local_address() const override
    {
        return tcp::SocketAddress(asio::ip::make_address("127.0.0.1"), 4242);
    }

private:
    std::shared_ptr<State> state_;
};

// A data channel; an empty queue reads as the end.
class FakeWebRtc final : public stream::WebRtcChannel
{
public:
    struct State
    {
        std::deque<std::vector<std::uint8_t>> incoming;
        std::vector<std::pair<std::vector<std::uint8_t>, std::uint64_t>> sent;
    };
    explicit FakeWebRtc(std::shared_ptr<State> state)
        : state_(std::move(state))
    {}
    asio::awaitable<Result<void>> send(std::span<const std::uint8_t> bytes, std::uint64_t timeout_ms) override
    {
        state_->sent.emplace_back(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), timeout_ms);
        co_return Result<void>{};
    }
    asio::awaitable<tcp::FrameItem> read() override
    {
        if (state_->incoming.empty()) {
            co_return tcp::FrameItem{std::nullopt};
        }
        auto message = bytes_codec::SharedBytes::copy_of(state_->incoming.front());
        state_->incoming.pop_front();
        co_return tcp::FrameItem{std::move(message)};
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace qel_common::testing
