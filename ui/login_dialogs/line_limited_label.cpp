/*
 * Cuts a plain text to a number of wrapped lines. The full text stays in m_text, and each resize
 * or font change measures it anew for the current width, so words cut at a narrow width return at
 * a wide one.
 */
#include "line_limited_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>

namespace ui {

// Sets the full text, which resizeEvent then fits to the width. The limit is raised to at least 1,
// as fitted needs a last line to cut.
LineLimitedLabel::LineLimitedLabel(QString text, int maxLines, QWidget* parent)
    : QLabel(parent)
    , m_text(std::move(text))
    , m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setToolTip(m_text);
    setText(m_text);
}

QString LineLimitedLabel::fitted(int width) const
{
    if (width <= 0) {
        return m_text;
    }
    QTextLayout layout(m_text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int lastStart = 0;
    bool more = false;
    // Lays out one line more than allowed: with a limit of 3, a fourth line proves that text is
    // left over and ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == m_maxLines) {
            more = true;
            break;
        }
        lastStart = line.textStart();
        lines.push_back(m_text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    if (!more) {
        return m_text;
    }
    // The last shown line takes the rest of the text, cut to the width with an ellipsis.
    lines.back() = QFontMetrics(font()).elidedText(m_text.mid(lastStart).simplified(), Qt::ElideRight, width);
    // The lines are joined with fixed breaks below, so the spaces left at the wrapping points go.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        lines[i] = lines[i].trimmed();
    }
    return lines.join('\n');
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    const QString shown = fitted(contentsRect().width());
    // An unchanged text is not set again, which spares a new layout pass that could resize the
    // label once more.
    if (shown != text()) {
        setText(shown);
    }
}

void LineLimitedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        setText(fitted(contentsRect().width()));
    }
}

} // namespace ui
