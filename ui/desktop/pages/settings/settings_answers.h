#pragma once

// The core's answers the Display and Printer sections read: the hardware decoders, the
// privacy-mode implementations, the printer driver's install result and the stored numbers.
// None of them throws; each says what it could not read.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

struct HwDecodings
{
    bool h264 = false;
    bool h265 = false;
};

struct HwDecodingsAnswer
{
    HwDecodings decodings;
    // Set when the text is no JSON object: the reason, and the decoders are all off.
    std::optional<std::string> error;
};

// A JSON object whose "h264" and "h265" members are booleans; a missing or non-boolean member
// counts as false.
HwDecodingsAnswer decodeHwDecodings(std::string_view json);

struct PrivacyModeImplsAnswer
{
    // [key, label] pairs in the list's order; an element that is not a pair of texts is skipped.
    std::vector<std::pair<std::string, std::string>> impls;
    std::optional<std::string> error;
};

PrivacyModeImplsAnswer decodePrivacyModeImpls(std::string_view json);

struct InstallPrinterResult
{
    bool success = false;
    std::string msg;
};

// The "install-printer-res" event's map: "success" a boolean (or its text "true"), "msg" a text;
// anything else reads as a failure without a message.
template <class Json>
InstallPrinterResult readInstallPrinterResult(const Json& event)
{
    InstallPrinterResult result;
    if (!event.is_object()) {
        return result;
    }
    if (auto it = event.find("success"); it != event.end()) {
        result.success = it->is_boolean() ? it->template get<bool>() : it->is_string() && *it == "true";
    }
    if (auto it = event.find("msg"); it != event.end() && it->is_string()) {
        result.msg = it->template get<std::string>();
    }
    return result;
}

// A stored real: a whole decimal number in the text ("55", "55.0", "1e2"); none for the empty
// text, other text, and non-finite values.
std::optional<double> readStoredReal(std::string_view text);
// A stored integer in plain decimal; none otherwise, and outside the range of int.
std::optional<int> readStoredInteger(std::string_view text);

} // namespace ui
