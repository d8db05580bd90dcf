/*
 * Feeds generated sample buffers to VarnoSystemAudio and checks what its callback receives. Most
 * tests call the stream method directly on the test thread, so the result is ready when `deliver`
 * returns; the close test goes through the object's queue to get two threads. `record` keeps the
 * last delivery and a call count, and `expected` rebuilds the right output from the generator's
 * values without using the conversion under test.
 */
#include "varno_system_audio.h"

#include "sys_log.h"

#include <gtest/gtest.h>

namespace cm = platform::frameworks::cm;
namespace sck = platform::frameworks::sck;
namespace samples = platform::frameworks::cm::samples;
using native::system_audio::VarnoSystemAudio;

namespace {

struct Received
{
    std::vector<float> samples;
    std::int64_t frames = 0;
    std::uint32_t channels = 0;
    double rate = 0;
    int calls = 0;
};

// Copies the samples, because the pointer leads into a buffer that the next delivery may overwrite
// or free.
void record(void* context, const float* data, std::int64_t frames, std::uint32_t channels, double rate)
{
    auto* r = static_cast<Received*>(context);
    r->samples.assign(data, data + frames * channels);
    r->frames = frames;
    r->channels = channels;
    r->rate = rate;
    ++r->calls;
}

class SystemAudio : public ::testing::Test
{
protected:
    void deliver(const samples::AudioSpec& spec, sck::OutputType type = sck::OutputType::Audio)
    {
        auto buffer = samples::audio(spec);
        audio_.stream_did_output_sample_buffer(stream_, buffer.get(), type);
        // Checked after every delivery, so the early returns for rejected buffers are covered as
        // well as the normal path.
        EXPECT_EQ(samples::live_block_buffers(), 0u) << "the retained block is released";
    }

