#include "input_sources.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// The input-source list decodes any text without crashing; what it accepts is pairs of texts
// that are the list's own elements, and an error leaves no sources.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto list = ui::decodeInputSources(text);
    if (list.error && !list.sources.empty()) {
        std::abort();
    }
    if (list.sources.size() > size) {
        std::abort();
    }
    return 0;
}
