#pragma once

// Compile-time name tables: a name is found by its length first, then by its bytes. Text keys
// and byte keys go through the same table; a miss returns the table's size.

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace libtarnwick::ipc {

template <std::size_t N>
struct NameTable
{
    std::array<std::string_view, N> names;

    static constexpr std::size_t size() { return N; }

    constexpr std::size_t match(std::string_view key) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i].size() == key.size() && equal_bytes(names[i], key)) {
                return i;
            }
        }
        return N;
    }

private:
    static constexpr bool equal_bytes(std::string_view a, std::string_view b)
    {
        if (std::is_constant_evaluated()) {
            return a == b;
        }
        return a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0;
    }
};

template <std::size_t N>
NameTable(std::array<std::string_view, N>) -> NameTable<N>;

} // namespace libtarnwick::ipc
