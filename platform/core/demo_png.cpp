/*
 * Writes one picture as a PNG file. writePng turns the BGRA rows into filtered RGBA scanlines,
 * compresses them all at once with zlib, wraps header, data and end marker through chunk, and
 * writes the assembled bytes in one go. The whole picture is held in memory at each of these
 * stages.
 */
#include "demo_png.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace standin_core {

namespace {

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(std::uint8_t(value >> shift));
    }
}

void chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data)
{
    // The length counts the data alone, while the checksum further down also covers the four type
    // letters, hence start is taken after the length.
    putBigEndian(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const auto crc = ::crc32(0, out.data() + start, uInt(out.size() - start));
    putBigEndian(out, std::uint32_t(crc));
}

} // namespace

std::string writePng(const std::string& path, int width, int height, const std::uint8_t* bgra)
{
    // Each row: filter byte 0, then RGBA.
    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t(height) * (std::size_t(width) * 4 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const std::uint8_t* row = bgra + std::size_t(y) * std::size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + std::size_t(x) * 4;
            raw.insert(raw.end(), {p[2], p[1], p[0], p[3]});
        }
    }
    // compressBound gives the worst-case size; compress2 then overwrites packedSize with the bytes
    // really used, and the resize drops the rest.
    uLongf packedSize = ::compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (::compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_SPEED) != Z_OK) {
        return "compression failed";
    }
    packed.resize(packedSize);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header, std::uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    file.close();
    // Checked after close, because a buffered write may fail only when it is flushed.
    return file ? std::string() : "cannot write " + path;
}

} // namespace standin_core
