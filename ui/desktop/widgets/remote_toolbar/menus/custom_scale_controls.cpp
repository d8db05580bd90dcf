/*
 * Keeps a percent and a slider position in step, reports a change at once and writes it to the
 * core later. Slider moves and nudges both end in take(), which updates the shared state,
 * announces the percent and hands the write to the debouncer. applyScale then stores the percent,
 * switches the view style to custom where needed, updates the canvas and announces again. The
 * coroutines hold the state weakly and lock it again after waiting, so the controls may be
 * destroyed while a core call is under way.
 */
#include "custom_scale_controls.h"

#include <canvas_model.h>
#include <custom_scale.h>
#include <platform_ffi.h>
#include <ui_instance.h>
#include <ui_log.h>

#include <cmath>
#include <string>

namespace ui {

namespace {
constexpr std::string_view kLogTarget = "ui::custom_scale";
} // namespace

// Held by shared_ptr so that the coroutines and the debounced callback can tell through a weak_ptr
// whether the controls still exist. The instance and the canvas are plain references and must
// outlive the controls.
struct CustomScaleControls::State
{
    UiInstance& instance;
    bridge::SessionId sessionId;
    CanvasModel& canvas;
    std::function<void(int)> onChanged;
    int percent = kDefaultCustomScalePercent;
    double pos = 0.0;

    void announce(int value) const
    {
        if (onChanged) {
            onChanged(value);
        }
    }
};

namespace {

using State = CustomScaleControls::State;

Task<void> applyScale(std::weak_ptr<State> weak, int requested)
{
    auto state = weak.lock();
    if (!state) {
        co_return;
    }
    const int percent = clampCustomScalePercent(requested);
    state->percent = percent;
    UiInstance& instance = state->instance;
    const bridge::SessionId session = state->sessionId;
    // Kept across the waits below, this reference would hold the state alive after the controls
    // are gone, and the later lock() could not notice it.
    state.reset();

    const std::string text = std::to_string(percent);
    auto stored = co_await callCore(
        instance, [&](auto& core) { return core.sessionSetUiOption(session, "custom_scale_percent", text); });
    if (!stored) {
        log::debug(kLogTarget, "[CustomScale] Apply failed: " + stored.error().message);
        co_return;
    }
    auto style = co_await callCore(instance, [&](auto& core) { return core.sessionGetViewStyle(session); });
    if (!style) {
        log::debug(kLogTarget, "[CustomScale] Apply failed: " + style.error().message);
        co_return;
    }
    // A session without a stored style also differs from "custom" and is switched.
    if (style.value() != std::optional<std::string>("custom")) {
        const std::string custom = "custom";
        auto set = co_await callCore(instance, [&](auto& core) { return core.sessionSetViewStyle(session, custom); });
        if (!set) {
            log::debug(kLogTarget, "[CustomScale] Apply failed: " + set.error().message);
            co_return;
        }
    }
    state = weak.lock();
    if (!state) {
        co_return;
    }
    CanvasModel& canvas = state->canvas;
    state.reset();
    co_await canvas.updateViewStyle();
    if (auto after = weak.lock()) {
        after->announce(percent);
    }
}

Task<void> loadInitialPercent(std::weak_ptr<State> weak)
{
    auto state = weak.lock();
    if (!state) {
        co_return;
    }
    UiInstance& instance = state->instance;
    const bridge::SessionId session = state->sessionId;
    state.reset();
    auto scale = co_await readSessionCustomScale(instance, session);
    state = weak.lock();
    if (!state) {
        co_return;
    }
    if (!scale) {
        log::debug(kLogTarget, "[CustomScale] Failed to get initial value: " + scale.error().message);
        co_return;
    }
    // The value read is a factor: 5.5 becomes 550. Rounding comes before the conversion because a
    // product such as 0.29 * 100 lies just below 29 and would be cut to 28.
    state->percent = clampCustomScalePercent(int(std::lround(scale.value() * 100.0)));
    state->pos = CustomScaleControls::mapPercentToPos(state->percent);
}

} // namespace

CustomScaleControls::CustomScaleControls(UiInstance& instance, bridge::SessionId sessionId, CanvasModel& canvas,
                                         std::function<void(int)> onChanged)
    : m_state(std::make_shared<State>(State{instance, std::move(sessionId), canvas, std::move(onChanged)}))
    , m_apply(instance.scheduler(), kApplyDelayMs)
{}

CustomScaleControls::~CustomScaleControls()
{
    m_apply.cancel();
}

// Two linear pieces that meet at 100 %. 550 gives 1/3 + 450/900 * 2/3 = 2/3; 100 itself takes the
// lower piece, where 95/95 yields exactly kHundredPercentPos.
double CustomScaleControls::mapPercentToPos(int percent)
{
    const int q = clampCustomScalePercent(percent);
    if (q > kDefaultCustomScalePercent) {
        return kHundredPercentPos + (q - 100) / 900.0 * (2.0 / 3.0);
    }
    return (q - 5) / 95.0 * kHundredPercentPos;
}

int CustomScaleControls::mapPosToPercent(double pos)
{
    // NaN fails both range checks and would reach the conversion to int, which is undefined for
    // it.
    if (std::isnan(pos) || pos <= 0.0) {
        return kMinCustomScalePercent;
    }
    if (pos >= 1.0) {
        return kMaxCustomScalePercent;
    }
    const double percent = pos > kHundredPercentPos ? 100.0 + (pos - kHundredPercentPos) / (2.0 / 3.0) * 900.0
                                                    : 5.0 + pos / kHundredPercentPos * 95.0;
    return clampCustomScalePercent(int(std::round(percent)));
}

double CustomScaleControls::snapNormalizedPos(double pos)
{
    if (std::isnan(pos)) {
        return 0.0;
    }
    // 0.338 is about 0.0047 from one third and snaps; 0.34 is about 0.0067 away and stays.
    if (std::abs(pos - kHundredPercentPos) <= kSnapWindow) {
        return kHundredPercentPos;
    }
    return std::clamp(pos, 0.0, 1.0);
}

int CustomScaleControls::percent() const
{
    return m_state->percent;
}

double CustomScaleControls::position() const
{
    return m_state->pos;
}

void CustomScaleControls::loadInitial()
{
    m_state->instance.spawn(loadInitialPercent(m_state), "custom scale read");
}

void CustomScaleControls::onSliderChanged(double pos)
{
    const double snapped = snapNormalizedPos(pos);
    const int percent = mapPosToPercent(snapped);
    // Both have to match: 0.0 and 0.001 both mean 5 %, yet the thumb still has to follow the
    // pointer.
    if (percent == m_state->percent && snapped == m_state->pos) {
        return;
    }
    take(percent, snapped);
}

void CustomScaleControls::nudgeScale(int delta)
{
    const int percent = clampCustomScalePercent(m_state->percent + delta);
    take(percent, mapPercentToPos(percent));
}

void CustomScaleControls::take(int percent, double pos)
{
    // The state is set before the announcement, so a listener that reads percent() or position()
    // gets the new pair.
    m_state->percent = percent;
    m_state->pos = pos;
    m_state->announce(percent);
    std::weak_ptr<State> weak = m_state;
    m_apply.call([weak, percent] {
        if (auto state = weak.lock()) {
            state->instance.spawn(applyScale(weak, percent), "custom scale apply");
        }
    });
}

} // namespace ui
