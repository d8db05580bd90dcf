#pragma once

// Reading what the updater's tools print: surrounding white space removed, UTF-8 checked with
// the position of the first bad byte, or bad bytes replaced.

#include "result.h"

#include <string>
#include <string_view>

namespace libtarnwick::updater {

// Without leading and trailing white space (space, tab, newline, carriage return, vertical
// tab, form feed).
std::string_view trim_whitespace(std::string_view text);

// The text itself when it is valid UTF-8; otherwise an error whose text tells where it stops
// being so: "invalid utf-8 sequence of 1 bytes from index 3" or "incomplete utf-8 byte
// sequence from index 3".
qel_common::Result<std::string> decode_utf8(std::string_view bytes);

// Invalid UTF-8 replaced, surrounding white space removed: error output as shown in messages.
std::string lossy_trimmed(std::string_view bytes);

} // namespace libtarnwick::updater
