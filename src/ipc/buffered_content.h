#pragma once

// A JSON value held whole while its type is not yet known (a "c" that came before its "t"):
// one node per value, in a per-frame arena. Only what JSON can produce is held; a container that
// would open the 128th level is validated and kept as a `TooDeep` leaf, which fails only when
// read. Texts without escapes stay views into the frame's text; the rest live in the arena.

#include "json_scanner.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace libtarnwick::ipc {

struct BufferedContent
{
    enum class Kind : std::uint8_t
    {
        Bool,
        UInt64,
        Int64,
        Float64,
        OwnedText,    // unescaped into the arena
        BorrowedText, // a view into the frame's text
        Unit,
        Sequence,
        Map, // entries in text order, repeated keys kept: key and value nodes side by side
        TooDeep,
    };

    Kind kind = Kind::Unit;
    bool boolean = false;
    // Elements of a Sequence, entries of a Map, bytes of a text.
    std::uint32_t count = 0;
    union
    {
        std::uint64_t u = 0;
        std::int64_t i;
        double f;
        const char* text;
        const BufferedContent* children;
    };

    std::string_view text_view() const { return {text, count}; }
};

// The largest "_service" frame (1 MiB) holds at most 524,288 values: 8 MiB of nodes.
static_assert(sizeof(BufferedContent) <= 32);

// Bump storage for the nodes and texts of one frame; everything goes at once with the arena.
class ContentArena
{
public:
    ContentArena() = default;
    ContentArena(const ContentArena&) = delete;
    ContentArena& operator=(const ContentArena&) = delete;

    BufferedContent* nodes(std::size_t count);
    char* chars(std::size_t count);
    // What the arena took from the heap so far, for the measure of a tree's cost.
    std::size_t bytes_reserved() const { return reserved_; }

private:
    void* allocate(std::size_t bytes, std::size_t align);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t block_size_ = 4096;
    std::size_t reserved_ = 0;
};

// Reads one JSON value at the scanner's place into `out`, spending the scanner's nesting budget
// as the text reader would from this depth on. False with the scanner's error on a syntax error.
bool buffer_json_value(JsonScanner& scanner, ContentArena& arena, BufferedContent& out);

} // namespace libtarnwick::ipc
