#include "breakable_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ui {

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

std::vector<int> boundaries(QTextBoundaryFinder::BoundaryType type, const QString& text)
{
    std::vector<int> out;
    QTextBoundaryFinder finder(type, text);
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        out.push_back(int(at));
    }
    return out;
}

} // namespace

BreakableText::BreakableText(const QString& original)
    : m_original(original)
{
    if (original.size() <= kLongRun) {
        m_shown = original;
        return;
    }
    const std::vector<int> graphemes = boundaries(QTextBoundaryFinder::Grapheme, original);
    const std::vector<int> lines = boundaries(QTextBoundaryFinder::Line, original);
    // Where the zero-width spaces go, in the original: every kStep-th character of a long run.
    std::vector<int> breaks;
    std::size_t g = 0;
    for (int lineBreak : lines) {
        // The character boundaries inside the run that ends at this break opportunity.
        const std::size_t first = g;
        while (g < graphemes.size() && graphemes[g] < lineBreak) {
            ++g;
        }
        if (int(g - first) + 1 > kLongRun) {
            for (std::size_t i = first + kStep - 1; i < g; i += kStep) {
                breaks.push_back(graphemes[i]);
            }
        }
        while (g < graphemes.size() && graphemes[g] <= lineBreak) {
            ++g;
        }
    }
    m_shown.reserve(original.size() + qsizetype(breaks.size()));
    int from = 0;
    for (int at : breaks) {
        m_shown += QStringView(original).mid(from, at - from);
        m_inserted.push_back(int(m_shown.size()));
        m_shown += kZeroWidthSpace;
        from = at;
    }
    m_shown += QStringView(original).mid(from);
}

int BreakableText::toOriginal(int shownPosition) const
{
    // Inserted spaces before the position, counting one the position is on as before it.
    const auto before = std::lower_bound(m_inserted.begin(), m_inserted.end(), shownPosition) - m_inserted.begin();
    return shownPosition - int(before);
}

QString BreakableText::originalBetween(int shownStart, int shownEnd) const
{
    const int start = toOriginal(shownStart);
    return m_original.mid(start, toOriginal(shownEnd) - start);
}

} // namespace ui
