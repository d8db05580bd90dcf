#pragma once

// The entries of the remote session's menus as plain records: the menus (other views) turn them
// into actions, check items and radio items. Labels are translated already; an empty callback
// makes its entry disabled.

#include <functional>
#include <optional>
#include <string>

namespace ui {

// A small button drawn at the end of an entry, with its own action.
struct TrailingAction
{
    std::string icon;
    double scale = 1.0;
    std::function<void()> onPressed;
};

struct TTextMenu
{
    std::string label;
    std::function<void()> onPressed;
    std::optional<TrailingAction> trailing;
    // Drawn as a divider; the other fields are ignored.
    bool divider = false;

    bool enabled() const { return bool(onPressed); }
};

struct TToggleMenu
{
    std::string label;
    bool value = false;
    // Called with the new state; an empty argument is ignored.
    std::function<void(std::optional<bool>)> onChanged;

    bool enabled() const { return bool(onChanged); }
};

template <class T>
struct TRadioMenu
{
    std::string label;
    T value;
    // The group's choice when the list was built.
    T groupValue;
    // Called with `value` when chosen; an empty argument is ignored.
    std::function<void(std::optional<T>)> onChanged;

    bool selected() const { return value == groupValue; }
    bool enabled() const { return bool(onChanged); }
};

} // namespace ui
