// Typed and pasted text reaches the remote terminal from any bytes: the first byte picks the
// four flags and the source, the rest is the text. Nothing crashes; Ctrl changes only a text of
// one code point, into one control character; Alt only puts ESC in front; a paste is framed
// exactly when bracketed paste is on and otherwise passes unchanged.

#include "terminal_input.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool alt = data[0] & 1;
    const bool bracketed = data[0] & 2;
    const bool ctrl = data[0] & 4;
    const bool paste = data[0] & 8;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const auto source = paste ? ui::TerminalInputSource::paste : ui::TerminalInputSource::keyboard;
    const QString out = ui::prepareTerminalInputPayload(text, alt, bracketed, ctrl, source);
    const QString escape(QChar(27));
    if (paste) {
        const QString framed = escape + "[200~" + text + escape + "[201~";
        if (out != (bracketed ? framed : text)) {
            std::abort();
        }
        return 0;
    }
    QString body = out;
    if (alt && ui::shouldApplyTerminalInputModifiers(text)) {
        if (!body.startsWith(escape)) {
            std::abort();
        }
        body.remove(0, 1);
    }
    if (body != text) {
        const bool onePoint = text.toUcs4().size() == 1;
        if (!ctrl || !onePoint || body.size() != 1 || body.front().unicode() > 31) {
            std::abort();
        }
    }
    return 0;
}
