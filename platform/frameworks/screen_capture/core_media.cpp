/*
 * Builds audio and screen sample buffers in memory and offers the calls that read them. The
 * samples functions fill a SampleBuffer; the accessors then return pointers into it, which hold
 * only as long as that buffer lives. Audio bytes go out differently: each successful list call
 * copies them into a new BlockBuffer that must be released. Two process-wide counters let callers
 * check those releases and the alignment flag.
 */
#include "core_media.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace platform::frameworks::cm {

// Owns the bytes that the entries of a filled AudioBufferList point to, so those entries are
// usable only until release.
struct BlockBuffer
{
    std::vector<std::vector<std::uint8_t>> data;
};

struct SampleBuffer
{
    bool audio = false;
    bool valid = true;
    AudioStreamBasicDescription description;
    std::int64_t num_samples = 0;
    std::vector<std::vector<std::uint8_t>> buffers;
    bool fail_size_call = false;
    bool fail_list_call = false;
    // No outer value means no attachment array; an empty element means an attachment without a
    // status.
    std::optional<std::vector<std::optional<std::int64_t>>> attachments;
    std::optional<PixelBuffer> pixels;
};

namespace {

std::atomic<std::size_t> live_blocks{0};
std::atomic<std::size_t> aligned_calls{0};

std::size_t list_bytes(std::size_t buffers)
{
    // The struct already declares one entry, so counting starts at that array's offset. With
    // 8-byte pointers the offset is 8 and an entry is 16 bytes, so two buffers need 40 bytes.
    return offsetof(AudioBufferList, buffers) + buffers * sizeof(AudioBuffer);
}

} // namespace

bool sample_buffer_is_valid(const SampleBuffer* buffer)
{
    return buffer && buffer->valid;
}

const AudioStreamBasicDescription* audio_stream_basic_description(const SampleBuffer* buffer)
{
    return buffer && buffer->audio ? &buffer->description : nullptr;
}

std::int64_t sample_buffer_num_samples(const SampleBuffer* buffer)
{
    return buffer ? buffer->num_samples : 0;
}

// Meant for two calls: one without a list to learn the size, then one with that much memory. The
// size is written before the later checks, so a caller whose list is too small still gets it.
OSStatus audio_buffer_list_with_retained_block_buffer(const SampleBuffer* buffer, std::size_t* size_needed,
                                                      AudioBufferList* list, std::size_t list_size, std::uint32_t flags,
                                                      BlockBuffer** block)
{
    if (!buffer || !buffer->audio) {
        return kCMSampleBufferError_BufferNotReady;
    }
    const std::size_t needed = list_bytes(buffer->buffers.size());
    if (size_needed) {
        *size_needed = needed;
    }
    if (!list) {
        return buffer->fail_size_call ? kCMSampleBufferError_BufferNotReady : kNoErr;
    }
    if (list_size < needed) {
        return kCMSampleBufferError_ArrayTooSmall;
    }
    if (buffer->fail_list_call) {
        return kCMSampleBufferError_BufferNotReady;
    }
    // The flag is only counted, and only for calls that go on to fill the list.
    if (flags & kAudioBufferListAssure16ByteAlignment) {
        ++aligned_calls;
    }
    // The caller receives this copy through block and must pass it to release once.
    auto* retained = new BlockBuffer{buffer->buffers};
    ++live_blocks;
    list->number_buffers = static_cast<std::uint32_t>(retained->data.size());
    AudioBuffer* entries = list->buffers;
    for (std::size_t i = 0; i < retained->data.size(); ++i) {
        // Non-interleaved audio has one channel per buffer; otherwise each buffer carries all
        // channels.
        entries[i].number_channels = buffer->description.format_flags & kAudioFormatFlagIsNonInterleaved
                                         ? 1
                                         : buffer->description.channels_per_frame;
        entries[i].data_byte_size = static_cast<std::uint32_t>(retained->data[i].size());
        entries[i].data = retained->data[i].data();
    }
    if (block) {
        *block = retained;
    } else {
        release(retained);
    }
    return kNoErr;
}

// Null is accepted and leaves the count alone.
void release(BlockBuffer* block)
{
    if (block) {
        delete block;
        --live_blocks;
    }
}

const std::vector<std::optional<std::int64_t>>* sample_attachments(const SampleBuffer* buffer)
{
    return buffer && buffer->attachments ? &*buffer->attachments : nullptr;
}

