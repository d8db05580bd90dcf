/*
 * Passes frames from writer threads to a painter through three buffers. A writer's acquire locks
 * m_writer and picks a slot, present marks that slot latest, unlocks and runs the callback, and
 * paintLatest then draws it. The indices under m_state keep the slot being written apart from the
 * latest and the painted one, so pixels are written and read without that lock.
 */
#include "texture_sink.h"

namespace host {

TextureSink::TextureSink()
    : m_abi{this, &TextureSink::acquireThunk, &TextureSink::presentThunk}
{}

std::uint8_t* TextureSink::acquireThunk(void* ctx, std::int32_t width, std::int32_t height, std::int32_t* stride)
{
    return static_cast<TextureSink*>(ctx)->acquire(width, height, stride);
}

void TextureSink::presentThunk(void* ctx)
{
    static_cast<TextureSink*>(ctx)->present();
}

std::uint8_t* TextureSink::acquire(std::int32_t width, std::int32_t height, std::int32_t* stride)
{
    if (m_closed.load() || width <= 0 || height <= 0 || width > kMaxEdge || height > kMaxEdge || !stride) {
        return nullptr;
    }
    m_writer.lock();
    // close() may have come while this thread waited for its turn; a null result brings no
    // present, so the turn ends here.
    if (m_closed.load()) {
        m_writer.unlock();
        return nullptr;
    }
    std::lock_guard lock(m_state);
    int slot = 0;
    // At most two slots are taken, so one of the three is left: latest 0 and painting 1 give 2.
    while (slot == m_latest || slot == m_painting) {
        ++slot;
    }
    auto& buffer = m_buffers[std::size_t(slot)];
    buffer.width = width;
    buffer.height = height;
    buffer.stride = width * 4;
    buffer.bytes.resize(std::size_t(buffer.stride) * std::size_t(height));
    m_writing = slot;
    *stride = buffer.stride;
    return buffer.bytes.data();
}

void TextureSink::present()
{
    {
        std::lock_guard lock(m_state);
        // No acquire gave a buffer, so m_writer is not held and must not be unlocked.
        if (m_writing < 0) {
            return;
        }
        m_buffers[std::size_t(m_writing)].serial = ++m_serial;
        m_latest = m_writing;
        m_writing = -1;
    }
    m_presented.fetch_add(1);
    m_writer.unlock();
    // Under the lock, so whoever clears the callback knows no call of it is still running.
    std::lock_guard notify(m_notify);
    if (m_onPresent) {
        m_onPresent();
    }
}

void TextureSink::close()
{
    m_closed = true;
    // Waits for a running callback to end, so the callback itself must not call close.
    std::lock_guard lock(m_notify);
    m_onPresent = nullptr;
}

bool TextureSink::paintLatest(const std::function<void(const QImage& frame)>& paint)
{
    int slot;
    {
        std::lock_guard lock(m_state);
        if (m_latest < 0) {
            return false;
        }
        slot = m_latest;
        m_painting = slot;
    }
    const auto& buffer = m_buffers[std::size_t(slot)];
    // Wraps the bytes in place; Format_ARGB32 is BGRA in memory on little-endian machines.
    const QImage frame(buffer.bytes.data(), buffer.width, buffer.height, buffer.stride, QImage::Format_ARGB32);
    paint(frame);
    std::lock_guard lock(m_state);
    m_painting = -1;
    return true;
}

void TextureSink::setOnPresent(std::function<void()> onPresent)
{
    std::lock_guard lock(m_notify);
    m_onPresent = std::move(onPresent);
}

} // namespace host
