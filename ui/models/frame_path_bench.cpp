// The frame path of a session (the size asked, the frame read in place, decoded into the image,
// released) beside a bare copy of the same frame, and two displays' frames with events through
// the session stream, from notice to release.

#include "ffi.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <control.h>
#include <platform_ffi.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

std::size_t frameBytes(const benchmark::State& state)
{
    const auto width = static_cast<std::size_t>(state.range(0));
    return width * (width * 9 / 16) * 4;
}

struct Session
{
    explicit Session(int width)
    {
        ui::testing::benchApp("frame_path_bench");
        fixture.init("remote");
        standin_core::setPoisonOnRelease(false);
        standin_core::setCallRecording(false);
        root->id = "987654321";
        std::vector<ui::Display> displays(2);
        for (auto& d : displays) {
            d.width = width;
            d.height = width * 9 / 16;
        }
        root->ffiModel.pi().displays.set(displays);
    }

    ui::testing::InstanceFixture fixture;
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*fixture.instance);
    const std::string session = root->sessionId.toString();
};

void BM_FramePath(benchmark::State& state)
{
    Session s(static_cast<int>(state.range(0)));
    standin_core::setFrame(s.session, 0, std::vector<std::uint8_t>(frameBytes(state), 7));
    auto& binding = ui::platformFFI(*s.fixture.instance);
    const auto deliver = [&] {
        standin_core::rearmFrame(s.session, 0);
        const auto size = binding.getRgbaSize(s.session, 0);
        auto view = binding.getRgba(s.session, 0, size);
        s.fixture.instance->spawn(s.root->imageModel.onRgba(0, *view));
    };
    // The first image waits for the canvas's view, scroll and edge settings from the core; the
    // frames after it are decoded synchronously: their task has ended when spawn returns.
    deliver();
    s.fixture.scheduler->runUntilIdle();
    for (auto _ : state) {
        deliver();
    }
    if (standin_core::frameCounts(s.session, 0).nexts != state.iterations() + 1 || !s.root->imageModel.image()) {
        state.SkipWithError("a frame was not decoded and released once");
    }
}

void BM_FrameMemcpy(benchmark::State& state)
{
    std::vector<std::uint8_t> frame(frameBytes(state), 7);
    // Two copies taken in turn, as the image model decodes into the image it last replaced while
    // the painter may hold the other: the same memory touched a frame, so a 1080p frame's three
    // buffers compete for the cache on both sides.
    std::vector<std::uint8_t> copies[2] = {std::vector<std::uint8_t>(frame.size()),
                                           std::vector<std::uint8_t>(frame.size())};
    int turn = 0;
    for (auto _ : state) {
        auto& copy = copies[turn];
        turn ^= 1;
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

// Both displays' notices and an event through the stream, until both frames are back.
void BM_TwoDisplaysWithEvents(benchmark::State& state)
{
    Session s(1920);
    if (!s.root->start("987654321")) {
        state.SkipWithError("the session did not start");
        return;
    }
    const auto port = standin_core::streamPorts("wire_session_start").back();
    for (int d = 0; d < 2; ++d) {
        standin_core::setFrame(s.session, std::size_t(d), std::vector<std::uint8_t>(frameBytes(state), 7));
    }
    std::int64_t notices = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int d = 0; d < 2; ++d) {
            standin_core::rearmFrame(s.session, std::size_t(d));
            standin_core::postRgba(port, d);
            standin_core::postEvent(port, R"({"name":"update_quality_status","fps":"{\"0\":60}"})");
        }
        notices += 2;
        s.fixture.scheduler->runUntilIdle();
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    state.counters["notice_to_release_ms"] = spent.count() / double(std::max<std::int64_t>(notices / 2, 1));
    state.counters["budget_ms"] = 16.7;
    for (int d = 0; d < 2; ++d) {
        if (standin_core::frameCounts(s.session, std::size_t(d)).nexts != notices / 2) {
            state.SkipWithError("a frame was not released once");
        }
    }
}

BENCHMARK(BM_FramePath)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameMemcpy)->Arg(1920)->Arg(3840)->Unit(benchmark::kMicrosecond);
// 60 fps on each display leaves 16.7 ms per pair of frames.
BENCHMARK(BM_TwoDisplaysWithEvents)->Arg(1920)->Unit(benchmark::kMillisecond);

// At most 1.3 times the bare copy.
VARNO_BENCH_RATIO(frame1080, "1920x1080 frame path vs memcpy of the frame", "BM_FramePath/1920", "BM_FrameMemcpy/1920",
                  1 / 1.3);
VARNO_BENCH_RATIO(frame2160, "3840x2160 frame path vs memcpy of the frame", "BM_FramePath/3840", "BM_FrameMemcpy/3840",
                  1 / 1.3);

} // namespace
