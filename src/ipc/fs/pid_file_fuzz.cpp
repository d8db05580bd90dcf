// The pid-file text on any bytes: no crash, and a pid only for an optional "+" and digits, never 0.

#include "ipc_fs.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto pid = libtarnwick::ipc::fs::parse_ipc_pid(bytes);
    if (pid) {
        if (*pid == 0) {
            std::abort();
        }
        bool digit_seen = false;
        for (char c : bytes.substr(0, 64)) {
            if (c >= '0' && c <= '9') {
                digit_seen = true;
            } else if (c != '+' && static_cast<unsigned char>(c) < 0x80 && c != ' ' && (c < '\t' || c > '\r')) {
                std::abort();
            }
        }
        if (!digit_seen) {
            std::abort();
        }
    }
    return 0;
}
