// A "cursor_data" event handled by the cursor model (JSON numbers checked into RGBA, decoded, its
// PNG encoded) for 32 × 32 and 256 × 256 pictures, beside nlohmann parsing the event's text alone.

#include "cursor_model.h"

#include <bench_app.h>
#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

// A picture with some structure, so that the PNG's compression has work to do.
const std::string& eventText(int edge)
{
    static std::map<int, std::string> texts;
    auto& text = texts[edge];
    if (text.empty()) {
        Json colors = Json::array();
        for (int i = 0; i < edge * edge; ++i) {
            const int x = i % edge;
            const int y = i / edge;
            colors.push_back((x * 5) & 255);
            colors.push_back((y * 3) & 255);
            colors.push_back((x ^ y) & 255);
            colors.push_back(x + y < edge ? 255 : 0);
        }
        text = Json{{"name", "cursor_data"},
                    {"id", "7"},
                    {"hotx", "1"},
                    {"hoty", "1"},
                    {"width", std::to_string(edge)},
                    {"height", std::to_string(edge)},
                    {"colors", colors}}
                   .dump();
    }
    return text;
}

void BM_CursorDataHandled(benchmark::State& state)
{
    ui::testing::benchApp("cursor_bench");
    const int edge = int(state.range(0));
    const Json event = Json::parse(eventText(edge));
    ui::CursorModel model;
    model.id = "7";
    ui::TaskSet tasks;
    for (auto _ : state) {
        auto image = ui::parseCursorData(event);
        if (!image) {
            state.SkipWithError("the picture was refused");
            break;
        }
        tasks.spawn(model.updateCursorData(std::move(*image)));
    }
    if (!model.cursorDataCache.contains("7") || model.cursorDataCache.at("7")->data.isEmpty()) {
        state.SkipWithError("no PNG was made");
    }
}

void BM_CursorDataParseOnly(benchmark::State& state)
{
    const std::string& text = eventText(int(state.range(0)));
    for (auto _ : state) {
        auto parsed = Json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
}

BENCHMARK(BM_CursorDataHandled)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorDataParseOnly)->Arg(32)->Arg(256)->Unit(benchmark::kMicrosecond);

// At most three times the parse: the reference's time over ours at least 1/3.
VARNO_BENCH_RATIO(cursor_data_32, "cursor_data 32 x 32 handled vs nlohmann parse alone", "BM_CursorDataHandled/32",
                  "BM_CursorDataParseOnly/32", 0.333);
VARNO_BENCH_RATIO(cursor_data_256, "cursor_data 256 x 256 handled vs nlohmann parse alone", "BM_CursorDataHandled/256",
                  "BM_CursorDataParseOnly/256", 0.333);

} // namespace
