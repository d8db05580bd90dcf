// Arbitrary OSC 52 parameter lists through the clipboard checks, under each permission and
// writer answer: no crash, a write or a blocked write only for a valid request, never both.

#include "tarnwick_terminal.h"
#include "terminal_limits.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

ui::Task<bool> writeClipboard(int& written, bool answer)
{
    ++written;
    co_return answer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ui::terminal;
    if (size < 1) {
        return 0;
    }
    const auto permission = TerminalClipboardWritePermission(data[0] % 3);
    const bool answer = (data[0] & 4) != 0;
    const std::string params(reinterpret_cast<const char*>(data + 1), size - 1);
    int written = 0, blocked = 0, succeeded = 0;
    {
        TarnwickTerminal terminal([&] { return permission; }, [&](const QString&) { ++blocked; },
                                  [&](const QString&) { ++succeeded; },
                                  [&](QString) { return writeClipboard(written, answer); });
        terminal.write("\x1b]52;" + params + "\x07");
    }
    if (written > 1 || succeeded > written || succeeded + blocked > 1 ||
        (permission == TerminalClipboardWritePermission::denied && written + blocked > 0)) {
        std::abort();
    }
    if (auto text = TarnwickTerminal::decodeClipboardPayload(params);
        text && text->size() > qsizetype(kOsc52MaxDecoded)) {
        std::abort();
    }
    return 0;
}
