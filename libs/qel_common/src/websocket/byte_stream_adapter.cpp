#include "websocket/byte_stream_adapter.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <string>

namespace qel_common::websocket {

namespace asio = boost::asio;

namespace {

class TransportCategory final : public boost::system::error_category
{
public:
    const char* name() const noexcept override { return "qel_common::websocket::transport"; }
    std::string message(int) const override { return "transport failure"; }
};

} // namespace

const boost::system::error_category& transport_category()
{
    static const TransportCategory category;
    return category;
}

ByteStreamAdapter::ByteStreamAdapter(executor_type executor, std::unique_ptr<tcp::ByteStream> stream)
    : executor_(std::move(executor))
    , stream_(std::move(stream))
{}

void ByteStreamAdapter::cancel_read()
{
    read_cancel_.emit(asio::cancellation_type::all);
}

void ByteStreamAdapter::cancel_write()
{
    write_cancel_.emit(asio::cancellation_type::all);
}

ByteStreamAdapter::Outcome ByteStreamAdapter::failed(Error error)
{
    transport_error_ = std::move(error);
    return {boost::system::error_code(1, transport_category()), 0};
}

asio::awaitable<ByteStreamAdapter::Outcome> ByteStreamAdapter::outcome_of(asio::awaitable<Result<std::size_t>> op)
{
    try {
        auto n = co_await std::move(op);
        if (!n) {
            co_return failed(std::move(n).error());
        }
        if (*n == 0) {
            co_return Outcome{asio::error::eof, 0};
        }
        co_return Outcome{{}, *n};
    } catch (const boost::system::system_error&) {
        co_return Outcome{asio::error::operation_aborted, 0};
    }
}

asio::awaitable<ByteStreamAdapter::Outcome> ByteStreamAdapter::read_into(asio::mutable_buffer buffer)
{
    if (buffer.size() == 0) {
        co_return Outcome{{}, 0};
    }
    co_return co_await outcome_of(stream_->read_some({static_cast<std::uint8_t*>(buffer.data()), buffer.size()}));
}

asio::awaitable<ByteStreamAdapter::Outcome> ByteStreamAdapter::write_from(asio::const_buffer buffer)
{
    if (buffer.size() == 0) {
        co_return Outcome{{}, 0};
    }
    co_return co_await outcome_of(
        stream_->write_some({static_cast<const std::uint8_t*>(buffer.data()), buffer.size()}));
}

void beast_close_socket(ByteStreamAdapter& stream)
{
    stream.cancel_read();
    stream.cancel_write();
}

void teardown(boost::beast::role_type, ByteStreamAdapter&, boost::system::error_code& ec)
{
    // Every connection here is asynchronous; Beast's synchronous close is never used.
    ec = asio::error::operation_not_supported;
}

} // namespace qel_common::websocket
