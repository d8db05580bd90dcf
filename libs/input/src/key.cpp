/*
 * Builds a key's log text from the name table, adding a quoted UTF-8 character or a decimal code
 * where the variant carries one.
 */
#include "key.h"

#include "utf8.h"

namespace input {
std::string to_text(const Key& key)
{
    std::string out{key_name(key.name())};
    if (key.name() == KeyName::Layout) {
        out += "('";
        qel_common::utf8::append(out, key.character());
        out += "')";
    } else if (key.name() == KeyName::Raw) {
        out += '(';
        out += std::to_string(key.code());
        out += ')';
    }
    return out;
}

} // namespace input
