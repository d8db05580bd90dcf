/*
 * Translates Asio error codes into the library's Error and builds the matching time-out error.
 */
#include "asio_error.h"

#include <boost/asio/error.hpp>

namespace qel_common::proxy {

Error from_error_code(const boost::system::error_code& ec)
{
    namespace e = boost::asio::error;
    // A code that matches no branch stays Other; the message text is kept either way, so the cause
    // can still be reported.
    ErrorKind kind = ErrorKind::Other;
    if (ec == e::connection_refused) {
        kind = ErrorKind::ConnectionRefused;
    } else if (ec == e::connection_reset) {
        kind = ErrorKind::ConnectionReset;
    } else if (ec == e::broken_pipe) {
        kind = ErrorKind::BrokenPipe;
    } else if (ec == e::not_connected) {
        kind = ErrorKind::NotConnected;
    } else if (ec == e::timed_out) {
        kind = ErrorKind::TimedOut;
    } else if (ec == e::eof) {
        // Asio reports the peer's orderly close as an eof error, not as a zero-length read.
        kind = ErrorKind::UnexpectedEof;
    } else if (ec == e::invalid_argument) {
        kind = ErrorKind::InvalidInput;
    }
    return make_error(kind, ec.message());
}

Error deadline_elapsed()
{
    return make_error(ErrorKind::TimedOut, "deadline has elapsed");
}

} // namespace qel_common::proxy
