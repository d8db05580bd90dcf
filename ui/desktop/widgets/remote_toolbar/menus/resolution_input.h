#pragma once

// The resolutions menu's outside input as sizes: the "WxH" value of an entry, the two custom
// fields (digits only, at most 4) and the local main display's JSON. An accepted size is 1..9999
// in both dimensions: a 0 x 0 display is never asked for.

#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct ResolutionSize
{
    int width = 0;
    int height = 0;
    friend bool operator==(const ResolutionSize&, const ResolutionSize&) = default;
};

// What the custom fields accept as typed: digits only, at most 4.
inline constexpr const char* kResolutionFieldPattern = "[0-9]{0,4}";

// A field's text as a side: 1 to 4 digits, above 0; else none.
std::optional<int> parseResolutionSide(std::string_view text);
std::optional<ResolutionSize> parseResolutionFields(std::string_view width, std::string_view height);
// "1920x1080": exactly two sides split at "x".
std::optional<ResolutionSize> parseResolutionValue(std::string_view value);

struct MainDisplayAnswer
{
    std::optional<ResolutionSize> size;
    // Set when the text does not decode.
    std::optional<std::string> error;
};
// {"w": …, "h": …}; empty text gives neither a size nor an error.
MainDisplayAnswer parseMainDisplay(const std::string& text);

} // namespace ui
