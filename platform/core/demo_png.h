#pragma once

// A PNG file of BGRA rows: what the demo peer saves a screenshot as.

#include <cstdint>
#include <string>

namespace standin_core {

// 8-bit RGBA, no interlace; an empty text on success, else why it failed.
std::string writePng(const std::string& path, int width, int height, const std::uint8_t* bgra);

} // namespace standin_core
