/*
 * Turns typed or pasted text into what the terminal is sent. A paste ignores the modifiers and is
 * at most framed; typed text goes through Ctrl first and Alt second, and only if it is a single
 * printable grapheme. Other text passes unchanged, and no state is kept between calls.
 */
#include "terminal_input.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <Qt>

namespace ui {

namespace {

constexpr char16_t kEscape = 27;

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and reports the end of each grapheme, then -1, so an empty text
    // counts 0.
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

// The control character of Ctrl plus one code point, or the text unchanged.
QString ctrlMapping(const QString& text)
{
    const auto points = text.toUcs4();
    if (points.size() != 1 || graphemeCount(text) != 1) {
        return text;
    }
    const char32_t c = points.front();
    // -1 stands for no mapping, because 0 is a real result: Ctrl+Space gives NUL.
    int code = -1;
    if (c >= 'a' && c <= 'z') {
        // Both cases give the same code: 'c' is 99 - 96 = 3 and 'C' is 67 - 64 = 3.
        code = int(c) - 96;
    } else if (c >= 'A' && c <= 'Z') {
        code = int(c) - 64;
    } else if (c == ' ') {
        code = 0;
    } else if (c == '/' || c == '_') {
        code = 31;
    } else if (c >= '[' && c <= '^') {
        // ']' is 93 - 91 + 27 = 29.
        code = int(c) - '[' + 27;
    }
    return code < 0 ? text : QString(QChar(char16_t(code)));
}

} // namespace

QString prepareTerminalInputPayload(const QString& text, bool alt, bool bracketedPasteMode, bool ctrl,
                                    TerminalInputSource source)
{
    if (source == TerminalInputSource::paste) {
        return terminalPastePayload(text, bracketedPasteMode);
    }
    if ((ctrl || alt) && shouldApplyTerminalInputModifiers(text)) {
        return applyTerminalInputModifiers(text, alt, ctrl);
    }
    return text;
}

bool shouldApplyTerminalInputModifiers(const QString& text)
{
    if (text.isEmpty() || graphemeCount(text) != 1) {
        return false;
    }
    const char16_t first = text.front().unicode();
    return first > 31 && first != 127;
}

QString applyTerminalInputModifiers(const QString& text, bool alt, bool ctrl)
{
    // Ctrl comes before the ESC is added, because ctrlMapping leaves a text of two code points
    // unchanged. Ctrl+Alt+b gives ESC and then 2.
    QString out = ctrl ? ctrlMapping(text) : text;
    if (alt) {
        out.prepend(QChar(kEscape));
    }
    return out;
}

QString terminalPastePayload(const QString& text, bool bracketedPasteMode)
{
    if (!bracketedPasteMode) {
        return text;
    }
    return QString(QChar(kEscape)) + QStringLiteral("[200~") + text + QChar(kEscape) + QStringLiteral("[201~");
}

bool shouldHandleTerminalPasteShortcut(bool alt, bool ctrl, bool keyDown, bool keyRepeat, int logicalKey, bool meta,
                                       bool pageHandlesPaste, bool shift)
{
    return pageHandlesPaste && (keyDown || keyRepeat) && logicalKey == Qt::Key_V && meta && !ctrl && !alt && !shift;
}

} // namespace ui
