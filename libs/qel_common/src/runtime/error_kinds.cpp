/*
 * Turns Boost error codes into Error values, passing system and generic codes to errno_error by
 * number.
 */
#include "runtime/error_kinds.h"

#include "system_error.h"

#include <boost/asio/error.hpp>

namespace qel_common::runtime {

Error from_error_code(const boost::system::error_code& code)
{
    // End of file has a category of asio's own, so without this test it would become Other.
    if (code == boost::asio::error::eof) {
        return make_error(ErrorKind::UnexpectedEof, code.message());
    }
    if (code.category() == boost::system::system_category() || code.category() == boost::system::generic_category()) {
        return errno_error(code.value());
    }
    return make_error(ErrorKind::Other, code.message());
}

} // namespace qel_common::runtime
