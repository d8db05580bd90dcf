#pragma once

// CoreMedia sample buffers as ScreenCaptureKit hands them over: audio with its stream
// description and buffer list, screen frames with their attachments and IOSurface. On Linux the
// tests build them (generated sines, BGRA surfaces) and every retained block buffer is counted.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::frameworks::cm {

using OSStatus = std::int32_t;
constexpr OSStatus kNoErr = 0;
constexpr OSStatus kCMSampleBufferError_ArrayTooSmall = -12737;
constexpr OSStatus kCMSampleBufferError_BufferNotReady = -12741;

constexpr std::uint32_t kAudioFormatFlagIsFloat = 1u << 0;
constexpr std::uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;
constexpr std::uint32_t kAudioBufferListAssure16ByteAlignment = 1u << 0;

struct AudioStreamBasicDescription
{
    double sample_rate = 0;
    std::uint32_t format_id = 0;
    std::uint32_t format_flags = 0;
    std::uint32_t bytes_per_packet = 0;
    std::uint32_t frames_per_packet = 0;
    std::uint32_t bytes_per_frame = 0;
    std::uint32_t channels_per_frame = 0;
    std::uint32_t bits_per_channel = 0;
};

struct AudioBuffer
{
    std::uint32_t number_channels = 0;
    std::uint32_t data_byte_size = 0;
    void* data = nullptr;
};

// Variable length, as on the Mac: number_buffers entries follow in one block.
struct AudioBufferList
{
    std::uint32_t number_buffers = 0;
    AudioBuffer buffers[1];
};

struct IOSurface
{
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytes_per_row = 0;
    std::vector<std::uint8_t> pixels;
};

struct PixelBuffer
{
    std::shared_ptr<IOSurface> surface;
};

struct BlockBuffer;
struct SampleBuffer;

// The frame status of a screen frame's attachment (SCStreamFrameInfoStatus).
enum class FrameStatus : std::int64_t
{
    Complete = 0,
    Idle = 1,
    Blank = 2,
    Suspended = 3,
    Started = 4,
    Stopped = 5,
};

bool sample_buffer_is_valid(const SampleBuffer* buffer);
// CMSampleBufferGetFormatDescription + CMAudioFormatDescriptionGetStreamBasicDescription.
const AudioStreamBasicDescription* audio_stream_basic_description(const SampleBuffer* buffer);
std::int64_t sample_buffer_num_samples(const SampleBuffer* buffer);
// CMSampleBufferGetAudioBufferListWithRetainedBlockBuffer: with no list it tells the size needed.
OSStatus audio_buffer_list_with_retained_block_buffer(const SampleBuffer* buffer, std::size_t* size_needed,
                                                      AudioBufferList* list, std::size_t list_size, std::uint32_t flags,
                                                      BlockBuffer** block);
void release(BlockBuffer* block);
// CMSampleBufferGetSampleAttachmentsArray without creating one: the frame status of each
// attachment (none where the attachment has no status); null when there is no array.
const std::vector<std::optional<std::int64_t>>* sample_attachments(const SampleBuffer* buffer);
// CMSampleBufferGetImageBuffer and CVPixelBufferGetIOSurface.
const PixelBuffer* sample_image_buffer(const SampleBuffer* buffer);
IOSurface* pixel_buffer_iosurface(const PixelBuffer* pixels);

namespace samples {

enum class SampleFormat
{
    Float32,
    Int16,
    Int24,
};

struct AudioSpec
{
    std::uint32_t channels = 2;
    std::uint32_t frames = 480;
    bool planar = true;
    SampleFormat format = SampleFormat::Float32;
    double rate = 48000;
    // Samples per buffer where it differs from `frames` (planar: per channel).
    std::vector<std::uint32_t> buffer_samples;
    // Buffers in the list where it differs (planar: the channel count; else 1).
    std::optional<std::uint32_t> buffer_count;
    // Extra bytes on each buffer's size (not a whole sample).
    std::uint32_t odd_bytes = 0;
    bool valid = true;
    bool fail_size_call = false;
    bool fail_list_call = false;
};

// The value of channel `c` at frame `f` in generated audio: a sine per channel at 48000 Hz.
float sample_value(std::uint32_t channel, std::uint32_t frame);

std::shared_ptr<SampleBuffer> audio(const AudioSpec& spec);
std::shared_ptr<SampleBuffer> frame(std::optional<std::vector<std::optional<std::int64_t>>> attachments,
                                    std::shared_ptr<IOSurface> surface);

std::size_t live_block_buffers();
std::size_t list_calls_with_alignment();

} // namespace samples

} // namespace platform::frameworks::cm
