// Arbitrary output through the tap and libvterm, fed whole and again in pieces cut where the
// input's first bytes say: the same modes, the same OSC and CSI 3 J calls in order, the same
// screen (for well-formed UTF-8). Nothing may crash on any byte sequence.

#include "terminal_emulator.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ui::terminal;

class Recording : public TerminalEmulator
{
public:
    std::vector<std::string> calls;

protected:
    void handlePrivateOsc(std::string_view code, const std::vector<std::string_view>& params) override
    {
        std::string call(code);
        for (auto p : params) {
            call.append(";").append(p);
        }
        calls.push_back(std::move(call));
    }
    void handleOversizedOsc52() override { calls.emplace_back("oversized"); }
    void handleEraseScrollback() override { calls.emplace_back("3J"); }
};

// Well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool validUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t length = b < 0x80                 ? 1
                                   : b >= 0xC2 && b <= 0xDF ? 2
                                   : b >= 0xE0 && b <= 0xEF ? 3
                                   : b >= 0xF0 && b <= 0xF4 ? 4
                                                            : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        const auto second = static_cast<unsigned char>(text[i + 1 < text.size() ? i + 1 : i]);
        if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) || (b == 0xF0 && second < 0x90) ||
            (b == 0xF4 && second > 0x8F)) {
            return false;
        }
        i += length;
    }
    return true;
}

// The screen is compared only for well-formed UTF-8: how libvterm shows a malformed sequence
// depends on where its writes end, which the tap can only partly even out.
std::vector<std::string> state(const Recording& t, bool withScreen)
{
    std::vector<std::string> out = t.calls;
    out.push_back(std::to_string(int(t.modes().mouse)) + std::to_string(int(t.modes().encoding)) +
                  std::to_string(int(t.modes().bracketedPaste)) + std::to_string(t.altScreenActive()));
    if (!withScreen) {
        return out;
    }
    out.push_back(std::to_string(t.cursorRow()) + "," + std::to_string(t.cursorColumn()));
    for (int i = 0; i < t.lineCount(); ++i) {
        out.push_back(t.line(i).text());
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    // The first byte: the piece length; the rest: the output.
    const std::size_t piece = 1 + data[0] % 13;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    Recording whole, split;
    whole.resize(40, 8, 8, 16);
    split.resize(40, 8, 8, 16);
    whole.write(bytes);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        split.write(bytes.substr(at, piece));
    }
    const bool withScreen = validUtf8(bytes);
    if (state(whole, withScreen) != state(split, withScreen)) {
        std::abort();
    }
    return 0;
}
