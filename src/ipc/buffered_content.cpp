/*
 * Turns the JSON value at the scanner's position into a tree of plain nodes whose memory belongs
 * to an arena. Builder recurses through nested containers and leaves one node on its stack for
 * each finished value; closing a container replaces its children there with a single parent. The
 * arena hands out memory from growing blocks and frees nothing singly. Nodes hold bare pointers
 * into the arena and the scanned text, so both must outlive the tree.
 */
#include "buffered_content.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace libtarnwick::ipc {
namespace {

using Kind = BufferedContent::Kind;

constexpr std::size_t kMaxBlock = std::size_t{1} << 20;

// One pass over the value: finished children wait on one shared stack and move into the arena
// when their container closes, so every container costs one exact allocation.
class Builder
{
public:
    Builder(JsonScanner& scanner, ContentArena& arena)
        : s_(scanner)
        , arena_(arena)
    {
        // Room for a message of the usual size without growing.
        stack_.reserve(64);
    }

    // On success exactly one node has been added to the stack. On failure partial nodes may
    // remain, and they go away with the Builder.
    bool value()
    {
        BufferedContent node;
        switch (s_.peek()) {
        case Token::End:
            return s_.fail(ReaderErrorKind::Eof, "EOF while parsing a value");
        case Token::Invalid:
            return s_.fail(ReaderErrorKind::Syntax, "expected value");
        // Null needs no assignment, since a new node already has kind Unit.
        case Token::Null:
            if (!s_.null()) {
                return false;
            }
            break;
        case Token::True:
        case Token::False:
            node.kind = Kind::Bool;
            if (!s_.boolean(node.boolean)) {
                return false;
            }
            break;
        case Token::Number: {
            Number n;
            if (!s_.number(n)) {
                return false;
            }
            switch (n.kind) {
            case Number::Kind::UInt64:
                node.kind = Kind::UInt64;
                node.u = n.u;
                break;
            case Number::Kind::Int64:
                node.kind = Kind::Int64;
                node.i = n.i;
                break;
            case Number::Kind::Float64:
                node.kind = Kind::Float64;
                node.f = n.f;
                break;
            }
            break;
        }
        case Token::String:
            if (!text(node)) {
                return false;
            }
            break;
        case Token::Array:
        case Token::Object:
            // Returns directly because container() pushes its own node; falling through would push
            // a second, empty one.
            return container();
        }
        stack_.push_back(node);
        return true;
    }

private:
    bool text(BufferedContent& node)
    {
        std::string_view text;
        if (!s_.string(text)) {
            return false;
        }
        // The node's count has 32 bits, so a longer text would be stored with a truncated length.
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
            return s_.fail(ReaderErrorKind::InvalidLength, "string too long");
        }
        node.count = static_cast<std::uint32_t>(text.size());
        // Text that lies in the input is only pointed to. Anything else sits in the scanner's
        // scratch space, which a later string read overwrites, so it is copied now.
        if (s_.in_text(text)) {
            node.kind = Kind::BorrowedText;
            node.text = text.data();
        } else {
            node.kind = Kind::OwnedText;
            char* copy = arena_.chars(text.size());
            std::memcpy(copy, text.data(), text.size());
            node.text = copy;
        }
        return true;
    }

