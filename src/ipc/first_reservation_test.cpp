// A count claimed by the input never buys a large allocation: this program counts what the
// buffered readers allocate while they read a tree whose lists are longer than their caps and
// whose first element is already wrong, so the first reservation is all they get to allocate.

#include "buffered_readers.h"

#include "buffered_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

namespace {

thread_local bool counting = false;
thread_local std::size_t largest = 0;

} // namespace

void* operator new(std::size_t size)
{
    if (counting) {
        largest = std::max(largest, size);
    }
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace libtarnwick::ipc {
namespace {

using testing::BufferedTree;

// A JSON array of `count` elements: `first`, then `rest` over and over.
std::string long_array(std::size_t count, const std::string& first, const std::string& rest)
{
    std::string out = "[" + first;
    out.reserve(count * (rest.size() + 1) + 2);
    for (std::size_t i = 1; i < count; ++i) {
        out += ',';
        out += rest;
    }
    return out + "]";
}

// The largest single allocation made by `read` over the tree of `json`, which must fail.
template <class Read>
std::size_t largest_allocation(const std::string& json, Read read)
{
    const BufferedTree tree(json);
    EXPECT_TRUE(tree.ok()) << tree.error().text;
    largest = 0;
    counting = true;
    const bool read_ok = read(tree.root());
    counting = false;
    EXPECT_FALSE(read_ok) << "the first element should have been refused";
    return largest;
}

TEST(IpcReservation, NoFirstReservationExceedsItsCap)
{
    struct Row
    {
        const char* name;
        std::string json;
        std::size_t cap_bytes;
        bool (*read)(const BufferedContent&);
    };
    const Row rows[] = {
        {"byte list", long_array(1'100'000, "\"x\"", "0"), 1'048'576,
         [](const BufferedContent& t) { return read_byte_list_buffered(t).has_value(); }},
        {"byte block", long_array(5'000, "256", "0"), 4'096,
         [](const BufferedContent& t) { return read_byte_block_buffered(t).has_value(); }},
        {"text list", long_array(50'000, "1", "\"a\""), 43'690 * sizeof(std::string),
         [](const BufferedContent& t) { return read_text_list_buffered(t).has_value(); }},
        {"trusted devices", long_array(40'000, "{}", "[1]"), 32'768 * sizeof(ByteBlock),
         [](const BufferedContent& t) {
             return read_data_content_buffered<kind::RemoveTrustedDevices>(t).has_value();
         }},
        {"files", R"({"t":"NewWrite","c":{"files":)" + long_array(40'000, "1", "{}") + "}}", 32'768 * sizeof(FileEntry),
         [](const BufferedContent& t) { return read_fs_buffered(t).has_value(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t got = largest_allocation(row.json, row.read);
        EXPECT_GT(got, 0u) << "nothing was reserved";
        EXPECT_LE(got, row.cap_bytes);
    }
}

} // namespace
} // namespace libtarnwick::ipc
