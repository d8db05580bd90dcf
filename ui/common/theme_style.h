#pragma once

// The Qt side of a window theme: `VarnoStyle`, the application's style, draws the product's
// components (buttons by their "buttonKind", scroll bars, tool tips, line edits, menus, the
// dialog frame, cards and dividers) in every styled window from that window's scheme, and is the
// platform style everywhere else. No style sheet is involved: colours and fonts reach the widgets
// through the window's palette and font, sizes through the style's metrics.

#include "theme_data.h"

#include <QColor>
#include <QPalette>
#include <QString>

class QStyle;
class QWidget;

namespace ui {

// "rgba(r, g, b, a)" for a style sheet.
QString cssColor(const QColor& color);

// The theme's button: corner radius, padding (horizontal, vertical) and label weight.
inline constexpr int kButtonRadius = 8;
inline constexpr int kButtonPaddingX = 16;
inline constexpr int kButtonPaddingY = 8;
inline constexpr int kButtonWeight = 600;

// Hidden characters of a password field; QStyle::SH_LineEdit_PasswordCharacter.
inline constexpr char16_t kPasswordCharacter = u'\u2022';

// Tool tips wake after this long; QStyle::SH_ToolTip_WakeUpDelay.
inline constexpr int kToolTipWakeUpDelayMs = 1500;

// The one process-wide style; the first call makes it the application's style, over the style
// the application had.
QStyle* varnoStyle();

// `window`, its children and its popups take the look of `scheme`, `palette` and the body font
// of `text` (again after a mode change, in place); forgotten when the window is destroyed.
void styleWindow(QWidget& window, const ColorScheme& scheme, const QPalette& palette, const TextTheme& text);

} // namespace ui
