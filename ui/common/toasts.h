#pragma once

// Short notices in the window's root overlay, over every page and dialog. Texts are shown as
// given (callers translate them). Without a root overlay nothing is shown.

#include <ui_instance.h>

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace ui {

inline constexpr std::int64_t kToastMs = 3000;
inline constexpr std::int64_t kActionToastMs = 8000;
inline constexpr QPointF kToastAlignment{0.0, 0.8};

// Ignores the pointer: clicks reach what lies beneath. `textColor` replaces the toast text colour.
void showToast(UiInstance& instance, const std::string& text, QPointF alignment = kToastAlignment,
               std::optional<QColor> textColor = std::nullopt);

// A card with the message and one action button; removed once, by its button or after 8 s. The
// button removes the card, then runs the action.
void showActionToast(UiInstance& instance, const std::string& message, const std::string& actionLabel,
                     std::function<void()> action);

// An untimed notice pinned to the top of the root overlay (below a tab bar), centred, as wide as
// its maximum width allows, kept there as the window
// resizes. Answers its close function (the first call removes it, later ones do nothing);
// `onClosed` runs once when it goes by any route, also with the window. Without a root overlay
// `content` is deleted, `onClosed` runs and the close function does nothing.
std::function<void()> showPinnedNotice(UiInstance& instance, QWidget* content, std::function<void()> onClosed);

} // namespace ui
