#pragma once

// The refusal of a received text: what was wrong and where. The texts serve diagnostics only;
// the kind is what callers and tests look at.

#include "result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace libtarnwick::ipc {

enum class ReaderErrorKind : std::uint8_t
{
    InvalidUtf8,
    Eof,                // the text ends where more is needed
    Syntax,             // any other malformed JSON
    NumberOutOfRange,   // a number beyond the double range
    TrailingCharacters, // anything after the message, or an array longer than its tuple
    RecursionLimit,
    InvalidType,
    InvalidValue,
    InvalidLength,
    MissingField,
    DuplicateField,
    UnknownVariant,
    WrongMemberType, // a settings-record member that does not read as its type
};

struct ReaderError
{
    ReaderErrorKind kind = ReaderErrorKind::Syntax;
    // The condition's text, then " at line L column C".
    std::string text;
    std::size_t line = 0;
    std::size_t column = 0;

    bool operator==(const ReaderError&) const = default;
};

inline qel_common::Error to_error(const ReaderError& error)
{
    return qel_common::make_error(qel_common::ErrorKind::InvalidData, error.text);
}

} // namespace libtarnwick::ipc