const PixelBuffer* sample_image_buffer(const SampleBuffer* buffer)
{
    return buffer && buffer->pixels ? &*buffer->pixels : nullptr;
}

IOSurface* pixel_buffer_iosurface(const PixelBuffer* pixels)
{
    return pixels ? pixels->surface.get() : nullptr;
}

namespace samples {

// Channel 0 is a 440 Hz sine and channel 1 one of 880 Hz. The amplitude is 0.5, so channel 0 comes
// close to 0.5 at frame 27.
float sample_value(std::uint32_t channel, std::uint32_t frame)
{
    const double hz = 440.0 * (channel + 1);
    return static_cast<float>(0.5 * std::sin(2 * M_PI * hz * frame / 48000.0));
}

std::shared_ptr<SampleBuffer> audio(const AudioSpec& spec)
{
    auto buffer = std::make_shared<SampleBuffer>();
    buffer->audio = true;
    buffer->valid = spec.valid;
    buffer->num_samples = spec.frames;
    buffer->fail_size_call = spec.fail_size_call;
    buffer->fail_list_call = spec.fail_list_call;
    const std::uint32_t bytes = spec.format == SampleFormat::Int16 ? 2 : (spec.format == SampleFormat::Int24 ? 3 : 4);
    auto& d = buffer->description;
    d.sample_rate = spec.rate;
    d.format_id = 0x6C70636D; // 'lpcm'
    d.format_flags = (spec.format == SampleFormat::Float32 ? kAudioFormatFlagIsFloat : 0) |
                     (spec.planar ? kAudioFormatFlagIsNonInterleaved : 0);
    d.channels_per_frame = spec.channels;
    d.bits_per_channel = bytes * 8;
    d.frames_per_packet = 1;
    // An interleaved frame spans all channels. Two Float32 channels give 8 bytes per frame, or 4
    // when planar.
    d.bytes_per_frame = spec.planar ? bytes : bytes * spec.channels;
    d.bytes_per_packet = d.bytes_per_frame;
    const std::uint32_t count = spec.buffer_count.value_or(spec.planar ? spec.channels : 1);
    for (std::uint32_t b = 0; b < count; ++b) {
        // An explicit size wins for the buffers it covers, while later ones use the default. With
        // 480 frames and two channels that is 480 samples each if planar, else 960 in one buffer.
        const std::uint32_t samples = b < spec.buffer_samples.size()
                                          ? spec.buffer_samples[b]
                                          : (spec.planar ? spec.frames : spec.frames * spec.channels);
        // The odd bytes stay zero at the end, making the size no whole number of samples.
        std::vector<std::uint8_t> data(std::size_t{samples} * bytes + spec.odd_bytes);
        for (std::uint32_t i = 0; i < samples; ++i) {
            // Interleaved sample 5 of two channels is channel 1, frame 2. The zero checks avoid
            // dividing by zero channels.
            const std::uint32_t channel = spec.planar ? b : (spec.channels ? i % spec.channels : 0);
            const std::uint32_t frame = spec.planar ? i : (spec.channels ? i / spec.channels : i);
            const float v = sample_value(channel, frame);
            if (bytes == 4) {
                std::memcpy(&data[std::size_t{i} * 4], &v, 4);
            } else {
                const auto scaled = static_cast<std::int32_t>(v * (bytes == 2 ? 32767 : 8388607));
                // Copies the low bytes, which come first on a little-endian machine. For 16 bits,
                // -0.5 scales to -16383 and is stored as 01 C0, sign kept.
                std::memcpy(&data[std::size_t{i} * bytes], &scaled, bytes);
            }
        }
        buffer->buffers.push_back(std::move(data));
    }
    return buffer;
}

// Leaves audio false, so the audio calls refuse this buffer. A null surface is allowed and reads
// back as null.
std::shared_ptr<SampleBuffer> frame(std::optional<std::vector<std::optional<std::int64_t>>> attachments,
                                    std::shared_ptr<IOSurface> surface)
{
    auto buffer = std::make_shared<SampleBuffer>();
    buffer->attachments = std::move(attachments);
    buffer->pixels = PixelBuffer{std::move(surface)};
    return buffer;
}

std::size_t live_block_buffers()
{
    return live_blocks.load();
}

std::size_t list_calls_with_alignment()
{
    return aligned_calls.load();
}

} // namespace samples

} // namespace platform::frameworks::cm
