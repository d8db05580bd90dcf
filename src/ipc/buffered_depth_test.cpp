// The nesting budget on the buffered path: counted on from where the content starts, a leaf for
// what would open the 128th level, and no limit for values that are only skipped.

#include "buffered_readers.h"
#include "buffered_tree.h"
#include "decode_data_text.h"

#include <gtest/gtest.h>

#include <string>

namespace libtarnwick::ipc {
namespace {

using Kind = BufferedContent::Kind;

// For 2 levels this gives "[[]]": the innermost array is empty, so the depth equals the number of
// brackets.
std::string nested_arrays(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

// Returns the first such leaf in text order, or null. The recursion stays shallow because the tree
// itself stops at the nesting limit.
const BufferedContent* too_deep_leaf(const BufferedContent& node)
{
    if (node.kind == Kind::TooDeep) {
        return &node;
    }
    if (node.kind == Kind::Sequence || node.kind == Kind::Map) {
        // A Map's count is in entries, so 2 entries mean 4 nodes to visit. Key nodes are texts and
        // simply yield null.
        const std::size_t nodes = node.kind == Kind::Map ? 2 * std::size_t{node.count} : node.count;
        for (std::size_t i = 0; i < nodes; ++i) {
            if (const auto* leaf = too_deep_leaf(node.children[i])) {
                return leaf;
            }
        }
    }
    return nullptr;
}

// The content of `{"c":<content>,...}` buffered as the envelope walk does, one level in.
struct EnvelopeContent
{
    explicit EnvelopeContent(std::string content)
        : text("{\"c\":" + std::move(content) + ",\"t\":\"Test\"}")
        , scanner(text)
    {
        bool more = false;
        std::string_view key;
        // Stops after the content; the rest of the envelope is never read. Any failing step leaves
        // ok false.
        ok = scanner.begin_object() && scanner.next_key(true, more, key) && scanner.colon() &&
             buffer_json_value(scanner, arena, tree);
    }
    // Must stay declared before the scanner: members are built in declaration order, and the
    // scanner is constructed from this string.
    std::string text;
    JsonScanner scanner;
    ContentArena arena;
    BufferedContent tree;
    bool ok = false;
};

TEST(IpcDepth, LeafAtTheHundredAndTwentyEighthLevel)
{
    // The envelope's object is level 1, so 126 arrays end at level 127 and still fit. One more
    // would open level 128 and becomes the leaf.
    const EnvelopeContent shallow(nested_arrays(126));
    ASSERT_TRUE(shallow.ok);
    EXPECT_EQ(too_deep_leaf(shallow.tree), nullptr);

    const EnvelopeContent deep(nested_arrays(127));
    ASSERT_TRUE(deep.ok);
    const BufferedContent* leaf = too_deep_leaf(deep.tree);
    ASSERT_NE(leaf, nullptr);
    // Asks for a text on purpose: the error must name the recursion limit, not a wrong type.
    const auto read = read_text_buffered(*leaf);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, ReaderErrorKind::RecursionLimit);
    EXPECT_EQ(read.error().text, "recursion limit exceeded");
}

TEST(IpcDepth, SameOutcomeInBothKeyOrders)
{
    // Far past the limit, so these cases pass only if unknown fields are skipped without spending
    // the nesting budget.
    const std::string deep = nested_arrays(1'000'000);
    struct Case
    {
        const char* name;
        std::string content_first;
        std::string tag_first;
        bool accepted;
    };
    // The same 127 arrays are refused as the content of "Test", which is read, and accepted under
    // the unknown key "x", which is skipped.
    const Case cases[] = {
        {"deep value read", R"({"c":)" + nested_arrays(127) + R"(,"t":"Test"})",
         R"({"t":"Test","c":)" + nested_arrays(127) + "}", false},
        {"deep value beside the tag", R"({"x":)" + nested_arrays(127) + R"(,"c":null,"t":"Test"})",
         R"({"t":"Test","x":)" + nested_arrays(127) + "}", true},
        {"a million levels under an unknown field", R"({"c":{"x":)" + deep + R"(,"text":"hi"},"t":"ChatMessage"})",
         R"({"t":"ChatMessage","c":{"x":)" + deep + R"(,"text":"hi"}})", true},
        {"a million levels under an unknown key of a nested enum",
         R"({"c":{"x":)" + deep + R"(,"c":"Tab","t":"KeyUp"},"t":"Keyboard"})",
         R"({"t":"Keyboard","c":{"x":)" + deep + R"(,"c":"Tab","t":"KeyUp"}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content_first = decode_data_text(c.content_first);
        const auto tag_first = decode_data_text(c.tag_first);
        // The error text is fetched only when decoding failed, since a successful result has no
        // error to read.
        EXPECT_EQ(content_first.has_value(), c.accepted) << (content_first ? "" : content_first.error().text);
        EXPECT_EQ(tag_first.has_value(), c.accepted) << (tag_first ? "" : tag_first.error().text);
        if (content_first && tag_first) {
            EXPECT_TRUE(*content_first == *tag_first);
        }
    }
}

} // namespace
} // namespace libtarnwick::ipc
