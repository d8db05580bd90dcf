/*
 * Turns the machine-id file into a dashed upper-case UUID. The reader fetches a bounded piece of
 * the file and leaves all checks of its form to from_machine_id, which works on plain text and so
 * needs no file.
 */
#include "platform_uuid.h"

#include "system_paths.h"

#include <cctype>
#include <fstream>

namespace platform::frameworks {

qel_common::Result<std::string> PlatformUuid::read()
{
    using qel_common::ErrorKind;
    const auto path = qel_common::system_paths::get(qel_common::system_paths::Entry::MachineId);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return qel_common::make_error(ErrorKind::NotConnected,
                                      "platform UUID unavailable: cannot read " + path.string());
    }
    // A machine-id is 32 hex digits and a newline; read a little more to tell a longer file apart.
    std::string text(64, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read is the normal case; gcount gives the bytes that arrived, 33 for a usual file.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return from_machine_id(text);
}

qel_common::Result<std::string> PlatformUuid::from_machine_id(std::string_view text)
{
    using qel_common::ErrorKind;
    // Only one newline is dropped, so a second one leaves 33 characters and is refused.
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    if (text.size() != 32) {
        return qel_common::make_error(ErrorKind::InvalidData, "platform UUID unavailable: malformed machine id");
    }
    std::string uuid;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // isxdigit is undefined for negative values, which a plain char above 127 may have.
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c)) {
            return qel_common::make_error(ErrorKind::InvalidData, "platform UUID unavailable: malformed machine id");
        }
        // Positions count input digits, so these dashes land at 8, 13, 18 and 23 in the output.
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            uuid += '-';
        }
        uuid += static_cast<char>(std::toupper(c));
    }
    return uuid;
}

} // namespace platform::frameworks
