#pragma once

// Work for after the window's first frame: a zero-delay timer of the instance's scheduler started
// when its window shows (at once when it already does).

#include <ui_instance.h>

#include <functional>

namespace ui {

void afterFirstFrame(UiInstance& instance, std::function<void()> work);

} // namespace ui