    // Declared before `audio_`, which holds its address, so it is built first and destroyed last.
    Received received_;
    VarnoSystemAudio audio_{record, &received_};
    sck::Stream stream_{sck::ContentFilter{{1, 640, 480}, {}}, {}, nullptr};
};

// The samples a spec should give, built from the generator's values with a plain loop.
std::vector<float> expected(const samples::AudioSpec& spec)
{
    // Starts from silence, so a position no buffer covers keeps the 0 that is expected of it.
    std::vector<float> out(std::size_t{spec.channels} * spec.frames, 0.0f);
    for (std::uint32_t f = 0; f < spec.frames; ++f) {
        for (std::uint32_t c = 0; c < spec.channels; ++c) {
            const std::uint32_t buffer = spec.planar ? c : 0;
            const std::uint32_t index = spec.planar ? f : f * spec.channels + c;
            const std::uint32_t buffers = spec.buffer_count.value_or(spec.planar ? spec.channels : 1);
            // The number of samples the buffer really holds: the given size if there is one, else
            // a full buffer. With 301 interleaved stereo samples, frame 150 keeps its left sample
            // (index 300) and loses its right one (index 301).
            const std::uint32_t held = buffer < spec.buffer_samples.size()
                                           ? spec.buffer_samples[buffer]
                                           : (spec.planar ? spec.frames : spec.frames * spec.channels);
            if (buffer < buffers && index < held) {
                out[std::size_t{f} * spec.channels + c] = samples::sample_value(c, f);
            }
        }
    }
    return out;
}

TEST_F(SystemAudio, BuffersAndWhatTheCallbackGets)
{
    struct Case
    {
        const char* name;
        samples::AudioSpec spec;
        bool called;
    };
    // Cases name just what differs from the default spec.
    auto spec = [](auto change) {
        samples::AudioSpec s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"planar stereo, 480 frames", spec([](auto&) {}), true},
        {"interleaved stereo", spec([](auto& s) { s.planar = false; }), true},
        {"second channel short: zeros", spec([](auto& s) {
             // The second channel has samples up to index 99; frames 100 to 479 must be 0 there
             // while the first channel goes on.
             s.buffer_samples = {480, 100};
         }),
         true},
        {"interleaved buffer short: zeros", spec([](auto& s) {
             s.planar = false;
             s.buffer_samples = {301};
         }),
         true},
        {"interleaved buffer long: cut", spec([](auto& s) {
             s.planar = false;
             // Stereo with 480 frames needs 960 samples, so the other 1040 must not be delivered.
             s.buffer_samples = {2000};
         }),
         true},
        {"fewer buffers than channels", spec([](auto& s) {
             s.channels = 3;
             // The third channel has no buffer and must be silent, not left unwritten.
             s.buffer_count = 2;
         }),
         true},
        {"no buffer at all", spec([](auto& s) { s.buffer_count = 0; }), true},
        {"sizes not a multiple of 4", spec([](auto& s) { s.odd_bytes = 3; }), true},
        {"mono at 44100", spec([](auto& s) {
             s.channels = 1;
             s.rate = 44100;
         }),
         true},
        {"16-bit integers", spec([](auto& s) { s.format = samples::SampleFormat::Int16; }), false},
        {"24-bit integers", spec([](auto& s) { s.format = samples::SampleFormat::Int24; }), false},
        {"invalid buffer", spec([](auto& s) { s.valid = false; }), false},
        {"size query fails", spec([](auto& s) { s.fail_size_call = true; }), false},
        {"list call fails", spec([](auto& s) { s.fail_list_call = true; }), false},
        {"no channels", spec([](auto& s) { s.channels = 0; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the call count too, so a rejected buffer must leave it at 0.
        received_ = {};
        deliver(c.spec);
        ASSERT_EQ(received_.calls, c.called ? 1 : 0);
        if (c.called) {
            EXPECT_EQ(received_.frames, c.spec.frames);
            EXPECT_EQ(received_.channels, c.spec.channels);
            EXPECT_EQ(received_.rate, c.spec.rate);
            EXPECT_EQ(received_.samples, expected(c.spec));
        }
    }
    // Nine cases reach the callback, and one rejected case gets as far as this call. The size
    // query passes no flags and does not count. A new case may change the sum.
    EXPECT_EQ(samples::list_calls_with_alignment(), 9u + 1u) << "the list is asked for 16-byte alignment";
}

TEST_F(SystemAudio, ScreenOutputIsIgnored)
{
    // The buffer is the same default audio as elsewhere, so the output type alone decides.
    deliver({}, sck::OutputType::Screen);
    EXPECT_EQ(received_.calls, 0);
}

TEST_F(SystemAudio, TheBufferGrowsAndIsReused)
{
    samples::AudioSpec spec;
    deliver(spec);
    // Capacity counts floats: 480 frames x 2 channels = 960, and later 1024 x 2 = 2048.
    EXPECT_EQ(audio_.capacity(), 960u);
    spec.frames = 1024;
    deliver(spec);
    EXPECT_EQ(audio_.capacity(), 2048u);
    spec.frames = 480;
    deliver(spec);
    // A smaller delivery keeps the larger buffer. The sample check below shows that no leftovers
    // of the longer one are handed on.
    EXPECT_EQ(audio_.capacity(), 2048u);
    EXPECT_EQ(received_.samples, expected(spec));
    EXPECT_EQ(received_.calls, 3);
}

TEST_F(SystemAudio, NoCallbackAfterClose)
{
    deliver({});
    audio_.close();
    deliver({});
    EXPECT_EQ(received_.calls, 1);
}

TEST_F(SystemAudio, CloseWaitsForARunningCallback)
{
    struct Slow
    {
        std::atomic<bool> inside{false};
        std::atomic<bool> finished{false};
    } slow;
    // Captures nothing, so it converts to a plain function pointer; its state comes in through the
    // context.
    auto slow_callback = [](void* context, const float*, std::int64_t, std::uint32_t, double) {
        auto* s = static_cast<Slow*>(context);
        s->inside.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds{50});
        s->finished.store(true);
    };
    VarnoSystemAudio audio{slow_callback, &slow};
    auto buffer = samples::audio({});
    audio.queue->async([&] { audio.stream_did_output_sample_buffer(stream_, buffer.get(), sck::OutputType::Audio); });
    // Closing before the callback has begun would prove nothing, so the test waits until it is
    // inside.
    while (!slow.inside.load()) {
        std::this_thread::yield();
    }
    // Must block for the rest of the 50 ms sleep; returning early would leave `finished` false.
    audio.close();
    EXPECT_TRUE(slow.finished.load());
    // The queued block refers to `audio` and `buffer`, so it has to be over before they are
    // destroyed.
    audio.queue->sync([] {});
}

TEST_F(SystemAudio, StreamEndIsLogged)
{
    platform::frameworks::sys_log::clear();
    audio_.stream_did_stop_with_error(stream_, {-3805, "The stream was stopped by the system"});
    // The log carries the description but not the error code.
    EXPECT_EQ(platform::frameworks::sys_log::lines(),
              std::vector<std::string>{"Varno: system sound capture stopped: The stream was stopped by the system"});
    EXPECT_EQ(audio_.queue->label(), "varno.system-audio");
}

} // namespace
