#pragma once

// The window's opacity follows the dock panel's fades in steps of 1/20, so one fade sends at most
// 21 values to the window system and never the same value twice in a row.

#include <cmath>
#include <optional>

namespace ui::cm {

// round(value × 20) / 20, halves up.
inline double opacityStep(double value)
{
    return std::floor(value * 20 + 0.5) / 20;
}

// Remembers the last opacity applied; `next` answers the step to apply, or none when it equals the
// last one. `forget` makes the next value apply whatever it is.
class OpacityStepper
{
public:
    std::optional<double> next(double value)
    {
        const double step = opacityStep(value);
        if (m_last && *m_last == step) {
            return std::nullopt;
        }
        m_last = step;
        return step;
    }
    void forget() { m_last.reset(); }

private:
    std::optional<double> m_last = 1.0;
};

} // namespace ui::cm
