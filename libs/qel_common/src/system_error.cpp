/*
 * Turns errno values and std::error_code objects into Error values that pair an ErrorKind with the
 * system's message text. Conversions of errno numbers all end in errno_error, so kind and text
 * come from the same number.
 */
#include "system_error.h"

#include <cerrno>
#include <cstring>

namespace qel_common {

ErrorKind error_kind_of_errno(int errno_value)
{
    switch (errno_value) {
    case EACCES:
    case EPERM:
        return ErrorKind::PermissionDenied;
    case ENOENT:
        return ErrorKind::NotFound;
    case EEXIST:
        return ErrorKind::AlreadyExists;
    case EADDRINUSE:
        return ErrorKind::AddrInUse;
    case ECONNREFUSED:
        return ErrorKind::ConnectionRefused;
    case ECONNRESET:
        return ErrorKind::ConnectionReset;
    case EPIPE:
        return ErrorKind::BrokenPipe;
    case ENOTCONN:
        return ErrorKind::NotConnected;
    case ETIMEDOUT:
        return ErrorKind::TimedOut;
    case EINVAL:
    case ENAMETOOLONG:
        return ErrorKind::InvalidInput;
    default:
        return ErrorKind::Other;
    }
}

Error errno_error(int errno_value)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in `buffer`.
    const char* text = strerror_r(errno_value, buffer, sizeof buffer);
    return Error{error_kind_of_errno(errno_value), text};
}

Error last_errno_error()
{
    // Call this straight after the failure: another library call in between may overwrite errno.
    return errno_error(errno);
}

Error error_from_code(const std::error_code& code)
{
    // Values in these two categories are errno numbers, so ECONNREFUSED gives ConnectionRefused. A
    // number from another category could coincide with an unrelated errno, so only its message is
    // kept.
    if (code.category() == std::system_category() || code.category() == std::generic_category()) {
        return errno_error(code.value());
    }
    return Error{ErrorKind::Other, code.message()};
}

} // namespace qel_common
