/*
 * Runs tables of key presses and pastes through two helpers: prepareTerminalInputPayload, which
 * returns the characters to send, and shouldHandleTerminalPasteShortcut, which tells whether a key
 * event starts a paste. The source decides which rules apply: typed text obeys Alt and Ctrl,
 * pasted text obeys the bracketed-paste flag. Both helpers take plain values, so the tests need no
 * window or session.
 */
#include "terminal_input.h"

#include <gtest/gtest.h>

#include <Qt>

namespace ui {
namespace {

const QString kEsc = QString(QChar(27));

TEST(TerminalInputHelpers, ModifiersApplyToOneTypedCharacter)
{
    struct Case
    {
        QString text;
        bool alt, ctrl;
        QString expected;
    };
    // Ctrl keeps the low five bits of the character: c is 99, and 99 & 31 is 3, the same as for C.
    // Alt puts an escape in front. A digit has no control form, so 1 stays as it is, though Alt
    // still applies. An e with a combining accent counts as one typed character; two letters, a
    // carriage return and character 127 pass unchanged.
    const std::vector<Case> cases = {
        {"c", false, true, QString(QChar(3))},
        {"C", false, true, QString(QChar(3))},
        {" ", false, true, QString(QChar(0))},
        {"_", false, true, QString(QChar(31))},
        {"[", false, true, kEsc},
        {"^", false, true, QString(QChar(30))},
        {"a", true, true, kEsc + QChar(1)},
        {"1", false, true, "1"},
        {"1", true, true, kEsc + "1"},
        {"é", true, false, kEsc + "é"},
        {"é", false, true, "é"},
        {"e\u0301", false, true, "e\u0301"},
        {"e\u0301", true, false, kEsc + "e\u0301"},
        {"ab", true, true, "ab"},
        {QString(QChar(127)), true, true, QString(QChar(127))},
        {"\r", true, false, "\r"},
        {"c", false, false, "c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(prepareTerminalInputPayload(c.text, c.alt, false, c.ctrl, TerminalInputSource::keyboard), c.expected)
            << c.text.toStdString() << " alt " << c.alt << " ctrl " << c.ctrl;
    }
}

TEST(TerminalInputHelpers, PastesAreFramedOnlyInBracketedPasteMode)
{
    EXPECT_EQ(prepareTerminalInputPayload("ls", false, true, true, TerminalInputSource::paste),
              kEsc + "[200~ls" + kEsc + "[201~");
    // Outside the mode a paste goes out bare, and Alt and Ctrl leave it alone.
    EXPECT_EQ(prepareTerminalInputPayload("ls", true, false, true, TerminalInputSource::paste), "ls");
    EXPECT_EQ(prepareTerminalInputPayload("ls", false, true, false, TerminalInputSource::keyboard), "ls");
}

TEST(TerminalInputHelpers, OnlyCmdVAloneIsThePasteShortcut)
{
    struct Case
    {
        const char* name;
        bool alt, ctrl, down, repeat;
        int key;
        bool meta, handles, shift;
        bool expected;
    };
    // A repeat arrives with down false and repeat true, so either flag counts as a press; with
    // both false the event is a key-up.
    const std::vector<Case> cases = {
        {"Cmd+V", false, false, true, false, Qt::Key_V, true, true, false, true},
        {"Cmd+V repeated", false, false, false, true, Qt::Key_V, true, true, false, true},
        {"a V key-up", false, false, false, false, Qt::Key_V, true, true, false, false},
        {"Cmd+Shift+V", false, false, true, false, Qt::Key_V, true, true, true, false},
        {"Cmd+Alt+V", true, false, true, false, Qt::Key_V, true, true, false, false},
        {"Ctrl+V", false, true, true, false, Qt::Key_V, false, true, false, false},
        {"Cmd+Ctrl+V", false, true, true, false, Qt::Key_V, true, true, false, false},
        {"Cmd+C", false, false, true, false, Qt::Key_C, true, true, false, false},
        {"a page without paste", false, false, true, false, Qt::Key_V, true, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shouldHandleTerminalPasteShortcut(c.alt, c.ctrl, c.down, c.repeat, c.key, c.meta, c.handles, c.shift),
                  c.expected)
            << c.name;
    }
}

} // namespace
} // namespace ui
