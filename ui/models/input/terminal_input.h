#pragma once

// What a remote terminal receives for typed and pasted text: a one-shot Ctrl or Alt applied to
// one typed character, pasted text framed for bracketed paste, and the paste key combination.
// Pure functions.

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
// Cmd+V (meta: the logical Cmd, Super on Linux) pressed or repeated, with no other modifier,
// on a page that handles paste. `logicalKey` is a Qt::Key.
bool shouldHandleTerminalPasteShortcut(bool alt, bool ctrl, bool keyDown, bool keyRepeat, int logicalKey, bool meta,
                                       bool pageHandlesPaste, bool shift);

} // namespace ui
