#pragma once

// Signed 32-bit integers decoded from a typed array: a copy (tag 7) or the core's own elements
// used in place (tag 8), which are released exactly once when the last holder drops them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace bridge {

class I32Array
{
public:
    I32Array() = default;
    explicit I32Array(std::vector<std::int32_t> values);
    // Elements owned elsewhere; `keepAlive` holds them until this array and its copies are gone.
    I32Array(std::span<const std::int32_t> elements, std::shared_ptr<const void> keepAlive);

    std::span<const std::int32_t> view() const { return m_elements; }
    std::size_t size() const { return m_elements.size(); }
    std::int32_t operator[](std::size_t i) const { return m_elements[i]; }
    std::vector<std::int32_t> toVector() const { return {m_elements.begin(), m_elements.end()}; }

    friend bool operator==(const I32Array& a, const I32Array& b);

private:
    std::span<const std::int32_t> m_elements;
    std::shared_ptr<const void> m_keepAlive;
};

} // namespace bridge
