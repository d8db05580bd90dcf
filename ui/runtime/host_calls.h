#pragma once

// A call on this window's host channel, awaited on the instance's scheduler: the host's answer,
// null when it gives none; the host's error is thrown as std::runtime_error.

#include "task.h"
#include "ui_instance.h"

#include <nlohmann/json.hpp>

#include <string>

namespace ui {

Task<nlohmann::ordered_json> callHost(UiInstance& instance, std::string method, nlohmann::ordered_json argument);

} // namespace ui
