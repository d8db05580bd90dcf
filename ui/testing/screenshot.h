#pragma once

class QWidget;

#include <string>

namespace ui::testing {

// Grabs the widget into <build>/screenshots/<name>.png and answers the path (empty on failure).
std::string screenshot(QWidget& widget, const std::string& name);

} // namespace ui::testing
