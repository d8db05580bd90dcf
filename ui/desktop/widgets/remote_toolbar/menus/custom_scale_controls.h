#pragma once

// The custom scale behind the display menu's slider row: a percent of 5..1000 on a slider whose
// first third covers 5..100 % and whose rest covers 100..1000 %. Each change is announced at
// once; the core is written once, 300 ms after the last change of a burst. QtCore only.

#include <scheduler.h>
#include <session_id.h>

#include <functional>
#include <memory>

namespace ui {

class CanvasModel;
class UiInstance;

class CustomScaleControls
{
public:
    static constexpr double kHundredPercentPos = 1.0 / 3.0;
    static constexpr double kSnapWindow = 0.006;
    static constexpr int kSliderDivisions = 995;
    static constexpr std::int64_t kApplyDelayMs = 300;

    CustomScaleControls(UiInstance& instance, bridge::SessionId sessionId, CanvasModel& canvas,
                        std::function<void(int)> onChanged = {});
    // A pending apply is dropped unapplied.
    ~CustomScaleControls();
    CustomScaleControls(const CustomScaleControls&) = delete;
    CustomScaleControls& operator=(const CustomScaleControls&) = delete;

    static double mapPercentToPos(int percent);
    // Rounded half away from zero, clamped to 5..1000.
    static int mapPosToPercent(double pos);
    static double snapNormalizedPos(double pos);

    int percent() const;
    double position() const;

    // Reads the stored percent; until it arrives (or when it fails) the controls show 100.
    void loadInitial();
    void onSliderChanged(double pos);
    // By +1 or -1, clamped.
    void nudgeScale(int delta);

    struct State;

private:
    void take(int percent, double pos);

    std::shared_ptr<State> m_state;
    Debouncer m_apply;
};

} // namespace ui
