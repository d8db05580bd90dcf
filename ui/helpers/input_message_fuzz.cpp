// Messages built from arbitrary texts and numbers: nlohmann must read back exactly what went in,
// with texts that are not UTF-8 repaired the way the bridge repairs them.

#include "decoders.h"
#include "input_messages.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Aborting turns a failed expectation into a crash, which the fuzzer reports with its input.
void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// Parsing without exceptions yields a discarded value for bad JSON, which check catches. The
// ordered type keeps members as written, so their order can be tested.
nlohmann::ordered_json read(const std::string& text)
{
    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    check(!json.is_discarded());
    return json;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Two 8-byte numbers and one modifier byte take 17 bytes, leaving at least 3 for the text.
    if (size < 20) {
        return 0;
    }
    std::int64_t x = 0;
    std::int64_t y = 0;
    double d = 0;
    std::memcpy(&x, data, 8);
    std::memcpy(&y, data + 8, 8);
    // Shares its bytes with x, so arbitrary bit patterns, including NaN and infinities, reach the
    // double parameters.
    std::memcpy(&d, data, 8);
    const helpers::Modifiers modifiers{(data[16] & 1) != 0, (data[16] & 2) != 0, (data[16] & 4) != 0,
                                       (data[16] & 8) != 0};
    const std::string text(reinterpret_cast<const char*>(data + 17), size - 17);
    const std::string repaired = bridge::repairUtf8(text);

    const auto scroll = read(helpers::touchScrollMessage(text, x, modifiers));
    check(scroll["id"] == repaired && scroll["type"] == "wheel" && scroll["y"] == std::to_string(x));
    // Three own members plus one per held modifier: a modifier byte of 5 means ctrl and alt, so 5
    // members.
    check(scroll.size() == 3u + modifiers.ctrl + modifiers.shift + modifiers.alt + modifiers.command);

    // Cutting at four bytes can split a UTF-8 sequence, so this piece is repaired separately from
    // the whole text.
    const std::string type = text.substr(0, 4);
    const auto pointer = read(helpers::pointerMessage(type, x, x, y, modifiers));
    check(pointer["type"] == bridge::repairUtf8(type) && pointer["buttons"] == helpers::buttonName(x));
    check(pointer.begin().key() == "buttons");

    const auto wheel = read(helpers::wheelStepMessage(d, static_cast<double>(y)));
    // One axis at most may move, whatever the deltas.
    check(wheel.size() == 3 && (wheel["x"] == "0" || wheel["y"] == "0"));

    const auto pan = read(helpers::touchPanMessage(text, x, y, modifiers));
    check(pan["k"] == "touch" && pan["v"]["t"] == repaired && pan["v"]["v"]["x"] == x && pan["v"]["v"]["y"] == y);

    // An empty result means nothing is sent; otherwise the number must survive the round trip
    // unchanged.
    if (auto change = helpers::pinchScaleChange(d, static_cast<double>(y) / 1000)) {
        check(read(helpers::touchScaleMessage(*change))["v"]["v"] == *change);
    }
    return 0;
}
