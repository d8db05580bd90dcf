// procargs2_first_argument on any bytes: no read past the block (ASan sees the copy's end), and
// an answer only when the block holds it NUL-terminated.

#include "procargs2.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string block(reinterpret_cast<const char*>(data), size);
    const auto argument = brelin::quartz::procargs2_first_argument(block);
    if (argument &&
        (argument->find('\0') != std::string::npos || block.find(*argument + '\0', 4) == std::string::npos)) {
        std::abort();
    }
    return 0;
}
