/*
 * Pins down how the input formatters regroup text and where they leave the caret, first by calling
 * them directly and then through a real line edit driven by key events. The direct tests feed an
 * old and a new edit value and check the text and caret that come back. The widget tests then show
 * that typing and insertion run through the formatters in the order they were added, while setText
 * bypasses them. Most tests are tables, so a new rule usually needs just one more row.
 */
#include "formatted_line_edit.h"
#include "input_formatters.h"

#include <gtest/gtest.h>

#include <QTest>

namespace ui {
namespace {

TEST(Formatters, FormatIdGroupsSixtyFourBitDigitsAndLeavesOtherTextsAlone)
{
    struct Case
    {
        const char* name;
        QString in;
        QString want;
    };
    // In the two suffix rows the literal "\\r" is a backslash followed by the letter r, not a
    // carriage return. The two 19-digit rows sit on either side of the signed 64-bit limit: ...807
    // still parses and is grouped, ...808 does not and comes back unchanged.
    const Case cases[] = {
        {"nine digits: three groups", "123456789", "123 456 789"},
        {"ten digits: one, then three groups", "1234567890", "1 234 567 890"},
        {"six digits with an inner space are regrouped", "12 3456", "123 456"},
        {"three digits stay", "123", "123"},
        {"one digit stays", "7", "7"},
        {"spaces go even when short", " 1 2 ", "12"},
        {"a \\r ending is kept", "123456789\\r", "123 456 789\\r"},
        {"a /r ending is kept", "123456789/r", "123 456 789/r"},
        {"letters: unchanged with their spaces", "12a 456", "12a 456"},
        {"a sign is no id", "-123456", "-123456"},
        {"a hexadecimal prefix is no id", "0x12345", "0x12345"},
        {"the largest 64-bit integer is grouped", "9223372036854775807", "9 223 372 036 854 775 807"},
        {"one more is too long for 64 bits", "9223372036854775808", "9223372036854775808"},
        {"twenty digits: unchanged", "12345678901234567890", "12345678901234567890"},
        {"only a suffix: unchanged", "/r", "/r"},
        {"empty", "", ""},
        {"non-ASCII digits are no id", QString::fromUtf8("١٢٣٤٥"), QString::fromUtf8("١٢٣٤٥")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatID(c.in), c.want);
    }
    // trimID undoes the grouping, so an id can go to the field and back without loss.
    EXPECT_EQ(trimID("123 456 789"), "123456789");
}

TEST(Formatters, IdFormatterKeepsTheCaretsDistanceFromTheEnd)
{
    const IDTextInputFormatter formatter;
    struct Case
    {
        const char* name;
        EditValue oldValue;
        EditValue newValue;
        QString wantText;
        int wantCaret;
    };
    const Case cases[] = {
        // "123 456" + "7" typed at the end: "1 234 567", caret at the end.
        {"typed at the end", EditValue::collapsed("123 456", 7), EditValue::collapsed("123 4567", 8), "1 234 567", 9},
        // A digit typed after the first: two characters from the end before and after.
        {"typed inside", EditValue::collapsed("123 456", 1), EditValue::collapsed("1923 456", 2), "1 923 456", 3},
        {"a pasted grouped id", EditValue::collapsed("", 0), EditValue::collapsed("123456789", 9), "123 456 789", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EditValue out = formatter.formatEditUpdate(c.oldValue, c.newValue);
        EXPECT_EQ(out.text, c.wantText);
        EXPECT_EQ(out.selectionBase, c.wantCaret);
        EXPECT_EQ(out.selectionExtent, c.wantCaret);
        // The rule behind the expected carets: the number of characters after the caret is the
        // same before and after formatting. For "typed inside" that is 8 - 2 = 6 in the input and
        // 9 - 3 = 6 in the output, although the added space moved the caret from 2 to 3.
        EXPECT_EQ(int(c.newValue.text.size()) - c.newValue.selectionExtent, int(out.text.size()) - c.wantCaret);
    }
    // The leading space goes: the caret would land before the text and stays at its start.
    EXPECT_EQ(formatter.formatEditUpdate(EditValue::collapsed("1 234 567", 1), EditValue::collapsed(" 234 567", 0)),
              EditValue::collapsed("234 567", 0));
    // Empty and unchanged texts pass as they are, composing range included.
    EditValue composing = EditValue::collapsed("1234", 2);
    composing.composingStart = 1;
    composing.composingEnd = 2;
    // Old and new are the same value here, so regrouping "1234" to "1 234" must not happen: it
    // would shift the text under the input method's range.
    EXPECT_EQ(formatter.formatEditUpdate(composing, composing), composing);
    EXPECT_EQ(formatter.formatEditUpdate(composing, EditValue::collapsed("", 0)), EditValue::collapsed("", 0));
    // The caret never leaves the text, whatever offsets come in.
    const EditValue wild = formatter.formatEditUpdate({}, EditValue{"1234", 99, 99, 7, 8});
    // The incoming caret lies 95 past the end of "1234"; keeping that distance would give 5 + 95 =
    // 100, so it is held at the length of "1 234", which is 5. The composing start comes through
    // as 7, since just the caret is brought into range.
    EXPECT_EQ(wild.selectionExtent, 5);
    EXPECT_EQ(wild.composingStart, 7);
}

TEST(Formatters, ConnectCodeKeepsNineDigitsInGroupsWithTheCaretByDigitCount)
{
    ConnectCodeFormatter formatter{[](const QString& link) {
        return link == "varno://connect/123456789?x=9" ? QStringLiteral("123456789") : QStringLiteral("bad");
    }};
    struct Case
    {
        const char* name;
        EditValue newValue;
        QString wantText;
        int wantCaret;
    };
    // The caret follows the count of digits before it. In "ab1234" with the caret at 3 one digit
    // precedes it, so it lands at 1. After three digits of "12345" it stays at 3, in front of the
    // space; after the fourth digit it is at 5, past the space. A link is the exception: its caret
    // goes to the end, 11, wherever it was.
    const Case cases[] = {
        {"four digits", EditValue::collapsed("1234", 4), "123 4", 5},
        {"a letter among them is dropped", EditValue::collapsed("12a34", 5), "123 4", 5},
        {"ten digits keep the first nine", EditValue::collapsed("1234567890", 10), "123 456 789", 11},
        {"a pasted link goes through the parser", EditValue::collapsed("varno://connect/123456789?x=9", 3),
         "123 456 789", 11},
        {"a link the parser rejects gives no digits", EditValue::collapsed("x://42", 6), "", 0},
        {"the caret after the third digit of five", EditValue::collapsed("12345", 3), "123 45", 3},
        {"the caret after the fourth digit, a space before it", EditValue::collapsed("123 45", 5), "123 45", 5},
        {"letters before the caret do not count", EditValue::collapsed("ab1234", 3), "123 4", 1},
        {"an invalid selection puts the caret at the end", EditValue{"1234", -1, -1, -1, -1}, "123 4", 5},
        {"an extent past the text counts every digit", EditValue{"1234", 0, 50, -1, -1}, "123 4", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EditValue out = formatter.formatEditUpdate({}, c.newValue);
        EXPECT_EQ(out, EditValue::collapsed(c.wantText, c.wantCaret));
    }
}

TEST(Formatters, WhitespaceFormatterRemovesInvisibleCharactersAndMovesTheCaret)
{
    const QString pasted = QString::fromUtf16(u"\u200B12 3\uFEFF4\u200C\u200D\u206056\t");
    const EditValue out = codeWhitespaceFormatter({}, EditValue::collapsed(pasted, int(pasted.size())));
    EXPECT_EQ(out.text, "123456");
    EXPECT_EQ(out.selectionExtent, 6);
    EXPECT_EQ(out.selectionBase, 6);
    // A caret after "\u200B12" sits after "12".
    EXPECT_EQ(codeWhitespaceFormatter({}, EditValue::collapsed(pasted, 3)).selectionExtent, 2);
    // A negative caret means no valid position and has to stay -1; clamping it to 0 would invent
    // one.
    EXPECT_EQ(codeWhitespaceFormatter({}, EditValue::collapsed("abc", -1)).selectionExtent, -1);
}

TEST(Formatters, LineEditAppliesItsFormatterToTypingAndPasteButNotToTextSetByCode)
{
    FormattedLineEdit edit;
    // The formatter is wrapped in a lambda because formatEditUpdate is a member function and needs
    // an object to be called on.
    edit.addFormatter(
        [](const EditValue& o, const EditValue& n) { return IDTextInputFormatter{}.formatEditUpdate(o, n); });
    edit.show();
    // Keys arrive one at a time, so the formatter runs after each of them on text it has already
    // grouped.
    QTest::keyClicks(&edit, "1234567");
    EXPECT_EQ(edit.text(), "1 234 567");
    EXPECT_EQ(edit.cursorPosition(), 9);
    // Typed in the middle, the caret stays as far from the end as it was.
    edit.setCursorPosition(1);
    // Before the key "1 234 567" has eight characters after the caret; "19 234 567" must have
    // eight as well, which puts the caret at 2.
    QTest::keyClick(&edit, Qt::Key_9);
    EXPECT_EQ(edit.text(), "19 234 567");
    EXPECT_EQ(edit.cursorPosition(), 2);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "1 234 567");
    EXPECT_EQ(edit.cursorPosition(), 1);

    edit.setText("12345");
    EXPECT_EQ(edit.text(), "12345");
    // The controller keeps a reference to the edit, so the edit must outlive it.
    IDTextEditingController controller(edit);
    controller.setId("123456789");
    EXPECT_EQ(edit.text(), "123 456 789");
    EXPECT_EQ(controller.id(), "123456789");
}

TEST(Formatters, LineEditRunsFormattersInOrder)
{
    FormattedLineEdit edit;
    // The order matters: cutting first would keep U+FEFF, "12", the space and "34", and stripping
    // would then leave just "1234".
    edit.addFormatter(codeWhitespaceFormatter);
    edit.addFormatter([](const EditValue&, const EditValue& n) {
        EditValue out = n;
        out.text = n.text.left(6);
        // The stripped text has eight characters with the caret at 8, so the caret has to be cut
        // to 6 along with the text.
        out.selectionExtent = out.selectionBase = std::min(n.selectionExtent, 6);
        return out;
    });
    edit.show();
    edit.setFocus();
    // What paste() does with the clipboard's text.
    edit.insert(QString::fromUtf16(u"\uFEFF12 34\u200B5678"));
    EXPECT_EQ(edit.text(), "123456");
    EXPECT_EQ(edit.cursorPosition(), 6);
    edit.clear();
    QTest::keyClicks(&edit, "1 2");
    EXPECT_EQ(edit.text(), "12");
}

} // namespace
} // namespace ui
