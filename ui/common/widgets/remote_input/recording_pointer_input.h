/*
 * Turns each call that a pointer region makes on its input into one line of text, in call order,
 * so that a test can compare a run of events with a list of strings. RecordingPointerInput keeps
 * no record itself: it formats the arguments with the text overloads and adds the line to a
 * PointerCalls owned by the test, which also supplies the view-only flag.
 */
#pragma once

// A pointer input that writes down every call, for the region tests and the benchmark.

#include "pointer_input.h"

#include <cmath>
#include <string>
#include <vector>

namespace ui::remote_input::testing {

struct PointerCalls
{
    std::vector<std::string> calls;
    Rx<bool> viewOnly{false};
    // Only counted, not written down: the benchmark's form.
    bool countOnly = false;
    std::size_t count = 0;

    void add(std::string call)
    {
        // Counts in both forms. The text is already built by the caller here, so countOnly saves
        // the storing and not the formatting.
        ++count;
        if (!countOnly) {
            calls.push_back(std::move(call));
        }
    }
};

inline std::string text(double v)
{
    // Rounding NaN has no defined result, so it gets its own word.
    if (std::isnan(v)) {
        return "nan";
    }
    return std::to_string(static_cast<long long>(std::lround(v)));
}

inline std::string text(QPointF p)
{
    return text(p.x()) + "," + text(p.y());
}

// "kind buttons window-position local-position"
inline std::string text(const PointerEvent& e)
{
    // Indexed by the numeric value of the kind, so the order must follow the enum.
    static const char* const kinds[] = {"mouse", "touch", "stylus", "unknown"};
    return std::string(kinds[static_cast<int>(e.kind)]) + " " + std::to_string(e.buttons) + " " + text(e.position) +
           " " + text(e.localPosition);
}

class RecordingPointerInput final : public PointerInput
{
public:
    explicit RecordingPointerInput(PointerCalls& calls)
        : m_calls(calls)
    {}

    void onPointDownImage(const PointerEvent& e) override { m_calls.add("down " + text(e)); }
    void onPointMoveImage(const PointerEvent& e) override { m_calls.add("move " + text(e)); }
    void onPointUpImage(const PointerEvent& e) override { m_calls.add("up " + text(e)); }
    void onPointHoverImage(const PointerEvent& e) override { m_calls.add("hover " + text(e)); }
    void onPointerSignalImage(const ScrollSignal& s) override { m_calls.add("signal " + text(s.scrollDelta)); }
    void onPointerPanZoomStart(const PanZoomStart& e) override { m_calls.add("panZoomStart " + text(e.position)); }
    void onPointerPanZoomUpdate(const PanZoomUpdate& e) override
    {
        // The scale is written in percent because text rounds to whole numbers: 1.25 gives "125",
        // not "1".
        m_calls.add("panZoomUpdate " + text(e.panDelta) + " " + text(e.scale * 100));
    }
    void onPointerPanZoomEnd(const PanZoomEnd& e) override { m_calls.add("panZoomEnd " + text(e.position)); }
    void handlePointerDevicePos(const std::string& kind, bool isMove, const std::string& type, double x,
                                double y) override
    {
        m_calls.add("devicePos " + kind + (isMove ? " move '" : " '") + type + "' " + text(x) + "," + text(y));
    }
    bool viewOnly() const override { return m_calls.viewOnly.get(); }
    RxBase* viewOnlyChanges() override { return &m_calls.viewOnly; }

private:
    // Owned by the test and must outlive this input.
    PointerCalls& m_calls;
};

} // namespace ui::remote_input::testing
