/*
 * Receives captured audio, converts it to interleaved 32-bit floats and passes it to a plain
 * callback. A delivery is checked for type and format, its buffer list is fetched in two calls,
 * and the samples go into a buffer that grows when needed and is reused. `lock_` covers the closed
 * flag and the callback together, so once `close` returns no callback is running or will start.
 */
#include "varno_system_audio.h"

#include "audio_interleave.h"
#include "sys_log.h"

#include <cstddef>
#include <cstdlib>
#include <limits>

namespace native::system_audio {

namespace cm = platform::frameworks::cm;
namespace sck = platform::frameworks::sck;

namespace {

// Frees the list and releases the retained block on whichever return path is taken.
struct ListAndBlock
{
    cm::AudioBufferList* list = nullptr;
    cm::BlockBuffer* block = nullptr;
    ~ListAndBlock()
    {
        cm::release(block);
        std::free(list);
    }
};

} // namespace

VarnoSystemAudio::VarnoSystemAudio(SystemAudioCallback callback, void* context)
    : queue(std::make_shared<platform::frameworks::dispatch::SerialQueue>("varno.system-audio"))
    , callback_(callback)
    , context_(context)
{}

VarnoSystemAudio::~VarnoSystemAudio()
{
    std::free(interleaved_);
}

void VarnoSystemAudio::close()
{
    // Waits here while a callback is running, since the delivery holds the same lock during the
    // call.
    std::lock_guard lock{lock_};
    closed_ = true;
}

void VarnoSystemAudio::stream_did_output_sample_buffer(sck::Stream&, const cm::SampleBuffer* buffer,
                                                       sck::OutputType type)
{
    if (type != sck::OutputType::Audio || !cm::sample_buffer_is_valid(buffer)) {
        return;
    }
    const cm::AudioStreamBasicDescription* description = cm::audio_stream_basic_description(buffer);
    if (!description || !(description->format_flags & cm::kAudioFormatFlagIsFloat) ||
        description->bits_per_channel != 32) {
        return;
    }
    // The first call asks for the size alone; the second fills the list and retains the block that
    // backs its data.
    std::size_t list_size = 0;
    if (cm::audio_buffer_list_with_retained_block_buffer(buffer, &list_size, nullptr, 0, 0, nullptr) != cm::kNoErr ||
        list_size < offsetof(cm::AudioBufferList, buffers)) {
        return;
    }
    // Declared before the allocation, so the returns below need no cleanup of their own.
    ListAndBlock held;
    held.list = static_cast<cm::AudioBufferList*>(std::malloc(list_size));
    if (!held.list) {
        return;
    }
    if (cm::audio_buffer_list_with_retained_block_buffer(buffer, nullptr, held.list, list_size,
                                                         cm::kAudioBufferListAssure16ByteAlignment,
                                                         &held.block) != cm::kNoErr) {
        return;
    }
    const std::uint32_t channels = description->channels_per_frame;
    if (channels == 0) {
        return;
    }
    // The frame count the buffer is sized by is also the one the callback is told.
    const auto frames = static_cast<std::uint32_t>(cm::sample_buffer_num_samples(buffer));
    // Widened first: the product of two 32-bit values always fits in 64 bits.
    const std::uint64_t needed = std::uint64_t{channels} * frames;
    if (capacity_ < needed) {
        // Freed and allocated anew, as the old samples are not needed. If the allocation fails,
        // the capacity drops to 0 and the next delivery tries again.
        std::free(interleaved_);
        interleaved_ = needed <= std::numeric_limits<std::size_t>::max() / sizeof(float)
                           ? static_cast<float*>(std::malloc(needed * sizeof(float)))
                           : nullptr;
        capacity_ = interleaved_ ? needed : 0;
    }
    // Also ends a delivery of zero frames when no buffer has been allocated yet. With a buffer
    // from earlier, the callback is told zero frames.
    if (!interleaved_ || capacity_ < needed) {
        return;
    }
    interleave_audio(*held.list, (description->format_flags & cm::kAudioFormatFlagIsNonInterleaved) != 0, channels,
                     frames, interleaved_);
    // Taken after the conversion, so `close` never waits for that part. The sample buffer itself
    // is used outside the lock, so deliveries must not overlap.
    std::lock_guard lock{lock_};
    if (!closed_) {
        callback_(context_, interleaved_, frames, channels, description->sample_rate);
    }
}

void VarnoSystemAudio::stream_did_stop_with_error(sck::Stream&, const sck::Error& error)
{
    platform::frameworks::sys_log::log("Varno: system sound capture stopped: " + error.description);
}

} // namespace native::system_audio
