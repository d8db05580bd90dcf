/*
 * Gives an error kind a short lower-case phrase; the views point at string literals, so they stay
 * valid for the whole run and need no owner.
 */
#include "result.h"

namespace qel_common {

std::string_view to_string(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::InvalidInput:
        return "invalid input";
    case ErrorKind::InvalidData:
        return "invalid data";
    case ErrorKind::WriteZero:
        return "write zero";
    case ErrorKind::TimedOut:
        return "timed out";
    case ErrorKind::UnexpectedEof:
        return "unexpected end of file";
    case ErrorKind::Other:
        return "other";
    case ErrorKind::ConnectionRefused:
        return "connection refused";
    case ErrorKind::ConnectionReset:
        return "connection reset";
    case ErrorKind::BrokenPipe:
        return "broken pipe";
    case ErrorKind::NotConnected:
        return "not connected";
    case ErrorKind::PermissionDenied:
        return "permission denied";
    case ErrorKind::NotFound:
        return "not found";
    case ErrorKind::AlreadyExists:
        return "already exists";
    case ErrorKind::AddrInUse:
        return "address in use";
    }
    // Reached by a value without a case above, such as a number cast to the enum. Leaving out a
    // default lets compilers that check enum switches warn about a kind with no phrase.
    return "unknown";
}

} // namespace qel_common
