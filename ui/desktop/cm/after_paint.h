#pragma once

// Work for after a widget's next frame: once the widget has painted, a zero-delay timer of the
// scheduler runs it, unless the widget is gone by then.

#include <scheduler.h>

#include <QWidget>

#include <functional>

namespace ui::cm {

void afterNextPaint(QWidget& widget, Scheduler& scheduler, std::function<void()> work);

} // namespace ui::cm
