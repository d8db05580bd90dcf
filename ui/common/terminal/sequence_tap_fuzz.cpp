// Arbitrary output through the tap and libvterm, fed whole and again in pieces cut where the
// input's first bytes say: the same modes, the same OSC and CSI 3 J calls in order, the same
// screen. Nothing may crash on any byte sequence.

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

std::vector<std::string> state(const Recording& t)
{
    std::vector<std::string> out = t.calls;
    out.push_back(std::to_string(int(t.modes().mouse)) + std::to_string(int(t.modes().encoding)) +
                  std::to_string(int(t.modes().bracketedPaste)) + std::to_string(t.altScreenActive()));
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
    if (state(whole) != state(split)) {
        std::abort();
    }
    return 0;
}
