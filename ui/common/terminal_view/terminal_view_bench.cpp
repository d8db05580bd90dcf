// The terminal view: a full paint of a 200 x 60 screen whose attributes change at every cell
// against one QPainter::drawText per row of the same text; a flood of output through the model
// with the view shown, in paints per second; mouse motion in any-event tracking, its report rate
// and its longest stall.

#include "terminal_mouse_interaction.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <fake_clipboard.h>
#include <ffi.h>
#include <manual_frame_notifier.h>
#include <terminal_model.h>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <thread>

namespace ui {
namespace {

constexpr int kColumns = 200;
constexpr int kRows = 60;

// A view of exactly kColumns x kRows cells over its own emulator.
struct ViewWorld
{
    // The 10 and 4 extra pixels are the view's margins, 5 left and right and 2 above and below, so
    // the grid comes out at exactly kColumns x kRows.
    explicit ViewWorld(Scheduler& scheduler)
        : layer(controller, scheduler, clipboard, TerminalView::Options{})
    {
        const QSize cell = layer.view().cellSize();
        layer.resize(kColumns * cell.width() + 10, kRows * cell.height() + 4);
        layer.show();
        // Delivers the pending show and resize events. The emulator takes its size from the shown
        // view, so this must come before a benchmark writes to the terminal.
        QCoreApplication::processEvents();
    }
    // The order of these members matters: the layer holds on to the controller and clipboard, and
    // the controller to the emulator, so the layer is built last and destroyed first.
    terminal::TerminalEmulator terminal;
    terminal::TerminalController controller{terminal};
    testing::FakeClipboard clipboard;
    TerminalMouseInteraction layer;
};

std::string rowText(int row)
{
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
        // Stays within '!' to 'z' (33 to 122), so there is no blank and no control byte. Each row
        // starts 7 characters further on: row 0 with '!', row 1 with '('.
        text.push_back(char('!' + (row * 7 + column) % 90));
    }
    return text;
}

void BM_FullPaintChangingAttributes(benchmark::State& state)
{
    testing::benchApp("terminal_view_bench");
    ManualScheduler scheduler;
    ViewWorld world(scheduler);
    // A colour, bold, underline or inverse change at every cell.
    for (int row = 0; row < kRows; ++row) {
        const std::string text = rowText(row);
        // Addresses the row directly (CUP counts from 1) instead of ending lines with a newline,
        // so filling the last column neither wraps nor scrolls the screen.
        std::string line = "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int column = 0; column < kColumns; ++column) {
            // k numbers the cells across the whole screen. The leading 0 resets the cell before
            // it, and k % 7 gives neighbours different colours. Cell 15 gets "0;32;1;4": colour 31
            // + 1, bold as a multiple of 3, underlined as a multiple of 5, not inverse.
            const int k = row * kColumns + column;
            line += "\x1b[0;" + std::to_string(31 + k % 7) + (k % 3 == 0 ? ";1" : "") + (k % 5 == 0 ? ";4" : "") +
                    (k % 11 == 0 ? ";7" : "") + "m" + text[std::size_t(column)];
        }
        world.terminal.write(line);
    }
    QWidget* viewport = world.layer.view().viewport();
    // Allocated once outside the timed loop, with the same size and format as in
    // BM_DrawTextPerRow, so that the ratio compares painting alone.
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Calls the viewport's paint directly, so no frame tick of the manual scheduler is needed.
        // The empty flags leave out the window background and child widgets.
        viewport->render(&image, QPoint(), QRegion(), {});
    }
}
BENCHMARK(BM_FullPaintChangingAttributes)->Unit(benchmark::kMillisecond);

void BM_DrawTextPerRow(benchmark::State& state)
{
    testing::benchApp("terminal_view_bench");
    ManualScheduler scheduler;
    // Used here only for its cell and viewport sizes; the timed loop never paints this view.
    ViewWorld world(scheduler);
    QFont font;
    font.setFamilies(terminalPageTextStyle().families);
    font.setPixelSize(terminalPageTextStyle().fontSizePx);
    std::vector<QString> rows;
    for (int row = 0; row < kRows; ++row) {
        // Converted to QString up front to keep the conversion out of the baseline's time.
        rows.push_back(QString::fromStdString(rowText(row)));
    }
    const QSize cell = world.layer.view().cellSize();
    QImage image(world.layer.view().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::black);
        painter.setFont(font);
        painter.setPen(Qt::white);
        for (int row = 0; row < kRows; ++row) {
            // drawText takes the baseline, not the top of the text, hence the 12 pixels added to
            // the row's top edge.
            painter.drawText(QPointF(5, 2 + row * cell.height() + 12), rows[std::size_t(row)]);
        }
    }
}
BENCHMARK(BM_DrawTextPerRow)->Unit(benchmark::kMillisecond);

