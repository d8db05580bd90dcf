#pragma once

// Peer ids and codes as the user types or pastes them: the grouping of ids into blocks of three,
// the nine-digit computer code and the stripping of invisible characters from pasted codes. Each
// formatter is a pure function of the old and the new value of a field; offsets are UTF-16 code
// units, as QString counts them.

#include <QString>

#include <functional>

namespace ui {

// A field's text with its selection (base and extent; -1 when there is none) and composing range.
struct EditValue
{
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;
    int composingStart = -1;
    int composingEnd = -1;

    static EditValue collapsed(QString text, int caret) { return EditValue{std::move(text), caret, caret, -1, -1}; }
    bool operator==(const EditValue&) const = default;
};

// Maps the value before an edit and the value the edit made to the value the field shows.
using InputFormatter = std::function<EditValue(const EditValue& oldValue, const EditValue& newValue)>;

// The text with every space removed.
QString trimID(const QString& text);

// Digits of a signed 64-bit integer grouped in threes from the right, a "\r" or "/r" ending kept;
// any other text comes back unchanged.
QString formatID(const QString& text);

// Regroups the text with formatID; the caret keeps its distance from the end of the text.
struct IDTextInputFormatter
{
    EditValue formatEditUpdate(const EditValue& oldValue, const EditValue& newValue) const;
};

// The home page's computer code: at most nine digits in groups of three. A pasted link ("://")
// goes through the owner's parser first.
struct ConnectCodeFormatter
{
    std::function<QString(const QString&)> linkParser;

    EditValue formatEditUpdate(const EditValue& oldValue, const EditValue& newValue) const;
};

// White space and the zero-width characters U+200B-U+200D, U+2060 and U+FEFF.
bool isCodeWhitespace(QChar c);

// Deletes every code white-space character; the selection moves with the text before it.
EditValue codeWhitespaceFormatter(const EditValue& oldValue, const EditValue& newValue);
// Lets in only the ASCII digits, typed or pasted.
EditValue digitsOnlyFormatter(const EditValue& oldValue, const EditValue& newValue);

} // namespace ui
