/*
 * Keeps the elements as a span beside a shared owner, so copies share storage, while equality
 * compares contents.
 */
#include "i32_array.h"

#include <algorithm>

namespace bridge {

I32Array::I32Array(std::vector<std::int32_t> values)
{
    auto storage = std::make_shared<std::vector<std::int32_t>>(std::move(values));
    // Taken while storage still points at the vector; the next line moves that pointer away.
    m_elements = *storage;
    m_keepAlive = std::move(storage);
}

I32Array::I32Array(std::span<const std::int32_t> elements, std::shared_ptr<const void> keepAlive)
    : m_elements(elements)
    , m_keepAlive(std::move(keepAlive))
{}

bool operator==(const I32Array& a, const I32Array& b)
{
    return std::ranges::equal(a.m_elements, b.m_elements);
}

} // namespace bridge
