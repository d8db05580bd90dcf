#pragma once

// A message text as the bubbles lay it out: runs of more than kLongRun characters without a line
// break opportunity (a long URL, a key, 10^4 letters without a space) get a zero-width space after
// every character, so that lines break inside them at any character, the same in a bubble and in
// its label, and laying out a long run costs no more than a paragraph of words (Qt measures a
// whole unbroken run again for each line it breaks off). The inserted places are kept: positions in the shown text map
// back to the original, so a copy holds exactly the characters the peer sent.

#include <QString>

#include <vector>

namespace ui {

class BreakableText
{
public:
    static constexpr int kLongRun = 32;
    // Characters between two added spaces.
    static constexpr int kStep = 1;

    explicit BreakableText(const QString& original);

    const QString& original() const { return m_original; }
    const QString& shown() const { return m_shown; }
    // The original text between two positions of the shown one.
    QString originalBetween(int shownStart, int shownEnd) const;

private:
    int toOriginal(int shownPosition) const;

    QString m_original;
    QString m_shown;
    // Positions in the shown text of the inserted spaces, ascending.
    std::vector<int> m_inserted;
};

} // namespace ui
