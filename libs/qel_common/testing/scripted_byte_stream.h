#pragma once

// A ByteStream that plays a script: reads deliver the chunks, ends, errors and stalls queued by
// the test; writes accept, take nothing, fail or stall as told and record what they took. An
// empty read script stalls (a silent peer); an empty write script accepts everything.

#include "bytes_codec/bytes.h"
#include "tcp/byte_stream.h"

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qel_common::testing {

class ScriptedByteStream final : public tcp::ByteStream
{
public:
    struct Read
    {
        enum class Kind
        {
            Data,
            End,
            Fail,
            Stall,
        };
        Kind kind = Kind::Data;
        std::vector<std::uint8_t> data;
        Error error;
    };
    struct Write
    {
        enum class Kind
        {
            Accept,
            Zero,
            Fail,
            Stall,
        };
        Kind kind = Kind::Accept;
        // Most bytes one write takes.
        std::size_t limit = SIZE_MAX;
        Error error;
    };
    struct Script
    {
        std::deque<Read> reads;
        std::deque<Write> writes;
        std::vector<std::uint8_t> written;
        std::size_t read_calls = 0;
        std::size_t write_calls = 0;
        bool shut_down = false;
        std::optional<tcp::SocketAddress> local;

        void data(std::span<const std::uint8_t> bytes)
        {
            reads.push_back({Read::Kind::Data, {bytes.begin(), bytes.end()}, {}});
        }
        void end() { reads.push_back({Read::Kind::End, {}, {}}); }
        void fail(Error error) { reads.push_back({Read::Kind::Fail, {}, std::move(error)}); }
        void stall() { reads.push_back({Read::Kind::Stall, {}, {}}); }
        void accept(std::size_t limit = SIZE_MAX) { writes.push_back({Write::Kind::Accept, limit, {}}); }
        void take_nothing() { writes.push_back({Write::Kind::Zero, 0, {}}); }
        void fail_write(Error error) { writes.push_back({Write::Kind::Fail, 0, std::move(error)}); }
        void stall_write() { writes.push_back({Write::Kind::Stall, 0, {}}); }
    };

    explicit ScriptedByteStream(std::shared_ptr<Script> script)
        : script_(std::move(script))
    {}
    static std::pair<std::unique_ptr<ScriptedByteStream>, std::shared_ptr<Script>> make();

    boost::asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> into) override;
    boost::asio::awaitable<Result<std::size_t>> write_some(std::span<const std::uint8_t> from) override;
    boost::asio::awaitable<Result<void>> shutdown() override;
    std::optional<tcp::SocketAddress> local_address() const override { return script_->local; }

private:
    std::shared_ptr<Script> script_;
};

} // namespace qel_common::testing
