// A UI benchmark's main window over the stand-in core, for the whole run: the instance in the
// light theme with its window-wide root, and the reference a list rebuild is timed against.
#pragma once

#include <app_harness.h>
#include <bench_app.h>
#include <ffi.h>
#include <theme.h>

#include <benchmark/benchmark.h>

#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace ui::testing {

struct BenchRoot
{
    explicit BenchRoot(const char* name)
    {
        benchApp(name);
        fixture.init("main");
        MyTheme::applyToWindow(*fixture.instance, ThemeMode::light);
        fixture.instance->registry().put<FFI>("", root, true);
    }

    InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
};

// `count` plain labels ("<prefix> <i>") in a column, laid out by `layOut` and deleted: what a
// list of `count` rows costs at the least.
template <class LayOut>
void plainLabelColumn(benchmark::State& state, int count, const QString& prefix, LayOut layOut)
{
    for (auto _ : state) {
        auto content = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(content.get());
        for (int i = 0; i < count; ++i) {
            column->addWidget(new QLabel(prefix + ' ' + QString::number(i)));
        }
        layOut(*content);
        benchmark::DoNotOptimize(column->itemAt(count - 1)->geometry());
        content.reset();
    }
}

} // namespace ui::testing
