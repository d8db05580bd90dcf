/*
 * Turns text into a `Data` in a local value, which is handed out only on full success.
 */
#include "decode_data_text.h"

#include "json_scanner.h"
#include "read_engine.h"

#include "utf8.h"

namespace libtarnwick::ipc {

qel_common::Result<Data, ReaderError> decode_data_text(std::string_view text)
{
    if (!qel_common::utf8::is_valid(text)) {
        return ReaderError{ReaderErrorKind::InvalidUtf8, "invalid UTF-8", 0, 0};
    }
    JsonScanner scanner(text);
    Data data;
    // `finish()` runs only after a successful read, so a read error reaches the caller.
    if (!engine::read_enum(scanner, data) || !scanner.finish()) {
        return scanner.error();
    }
    return data;
}

} // namespace libtarnwick::ipc