    bool container()
    {
        const bool map = s_.peek() == Token::Object;
        if (s_.at_nesting_limit()) {
            // Validated without a budget; only a reader that needs it fails.
            if (!s_.skip()) {
                return false;
            }
            BufferedContent leaf;
            // The leaf takes the container's place on the stack, so the parent's count stays right
            // and its siblings are still read.
            leaf.kind = Kind::TooDeep;
            stack_.push_back(leaf);
            return true;
        }
        if (!(map ? s_.begin_object() : s_.begin_array())) {
            return false;
        }
        // Everything above this index belongs to this container; nodes below it are unfinished
        // values of the enclosing ones.
        const std::size_t base = stack_.size();
        for (bool first = true;; first = false) {
            bool more = false;
            if (map) {
                std::string_view key;
                if (!s_.next_key(first, more, key)) {
                    return false;
                }
                if (!more) {
                    break;
                }
                BufferedContent key_node;
                if (!key_text(key, key_node) || !s_.colon()) {
                    return false;
                }
                // The key goes in just before its value, which gives the side-by-side layout a Map
                // promises.
                stack_.push_back(key_node);
            } else {
                if (!s_.next_element(first, more)) {
                    return false;
                }
                if (!more) {
                    break;
                }
            }
            if (!value()) {
                return false;
            }
        }
        // For {"a":1,"b":2} four nodes are held and the count is 2; for [1,[2,3]] the inner array
        // has already shrunk to one node, so the outer one holds 2.
        const std::size_t held = stack_.size() - base;
        BufferedContent node;
        node.kind = map ? Kind::Map : Kind::Sequence;
        node.count = static_cast<std::uint32_t>(map ? held / 2 : held);
        if (held > 0) {
            BufferedContent* children = arena_.nodes(held);
            // The arena's memory is raw, so the nodes are constructed in place. Copying them is
            // shallow, and grandchildren stay where they are in the arena.
            std::uninitialized_copy(stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end(), children);
            node.children = children;
        } else {
            node.children = nullptr;
        }
        // The children must leave the stack before the parent goes on, or the enclosing container
        // would count them as its own.
        stack_.resize(base);
        stack_.push_back(node);
        return true;
    }

    // A key read by `next_key`: a view into the text, or scratch space that the next string
    // read reuses, so that one is copied at once.
    bool key_text(std::string_view key, BufferedContent& node)
    {
        node.count = static_cast<std::uint32_t>(key.size());
        if (s_.in_text(key)) {
            node.kind = Kind::BorrowedText;
            node.text = key.data();
            return true;
        }
        node.kind = Kind::OwnedText;
        char* copy = arena_.chars(key.size());
        std::memcpy(copy, key.data(), key.size());
        node.text = copy;
        return true;
    }

    JsonScanner& s_;
    ContentArena& arena_;
    std::vector<BufferedContent> stack_;

public:
    // Valid only after value() has returned true; before that the stack may be empty.
    const BufferedContent& result() const { return stack_.back(); }
};

} // namespace

void* ContentArena::allocate(std::size_t bytes, std::size_t align)
{
    // Bytes to the next aligned address: with align 8, an address ending in 5 modulo 8 needs 3,
    // and the outer modulo turns 8 into 0 for an aligned one.
    const std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
    if (bytes + pad > left_) {
        // With block_size_ at 4096, a request for 2049 bytes gets its own block and one for 2048
        // starts a new shared block.
        if (bytes > block_size_ / 2) {
            // A large container gets a block of its own; the current block keeps its room.
            blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
            reserved_ += bytes;
            return blocks_.back().get();
        }
        // What was left of the previous block is given up. Blocks start at 4096 bytes and double
        // up to kMaxBlock.
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(block_size_));
        reserved_ += block_size_;
        next_ = blocks_.back().get();
        left_ = block_size_;
        block_size_ = std::min(block_size_ * 2, kMaxBlock);
        // Recurses once at most: the request is no more than half of the new block, so it fits.
        return allocate(bytes, align);
    }
    std::byte* result = next_ + pad;
    next_ = result + bytes;
    left_ -= bytes + pad;
    return result;
}

BufferedContent* ContentArena::nodes(std::size_t count)
{
    return static_cast<BufferedContent*>(allocate(count * sizeof(BufferedContent), alignof(BufferedContent)));
}

char* ContentArena::chars(std::size_t count)
{
    // An empty text still takes one byte, so the caller gets a real pointer even from an arena
    // without blocks.
    return static_cast<char*>(allocate(count == 0 ? 1 : count, 1));
}

bool buffer_json_value(JsonScanner& scanner, ContentArena& arena, BufferedContent& out)
{
    Builder builder(scanner, arena);
    if (!builder.value()) {
        return false;
    }
    // Written only on success; after a failure the caller's node is unchanged.
    out = builder.result();
    return true;
}

} // namespace libtarnwick::ipc
