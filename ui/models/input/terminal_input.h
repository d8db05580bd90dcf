#pragma once

// What a remote terminal receives for typed and pasted text: a one-shot Ctrl or Alt applied to
// one typed character, pasted text framed for bracketed paste. Pure functions.

#include <QString>

namespace ui {

enum class TerminalInputSource
{
    keyboard,
    paste,
};

QString prepareTerminalInputPayload(const QString& text, bool alt, bool bracketedPasteMode, bool ctrl,
                                    TerminalInputSource source);
// One grapheme cluster whose first UTF-16 unit is above 31 and not 127.
bool shouldApplyTerminalInputModifiers(const QString& text);
QString applyTerminalInputModifiers(const QString& text, bool alt, bool ctrl);
QString terminalPastePayload(const QString& text, bool bracketedPasteMode);

} // namespace ui
