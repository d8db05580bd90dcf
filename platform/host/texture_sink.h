#pragma once

// A pixel-buffer texture: three BGRA buffers, so the core can write one while the view paints
// another and a third holds the last presented frame. A buffer being painted is never handed out.
// Closing makes the sink inert (acquire gives null); the object itself lives on, because the core
// may still hold its pointer.

#include "texture_sink_abi.h"

#include <QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace host {

class TextureSink
{
public:
    // Frames above this edge length are refused: 16384 covers any display the core shows.
    static constexpr std::int32_t kMaxEdge = 16384;

    TextureSink();
    TextureSink(const TextureSink&) = delete;
    TextureSink& operator=(const TextureSink&) = delete;

    VarnoTextureSink* abi() { return &m_abi; }

    std::uint8_t* acquire(std::int32_t width, std::int32_t height, std::int32_t* stride);
    void present();
    void close();
    bool closed() const { return m_closed.load(); }

    // Calls `paint` with the last presented frame over the sink's own memory (no copy); the buffer
    // stays out of the writers' reach until `paint` returns. False when nothing was presented yet.
    bool paintLatest(const std::function<void(const QImage& frame)>& paint);
    // Called after each present, from the presenting thread (the view queues a repaint).
    // Once this returns, the previous callback is not running and never runs again.
    void setOnPresent(std::function<void()> onPresent);
    std::uint64_t presentedCount() const { return m_presented.load(); }

private:
    struct Buffer
    {
        std::vector<std::uint8_t> bytes;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t stride = 0;
        std::uint64_t serial = 0;
    };
    static std::uint8_t* acquireThunk(void* ctx, std::int32_t width, std::int32_t height, std::int32_t* stride);
    static void presentThunk(void* ctx);

    VarnoTextureSink m_abi;
    std::array<Buffer, 3> m_buffers;
    // Writers take turns: one acquire-present pair at a time, held from acquire to present.
    std::mutex m_writer;
    // Guards the slot indices below.
    std::mutex m_state;
    int m_writing = -1;
    int m_latest = -1;
    int m_painting = -1;
    std::uint64_t m_serial = 0;
    std::atomic<bool> m_closed{false};
    std::atomic<std::uint64_t> m_presented{0};
    std::mutex m_notify;
    std::function<void()> m_onPresent;
};

} // namespace host
