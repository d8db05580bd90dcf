#pragma once

// The fuzz targets' argument lists: the input split at NUL bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

inline std::vector<std::string> nulSeparatedArgs(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(char(data[i]));
        }
    }
    args.push_back(current);
    return args;
}

} // namespace ui
