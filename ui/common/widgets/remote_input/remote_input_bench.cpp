// Event dispatch over a remote picture: 100,000 hover moves sent through RawPointerMouseRegion
// into an input that keeps every event, against the same events sent to a bare QWidget that
// counts them. The region adds the conversion of each Qt event and one virtual call.

#include "raw_pointer_mouse_region.h"

#include <bench_app.h>
#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <QMouseEvent>

#include <memory>
#include <vector>

namespace {

constexpr int kMoves = 100000;

using ui::PanZoomEnd;
using ui::PanZoomStart;
using ui::PanZoomUpdate;
using ui::PointerEvent;
using ui::ScrollSignal;

// Keeps the hovers it is given, as an input model that records them would.
class KeepingInput final : public ui::remote_input::PointerInput
{
public:
    explicit KeepingInput(std::vector<PointerEvent>& kept)
        : m_kept(kept)
    {}
    void onPointDownImage(const PointerEvent&) override {}
    void onPointMoveImage(const PointerEvent&) override {}
    void onPointUpImage(const PointerEvent&) override {}
    void onPointHoverImage(const PointerEvent& event) override { m_kept.push_back(event); }
    void onPointerSignalImage(const ScrollSignal&) override {}
    void onPointerPanZoomStart(const PanZoomStart&) override {}
    void onPointerPanZoomUpdate(const PanZoomUpdate&) override {}
    void onPointerPanZoomEnd(const PanZoomEnd&) override {}
    void handlePointerDevicePos(const std::string&, bool, const std::string&, double, double) override {}
    bool viewOnly() const override { return false; }
    ui::RxBase* viewOnlyChanges() override { return nullptr; }

private:
    std::vector<PointerEvent>& m_kept;
};

class CountingWidget final : public QWidget
{
public:
    CountingWidget() { setMouseTracking(true); }
    std::size_t count = 0;

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        ++count;
        event->accept();
    }
};

void hover(QWidget& to, benchmark::State& state)
{
    to.resize(1280, 720);
    to.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            const QPointF at(i % 1280, (i / 1280) % 720);
            QMouseEvent event(QEvent::MouseMove, at, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&to, &event);
        }
    }
}

void BM_HoverThroughPointerRegion(benchmark::State& state)
{
    ui::testing::benchApp("remote_input_bench");
    std::vector<PointerEvent> kept;
    kept.reserve(kMoves);
    ui::remote_input::RawPointerMouseRegion region(std::make_unique<KeepingInput>(kept), new QWidget);
    state.counters["kept"] = 0;
    hover(region, state);
    benchmark::DoNotOptimize(kept.data());
    state.counters["kept"] = double(kept.size()) / double(state.iterations());
    kept.clear();
}
BENCHMARK(BM_HoverThroughPointerRegion)->Unit(benchmark::kMillisecond);

void BM_HoverToBareWidget(benchmark::State& state)
{
    ui::testing::benchApp("remote_input_bench");
    CountingWidget widget;
    hover(widget, state);
    state.counters["kept"] = double(widget.count) / double(state.iterations());
}
BENCHMARK(BM_HoverToBareWidget)->Unit(benchmark::kMillisecond);
// At most 3 x the bare widget's dispatch.
VARNO_BENCH_RATIO(hover_dispatch, "100,000 hover moves: RawPointerMouseRegion into a recording input vs a bare QWidget",
                  "BM_HoverThroughPointerRegion", "BM_HoverToBareWidget", 1 / 3.0);

} // namespace
