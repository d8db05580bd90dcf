#include "terminal_input.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(prepareTerminalInputPayload("ls", true, false, true, TerminalInputSource::paste), "ls");
    EXPECT_EQ(prepareTerminalInputPayload("ls", false, true, false, TerminalInputSource::keyboard), "ls");
}

} // namespace
} // namespace ui