// A flood of "data" events through the terminal model, its view shown on a real-time scheduler:
// the paints per second of that scheduler's time (the frame ticks allow 60).
void BM_OutputFloodPaints(benchmark::State& state)
{
    testing::benchApp("terminal_view_bench");
    constexpr std::size_t kFloodBytes = 16u << 20;
    std::string chunk;
    for (int k = 0; chunk.size() < 4096; ++k) {
        chunk += "\x1b[3" + std::to_string(k % 8) + "mline " + std::to_string(k) + " of the flood\x1b[0m\r\n";
    }
    // The loop above overshoots, so the chunk is cut to exactly 4096 bytes, possibly in the middle
    // of a line. The 16 MiB flood is then 4096 events.
    chunk.resize(4096);
    // Base64 because the escape and line-end bytes may not stand raw in a JSON string. The
    // terminal_id must match the id the model is registered under below.
    const std::string event = R"({"name":"terminal_response","type":"data","terminal_id":1,"data":")" +
                              QByteArray::fromStdString(chunk).toBase64().toStdString() + R"("})";
    double paintsPerSecond = 0;
    for (auto _ : state) {
        testing::InstanceFixture fixture;
        fixture.init();
        std::shared_ptr<FFI> sessionRoot = FFI::create(*fixture.instance);
        FFI& root = *sessionRoot;
        terminal::testing::ManualFrameNotifier frames;
        TerminalModel model(root, 1, frames, [](QString) -> Task<bool> { co_return true; });
        root.registerTerminalModel(1, model);
        QtScheduler clock;
        testing::FakeClipboard clipboard;
        TerminalMouseInteraction layer(model.terminalController(), clock, clipboard, TerminalView::Options{});
        layer.resize(1000, 600);
        layer.show();
        QCoreApplication::processEvents();
        frames.drawFrame();
        // Taken after the first show has been processed, so the paints of opening the view do not
        // count towards the flood.
        const int before = layer.view().paintCount();
        const std::int64_t start = clock.nowMs();
        // Counts decoded bytes, not the longer base64 text. The event is parsed anew on each pass,
        // so JSON parsing is part of the measured time.
        for (std::size_t sent = 0; sent < kFloodBytes; sent += chunk.size()) {
            root.routeTerminalResponse(nlohmann::ordered_json::parse(event));
            QCoreApplication::processEvents();
        }
        const double seconds = double(clock.nowMs() - start) / 1000.0;
        // The lower bound keeps the division finite if the clock has not moved by a whole
        // millisecond.
        paintsPerSecond = double(layer.view().paintCount() - before) / std::max(seconds, 0.001);
        // The model is a local of this iteration, so it leaves the root's registry before it is
        // destroyed.
        root.unregisterTerminalModel(1);
    }
    state.counters["paints_per_s"] = paintsPerSecond;
}
BENCHMARK(BM_OutputFloodPaints)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1000 move events a second for one second in any-event tracking: every move is a report, so
// none is coalesced away.
void BM_MouseMotionAnyEvent(benchmark::State& state)
{
    testing::benchApp("terminal_view_bench");
    QtScheduler clock;
    ViewWorld world(clock);
    // 1003 turns on reports for motion without a button, 1006 selects the SGR form of the report.
    world.terminal.write("\x1b[?1003h\x1b[?1006h");
    std::size_t reports = 0;
    world.terminal.onOutput = [&](std::string_view bytes) {
        // An SGR report holds a single escape byte, so counting escapes counts reports even if
        // several arrive in one call.
        reports += std::size_t(std::count(bytes.begin(), bytes.end(), '\x1b'));
    };
    QWidget* viewport = world.layer.view().viewport();
    double longestStallMs = 0;
    double rate = 0;
    for (auto _ : state) {
        reports = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 1000; ++k) {
            // Due times are measured from the start, not from the previous event, so a slow event
            // does not push back the rest: late ones follow without sleeping until the schedule is
            // met again.
            const auto due = start + std::chrono::microseconds(1000 * k);
            std::this_thread::sleep_until(due);
            const QPointF point(10 + (k * 3) % 1000, 10 + (k * 7) % 500);
            // Read after the sleep, so a stall covers only the handling of the event and what it
            // queued.
            const auto before = std::chrono::steady_clock::now();
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton, {});
            QCoreApplication::sendEvent(viewport, &move);
            QCoreApplication::processEvents();
            longestStallMs =
                std::max(longestStallMs,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        }
        // The last event is due at 999 ms, so 1000 reports without delay come to about 1001 per
        // second.
        rate = double(reports) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["reports_per_s"] = rate;
    state.counters["longest_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_MouseMotionAnyEvent)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace ui

// At most three times one drawText per row of the same text.
VARNO_BENCH_RATIO(terminal_full_paint,
                  "terminal view full paint (200 x 60, attributes at every cell) vs drawText per row",
                  "BM_FullPaintChangingAttributes", "BM_DrawTextPerRow", 1 / 3.0);
