// Arbitrary bytes as the body of one frame, through the frame's UTF-8 check and the envelope walk.
// Both readers see every input: the text path as a frame arrives, and the tree path over the
// whole text held first, as a "c" before its "t" is held. They must accept the same inputs and
// give equal values.

#include "buffered_readers.h"
#include "decode_data_text.h"
#include "ipc_decode.h"

#include "utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace libtarnwick::ipc;
    const auto frame = decode_ipc_frame(std::span(data, size));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!qel_common::utf8::is_valid(text)) {
        if (frame) {
            std::abort();
        }
        return 0;
    }
    JsonScanner scanner(text);
    ContentArena arena;
    BufferedContent tree;
    std::optional<Data> from_tree;
    if (buffer_json_value(scanner, arena, tree) && scanner.finish()) {
        if (auto read = read_buffered_value<Data>(tree)) {
            from_tree = std::move(*read);
        }
    }
    if (frame.has_value() != from_tree.has_value() || (frame && !(*frame == *from_tree))) {
        std::abort();
    }
    return 0;
}
