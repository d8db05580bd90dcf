/*
 * Turns the text of a session's scale option into a whole percent within the limits, then into a
 * factor. The session functions share one coroutine that asks the core and parses the answer. They
 * differ in what a failed call gives: the two getters fall back to the default percent, while the
 * reader passes the core's error on.
 */
#include "custom_scale.h"

#include <platform_ffi.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace ui {

int clampCustomScalePercent(int percent)
{
    return std::clamp(percent, kMinCustomScalePercent, kMaxCustomScalePercent);
}

int parseCustomScalePercent(const std::optional<std::string>& text)
{
    if (!text) {
        return kDefaultCustomScalePercent;
    }
    std::string_view digits = *text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A lone sign leaves no digits, and all_of is true for an empty range. Without the empty test
    // "+" would fail in from_chars and come out as 1000 instead of 100.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return kDefaultCustomScalePercent;
    }
    // Any long run of digits lies beyond the limits: only its side matters.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        // On overflow from_chars leaves value at 0, which would clamp to 5. With 1001 instead, a
        // huge number ends at 1000 or, once negated below, at 5.
        value = kMaxCustomScalePercent + 1;
    }
    if (negative) {
        value = -value;
    }
    return int(std::clamp<std::int64_t>(value, kMinCustomScalePercent, kMaxCustomScalePercent));
}

double percentToScale(int percent)
{
    // Clamps again because callers may pass a percent that was never parsed: 2500 gives 10.0 and 0
    // gives 0.05.
    return clampCustomScalePercent(percent) / 100.0;
}

namespace {

Task<CoreResult<int>> readSessionCustomScalePercent(UiInstance& instance, bridge::SessionId sessionId)
{
    auto answer = co_await callCore(instance, [&sessionId](bridge::TarnwickImpl& core) {
        return core.sessionGetUiOption(sessionId, "custom_scale_percent");
    });
    if (!answer) {
        co_return answer.error();
    }
    co_return parseCustomScalePercent(answer.value());
}

} // namespace

Task<int> getSessionCustomScalePercent(UiInstance& instance, bridge::SessionId sessionId)
{
    const auto percent = co_await readSessionCustomScalePercent(instance, sessionId);
    co_return percent ? percent.value() : kDefaultCustomScalePercent;
}

Task<double> getSessionCustomScale(UiInstance& instance, bridge::SessionId sessionId)
{
    co_return percentToScale(co_await getSessionCustomScalePercent(instance, sessionId));
}

Task<CoreResult<double>> readSessionCustomScale(UiInstance& instance, bridge::SessionId sessionId)
{
    const auto percent = co_await readSessionCustomScalePercent(instance, sessionId);
    if (!percent) {
        co_return percent.error();
    }
    co_return percentToScale(percent.value());
}

} // namespace ui
