#pragma once

// What start-up did, in order: the recording seam the start-up order tests read (one per
// instance). The window helpers that start-up calls append their step.

#include <ui_instance.h>

#include <string>
#include <vector>

namespace ui {

struct StartupTrace
{
    std::vector<std::string> steps;
};

inline StartupTrace& startupTrace(UiInstance& instance)
{
    return instance.registry().permanent<StartupTrace>();
}

} // namespace ui
