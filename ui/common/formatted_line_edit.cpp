/*
 * Passes each user edit through the formatters in the order they were added. m_last keeps the
 * value before the edit; textEdited arrives before textChanged, so onEdited() still finds the old
 * one there. setText() does not emit textEdited, so a rewrite cannot start another round.
 */
#include "formatted_line_edit.h"

#include <algorithm>

namespace ui {

FormattedLineEdit::FormattedLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this] { onEdited(); });
    // Texts set by code become the old value of the next edit.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text != m_last.text) {
            m_last = value();
        }
    });
}

void FormattedLineEdit::addFormatter(InputFormatter formatter)
{
    m_formatters.push_back(std::move(formatter));
}

EditValue FormattedLineEdit::value() const
{
    EditValue v;
    v.text = text();
    const int caret = cursorPosition();
    if (hasSelectedText()) {
        // Selecting backwards from 4 to 1 gives start 1, end 4 and caret 1, hence base 4 and
        // extent 1.
        const int start = selectionStart();
        const int end = selectionEnd();
        // The caret sits at the end the selection grows from.
        v.selectionBase = caret == start ? end : start;
        v.selectionExtent = caret;
    } else {
        v.selectionBase = caret;
        v.selectionExtent = caret;
    }
    return v;
}

void FormattedLineEdit::onEdited()
{
    EditValue next = value();
    for (const auto& formatter : m_formatters) {
        next = formatter(m_last, next);
    }
    // A formatter may shorten the text and leave its positions behind: "abcd" cut to "ab" with the
    // caret at 4 puts it at 2.
    const int length = int(next.text.size());
    const int base = std::clamp(next.selectionBase, 0, length);
    const int extent = std::clamp(next.selectionExtent, 0, length);
    if (next.text != text()) {
        // Stored before setText(), so the textChanged handler sees equal texts and leaves m_last
        // alone.
        m_last = next;
        setText(next.text);
    }
    if (base == extent) {
        setCursorPosition(extent);
    } else {
        // A negative length keeps a backward selection: base 4 and extent 1 give setSelection(4,
        // -3), with the caret at 1.
        setSelection(base, extent - base);
    }
    m_last = value();
}

} // namespace ui
