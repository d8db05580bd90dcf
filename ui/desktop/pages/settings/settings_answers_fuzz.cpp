// The Display and Printer sections' readers on any bytes: none throws, a decoder answer without
// an error is what the text held, a read number is finite and reads back from its text.

#include "settings_answers.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto hw = ui::decodeHwDecodings(text);
    if (hw.error && (hw.decodings.h264 || hw.decodings.h265)) {
        std::abort();
    }
    const auto privacy = ui::decodePrivacyModeImpls(text);
    if (privacy.error && !privacy.impls.empty()) {
        std::abort();
    }
    const auto event = nlohmann::json::parse(text, nullptr, false);
    const auto result = ui::readInstallPrinterResult(event);
    if (!event.is_object() && (result.success || !result.msg.empty())) {
        std::abort();
    }
    if (auto real = ui::readStoredReal(text); real && !std::isfinite(*real)) {
        std::abort();
    }
    if (auto integer = ui::readStoredInteger(text);
        integer && std::to_string(*integer) != text && text.front() != '0' && text.front() != '-') {
        std::abort();
    }
    return 0;
}
