/*
 * Converts overlay positions to and from text, clamps them to a view and writes changes back late.
 * load() reads the option and creates the debouncer; from then on update() changes the position at
 * once and restarts the delay, after which store() formats the latest value and sends it to the
 * core. tryAdjust() goes through update() as well, so a correction is stored like a drag. Before
 * load() a position can be changed, but it lives in memory only.
 */
#include "draggable_positions.h"

#include <platform_ffi.h>

#include <ui_log.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ui {
namespace {

constexpr double kBottomMargin = 28;

// The whole text must be one number: "1x" stops early and an empty part does not parse. "1e999"
// fails as out of range, while "nan" and "inf" do parse and are turned away by the isfinite check.
std::optional<double> readFinite(std::string_view text)
{
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string formatShortestDouble(double value)
{
    // The shortest digits that read back come from the scientific form; the layout follows.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc()) {
        return "0.0";
    }
    std::string_view text(buffer, std::size_t(end - buffer));
    std::string sign;
    if (text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    }
    // These have no exponent part, so they must leave before the search for 'e'.
    if (text == "inf" || text == "nan") {
        return sign + std::string(text);
    }
    // Splits the text into bare digits and an exponent: 123.456 arrives as "1.23456e+02" and gives
    // "123456" and 2.
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            digits += c;
        }
    }
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    if (exponent < -4 || exponent >= 16) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1) {
            mantissa += "." + digits.substr(1);
        }
        const int magnitude = std::abs(exponent);
        return sign + mantissa + (exponent < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
    }
    // 0.00015 has digits "15" and exponent -4, so three zeros go in between: "0.00015".
    if (exponent < 0) {
        return sign + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    const auto whole = std::size_t(exponent + 1);
    // 20 has the digit "2" and two whole places, so one zero is added: "20.0".
    if (digits.size() <= whole) {
        return sign + digits + std::string(whole - digits.size(), '0') + ".0";
    }
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string formatDraggablePosition(QPointF position)
{
    return formatShortestDouble(position.x()) + "," + formatShortestDouble(position.y());
}

std::optional<QPointF> decodeDraggablePosition(std::string_view stored)
{
    const auto comma = stored.find(',');
    if (comma == std::string_view::npos || stored.find(',', comma + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto x = readFinite(stored.substr(0, comma));
    const auto y = readFinite(stored.substr(comma + 1));
    if (!x || !y) {
        return std::nullopt;
    }
    return QPointF(*x, *y);
}

QPointF keptOnScreen(QPointF position, QSizeF box, QSizeF view)
{
    double x = position.x();
    double y = position.y();
    // The far edges are applied first and zero last, which is what lets the top-left corner win
    // for a box larger than the view.
    if (x + box.width() > view.width()) {
        x = view.width() - box.width();
    }
    if (y + box.height() > view.height() - kBottomMargin) {
        y = view.height() - kBottomMargin - box.height();
    }
    return {std::max(x, 0.0), std::max(y, 0.0)};
}

QPointF draggedBy(QPointF position, QPointF delta, QSizeF box, QSizeF view)
{
    auto clamp = [](double value, double extent, double limit) {
        // Without the bottom margin a drag may end lower than keptOnScreen() allows: a box 350
        // high in a view of 800 can be dragged to y 450, and a later tryAdjust() lifts it to 422.
        if (value + extent > limit) {
            value = limit - extent;
        }
        return std::max(value, 0.0);
    };
    return {clamp(position.x() + delta.x(), box.width(), view.width()),
            clamp(position.y() + delta.y(), box.height(), view.height())};
}

DraggableKeyPosition::DraggableKeyPosition(std::string key)
    : m_key(std::move(key))
{}

void DraggableKeyPosition::load(UiInstance& instance)
{
    m_instance = &instance;
    const auto stored = callCore(instance, [this](auto& core) { return core.getLocalUiOption(m_key); });
    const auto decoded = stored ? decodeDraggablePosition(*stored) : std::nullopt;
    // Set directly and not through update(), so that loading does not schedule a write of what was
    // just read.
    m_position = decoded.value_or(kUnset);
    m_store = std::make_unique<Debouncer>(instance.scheduler(), kStoreDelayMs);
}

void DraggableKeyPosition::update(QPointF position)
{
    m_position = position;
    if (m_store) {
        m_store->call([this] { store(); });
    }
}

void DraggableKeyPosition::tryAdjust(double width, double height, double scale, QSizeF view)
{
    const QPointF kept = keptOnScreen(m_position, QSizeF(width * scale, height * scale), view);
    // An unset position counts as outside: it becomes (0, 0) here and is no longer invalid. A
    // caller with its own default must check isInvalid() first.
    if (kept != m_position) {
        update(kept);
    }
}

void DraggableKeyPosition::store()
{
    const std::string text = formatDraggablePosition(m_position);
    // m_instance is set by now, because store() is only reached through the debouncer that load()
    // creates.
    auto call = callCore(*m_instance, [&](auto& core) { return core.setLocalUiOption(m_key, text); });
    // The call and the key are passed as parameters, which live in the coroutine's frame; captures
    // would die with the temporary lambda at the first suspension. A failure is only logged, and
    // the position in memory stays.
    m_instance->spawn(
        [](Task<CoreResult<void>> call, std::string key) -> Task<void> {
            const auto stored = co_await std::move(call);
            if (!stored) {
                log::warn("ui::overlay", "storing " + key + " failed: " + stored.error().message);
            }
        }(std::move(call), m_key),
        "storeDraggablePosition");
}

DraggablePositions& DraggablePositions::of(UiInstance& instance)
{
    return instance.registry().permanent<DraggablePositions>();
}

void DraggablePositions::load(UiInstance& instance)
{
    auto& positions = of(instance);
    for (auto* position : {&positions.chat, &positions.mobileActions, &positions.iOS}) {
        position->load(instance);
    }
}

} // namespace ui
