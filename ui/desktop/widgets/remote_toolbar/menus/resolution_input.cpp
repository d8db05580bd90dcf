/*
 * Parses the menu's text into sizes, giving no value for bad input instead of throwing. The "WxH"
 * form is split and handed to the two-field parser, which runs the digit parser on both halves,
 * while the display's JSON has its own range check against the same upper bound.
 */
#include "resolution_input.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace ui {

namespace {
constexpr int kMaxSide = 9999;
} // namespace

std::optional<int> parseResolutionSide(std::string_view text)
{
    // The cap of 4 characters keeps the number at 9999 or less, so the conversion below cannot
    // overflow and its result needs no check.
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value <= 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<ResolutionSize> parseResolutionFields(std::string_view width, std::string_view height)
{
    auto w = parseResolutionSide(width);
    auto h = parseResolutionSide(height);
    if (!w || !h) {
        return std::nullopt;
    }
    return ResolutionSize{*w, *h};
}

std::optional<ResolutionSize> parseResolutionValue(std::string_view value)
{
    const auto x = value.find('x');
    if (x == std::string_view::npos || value.find('x', x + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return parseResolutionFields(value.substr(0, x), value.substr(x + 1));
}

MainDisplayAnswer parseMainDisplay(const std::string& text)
{
    MainDisplayAnswer out;
    if (text.empty()) {
        return out;
    }
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        out.error = "not JSON";
        return out;
    }
    if (!json.is_object()) {
        out.error = "not an object";
        return out;
    }
    auto side = [&](const char* key) -> std::optional<int> {
        auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer()) {
            return std::nullopt;
        }
        const auto v = it->get<std::int64_t>();
        // The range is tested on the 64-bit value, before narrowing: 4294967297 cast straight to
        // int would typically become 1 and pass.
        return v >= 1 && v <= kMaxSide ? std::optional<int>(int(v)) : std::nullopt;
    };
    auto w = side("w");
    auto h = side("h");
    if (w && h) {
        out.size = ResolutionSize{*w, *h};
    }
    return out;
}

} // namespace ui
