#pragma once

// Root views of the window kinds other than the main window (whose root view is
// ui/desktop/pages' DesktopTabPage): their pages arrive with their own work, and until then their
// root view names the kind and shows the launch map.

#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>

namespace ui {

// Names the window kind and prints its launch map (secrets redacted).
QWidget* makePlaceholderView(const std::string& kind, const nlohmann::ordered_json& launchMap, QWidget* parent);

} // namespace ui
