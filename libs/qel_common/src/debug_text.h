#pragma once

#include <string>
#include <string_view>

namespace qel_common {

// A text in double quotes as log lines show texts in their debug form: `"` and `\` escaped,
// \n \r \t \0 by name, every other control character (and DEL) as \u{hex}, lower case, no
// leading zeros; anything else as it is.
std::string debug_quoted(std::string_view text);

} // namespace qel_common
