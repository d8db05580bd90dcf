#pragma once

// WireValue trees in memory the builder owns, shaped as a test or fuzz input wants them, sound
// or not. Everything is freed with the builder.

#include "core_abi.h"
#include "value.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace bridge::testing {

class WireBuilder
{
public:
    WireValue* null();
    WireValue* boolean(std::uint8_t byte);
    WireValue* int32(std::int32_t v);
    WireValue* int64(std::int64_t v);
    WireValue* float64(double v);
    WireValue* text(const std::string& bytes);
    WireValue* nullText();
    WireValue* list(const std::vector<WireValue*>& items);
    // A list whose count says `count` over the given items (count <= items.size() or negative).
    WireValue* listWithCount(std::int64_t count, const std::vector<WireValue*>& items);
    WireValue* typedArray(std::int32_t type, const std::vector<std::int32_t>& elements);
    WireValue* typedArrayWithoutData(std::int32_t type, std::int64_t count);
    // Released through the builder's own counter.
    WireValue* externalArray(std::int32_t type, const std::vector<std::int32_t>& elements);
    WireValue* tag(std::int32_t tag);

    // The tree a copy was made from, as far as a copy keeps it.
    WireValue* encode(const Value& value);

    int releases() const { return *m_releases; }

private:
    WireValue* node(std::int32_t tag);
    std::int32_t* elements(const std::vector<std::int32_t>& values);

    std::deque<WireValue> m_nodes;
    std::deque<std::string> m_texts;
    std::deque<std::vector<WireValue*>> m_lists;
    std::deque<std::vector<std::int32_t>> m_arrays;
    std::shared_ptr<int> m_releases = std::make_shared<int>(0);
};

} // namespace bridge::testing
