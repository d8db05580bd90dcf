#pragma once

// The Qt side of a window theme: the style sheet generated from the scheme and the component
// settings, and the proxy style carrying the style hints a sheet cannot set.

#include "theme_data.h"

#include <QString>

class QStyle;

namespace ui {

// "rgba(r, g, b, a)" for a style sheet.
QString cssColor(const QColor& color);

QString windowStyleSheet(const ColorScheme& scheme, const TextTheme& text);

// Tool tips wake after this long; QStyle::SH_ToolTip_WakeUpDelay.
inline constexpr int kToolTipWakeUpDelayMs = 1500;

// The one process-wide proxy of the application style; it lives as long as the QApplication.
QStyle* varnoStyle();

} // namespace ui
