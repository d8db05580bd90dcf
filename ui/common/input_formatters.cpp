/*
 * Rewrites what a user types or pastes into id and code fields and works out where the caret
 * belongs afterwards. Ids are stripped of spaces and regrouped from the right, while computer
 * codes are reduced to nine digits and grouped from the left. The whitespace and digit filters
 * share one routine that drops characters and shifts the offsets. No state is kept between calls.
 */
#include "input_formatters.h"

#include <algorithm>
#include <cstdint>

namespace ui {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool fitsInt64Digits(const QString& text)
{
    // The digit check comes first because toLongLong would also take a sign or surrounding white
    // space. The conversion then rejects values above 9223372036854775807.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), isAsciiDigit)) {
        return false;
    }
    bool ok = false;
    text.toLongLong(&ok, 10);
    return ok;
}

// Digits grouped from the left: "123456789" gives "123 456 789"; at most three groups are asked for.
QString groupCodeDigits(const QString& digits)
{
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i == 3 || i == 6) {
            out += QLatin1Char(' ');
        }
        out += digits[i];
    }
    return out;
}

int clampOffset(int offset, int length)
{
    return std::clamp(offset, 0, length);
}

} // namespace

QString trimID(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

QString formatID(const QString& text)
{
    QString id = trimID(text);
    QString suffix;
    if (id.endsWith(QLatin1String("\\r")) || id.endsWith(QLatin1String("/r"))) {
        suffix = id.right(2);
        id.chop(2);
    }
    // Returns the text as it came, with its own spaces and ending, not the trimmed copy.
    if (!fitsInt64Digits(id)) {
        return text;
    }
    if (id.size() <= 3) {
        return id + suffix;
    }
    // The leading group takes the remainder so that all later ones have three digits: 1234567 has
    // 7 % 3 = 1 and gives "1 234 567", while 123456 has no remainder and starts with a full group.
    const int first = id.size() % 3 == 0 ? 3 : id.size() % 3;
    QString out = id.left(first);
    for (int i = first; i < id.size(); i += 3) {
        out += QLatin1Char(' ');
        out += id.mid(i, 3);
    }
    return out + suffix;
}

EditValue IDTextInputFormatter::formatEditUpdate(const EditValue& oldValue, const EditValue& newValue) const
{
    // A change of selection alone passes through here, so the user can move the caret or select a
    // range without it being collapsed.
    if (newValue.text.isEmpty() || newValue.text == oldValue.text) {
        return newValue;
    }
    EditValue out = newValue;
    out.text = formatID(newValue.text);
    // In 64 bits: an extent from outside may be any int.
    const auto caret = int(std::clamp<std::int64_t>(std::int64_t(out.text.size()) + newValue.selectionExtent -
                                                        std::int64_t(newValue.text.size()),
                                                    0, out.text.size()));
    // With the caret after the 2 in "1234", the new text "1 234" gives 5 + 2 - 4 = 3, which is
    // again just after the 2.
    out.selectionBase = caret;
    out.selectionExtent = caret;
    return out;
}

EditValue ConnectCodeFormatter::formatEditUpdate(const EditValue& /*oldValue*/, const EditValue& newValue) const
{
    const bool isLink = newValue.text.contains(QLatin1String("://"));
    const QString source = isLink && linkParser ? linkParser(newValue.text) : newValue.text;
    QString digits;
    for (QChar c : source) {
        if (isAsciiDigit(c) && digits.size() < 9) {
            digits += c;
        }
    }
    const QString grouped = groupCodeDigits(digits);
    int caret = int(grouped.size());
    // Offsets into a pasted link mean nothing in the code taken from it, so a link leaves the
    // caret at the end, as does a value without a selection.
    if (!isLink && newValue.selectionBase >= 0 && newValue.selectionExtent >= 0) {
        const int before = clampOffset(newValue.selectionExtent, int(newValue.text.size()));
        const auto digitsBefore =
            int(std::count_if(newValue.text.begin(), newValue.text.begin() + before, isAsciiDigit));
        // The caret follows the digits before it, not the characters: in "12345" with the caret at
        // 4, the prefix "1234" groups to "123 4", so the caret lands at 5. Digits beyond the ninth
        // don't count.
        caret = int(groupCodeDigits(digits.left(std::min(digitsBefore, int(digits.size())))).size());
    }
    return EditValue::collapsed(grouped, caret);
}

bool isCodeWhitespace(QChar c)
{
    const char16_t u = c.unicode();
    // The code points are listed by hand because isSpace does not cover these zero-width
    // characters.
    return c.isSpace() || (u >= 0x200B && u <= 0x200D) || u == 0x2060 || u == 0xFEFF;
}

namespace {

// Keeps the characters `keep` accepts; every offset moves left by the characters removed before
// it, and -1 stays "none".
template <class Keep>
EditValue keepOnly(const EditValue& value, Keep keep)
{
    const auto mapOffset = [&value, &keep](int offset) {
        if (offset < 0) {
            return offset;
        }
        const int end = clampOffset(offset, int(value.text.size()));
        // Counts the kept characters before the offset: when only digits are kept, offset 3 in
        // "1a2b" becomes 2.
        return int(std::count_if(value.text.begin(), value.text.begin() + end, keep));
    };
    EditValue out;
    for (QChar c : value.text) {
        if (keep(c)) {
            out.text += c;
        }
    }
    out.selectionBase = mapOffset(value.selectionBase);
    out.selectionExtent = mapOffset(value.selectionExtent);
    out.composingStart = mapOffset(value.composingStart);
    out.composingEnd = mapOffset(value.composingEnd);
    return out;
}

} // namespace

EditValue codeWhitespaceFormatter(const EditValue& /*oldValue*/, const EditValue& newValue)
{
    return keepOnly(newValue, [](QChar c) { return !isCodeWhitespace(c); });
}

EditValue digitsOnlyFormatter(const EditValue& /*oldValue*/, const EditValue& newValue)
{
    return keepOnly(newValue, isAsciiDigit);
}

} // namespace ui
