#pragma once

// The receiver of ScreenCaptureKit's audio: only 32-bit float buffers, converted to interleaved
// samples in a buffer of its own (grown to the largest seen, reused, never shrunk) and handed to
// a plain callback with the frame count, channel count and rate. It starts nothing: the caller
// builds the stream with the object as audio output and delegate, and closes it before it
// frees the callback's context.

#include "screen_capture_kit.h"
#include "serial_queue.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace native::system_audio {

// The samples are valid only during the call.
using SystemAudioCallback = void (*)(void* context, const float* samples, std::int64_t frames, std::uint32_t channels,
                                     double sample_rate);

class VarnoSystemAudio final : public platform::frameworks::sck::StreamOutput,
                               public platform::frameworks::sck::StreamDelegate
{
public:
    VarnoSystemAudio(SystemAudioCallback callback, void* context);
    ~VarnoSystemAudio() override;
    VarnoSystemAudio(const VarnoSystemAudio&) = delete;
    VarnoSystemAudio& operator=(const VarnoSystemAudio&) = delete;

    // After it returns no callback runs and none starts. Not from inside the callback.
    void close();

    // On the stream's sample queue, one buffer at a time.
    void stream_did_output_sample_buffer(platform::frameworks::sck::Stream& stream,
                                         const platform::frameworks::cm::SampleBuffer* buffer,
                                         platform::frameworks::sck::OutputType type) override;
    void stream_did_stop_with_error(platform::frameworks::sck::Stream& stream,
                                    const platform::frameworks::sck::Error& error) override;

    // Set and cleared by the caller; the queue is made here, labelled "varno.system-audio".
    std::shared_ptr<platform::frameworks::sck::Stream> stream;
    std::shared_ptr<platform::frameworks::dispatch::SerialQueue> queue;

    std::uint64_t capacity() const { return capacity_; }

private:
    SystemAudioCallback callback_;
    void* context_;
    // Makes the test of closed_ and the callback one step.
    std::mutex lock_;
    bool closed_ = false;
    float* interleaved_ = nullptr;
    std::uint64_t capacity_ = 0;
};

} // namespace native::system_audio
