// Hover moves through the remote page's stack (the overlay, the key region, the image view with
// the page's pointer watch, into the input model) against the same moves sent to a bare counting
// widget: the stack may cost at most four times as much.

#include "remote_page.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

#include <memory>

namespace {

class CountingWidget : public QWidget
{
public:
    int moves = 0;

protected:
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

struct ShownPage
{
    ShownPage()
    {
        fx.init("main");
        fx.instance->window()->resize(1280, 736);
        ui::RemotePageArgsFull args;
        args.id = "987654321";
        page = new ui::RemotePage(*fx.instance, args, fx.instance->window());
        page->setGeometry(1, 29, 1278, 706);
        fx.instance->window()->show();
        QCoreApplication::processEvents();
        fx.scheduler->runUntilIdle();
    }
    ui::testing::InstanceFixture fx;
    ui::RemotePage* page = nullptr;
};

// Moves given to the top-level window, which finds the widget under the pointer as Qt does.
void hover(benchmark::State& state, QWidget& window)
{
    QWindow* handle = window.windowHandle();
    int x = 0;
    for (auto _ : state) {
        x = (x + 7) % 1000;
        const QPointF at(100 + x, 300);
        QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(handle, &move);
    }
}

void BM_HoverThroughRemotePage(benchmark::State& state)
{
    ui::testing::benchApp("remote_page_bench");
    static auto* shown = new ShownPage();
    hover(state, *shown->fx.instance->window());
}

void BM_HoverOnBareWidget(benchmark::State& state)
{
    ui::testing::benchApp("remote_page_bench");
    static auto* bare = [] {
        auto* widget = new CountingWidget();
        widget->resize(1278, 706);
        widget->setMouseTracking(true);
        widget->show();
        return widget;
    }();
    hover(state, *bare);
}

} // namespace

BENCHMARK(BM_HoverThroughRemotePage)->Iterations(100000);
BENCHMARK(BM_HoverOnBareWidget)->Iterations(100000);
// The names as the runs report them: a fixed iteration count is part of the name.
VARNO_BENCH_RATIO(remote_page_hover, "remote page hover dispatch", "BM_HoverThroughRemotePage/iterations:100000",
                  "BM_HoverOnBareWidget/iterations:100000", 0.25);
