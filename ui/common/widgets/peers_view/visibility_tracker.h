#pragma once

// Which cards of a list view are on screen, and how much of each: for the rows whose rectangles
// meet the viewport, area(visualRect ∩ viewport) / area(visualRect). A change of a row's fraction
// is reported with its card id; a row that leaves the viewport reports 0. Pure geometry: the view
// calls `update` after its layout, on scrolling and on resizing.

#include <QAbstractItemView>

#include <functional>
#include <map>
#include <string>

namespace ui {

class VisibilityTracker
{
public:
    using CardId = std::function<std::string(int row)>;
    using Report = std::function<void(const std::string& cardId, double fraction)>;

    VisibilityTracker(QAbstractItemView& view, CardId cardId, Report report);

    void update();
    // New rows: every row on screen reports again, as new cards do.
    void forget() { m_fractions.clear(); }

private:
    // The first row whose rectangle ends below `y`: rows lie in reading order in every layout.
    int firstRowEndingBelow(int y, int rows) const;

    QAbstractItemView& m_view;
    CardId m_cardId;
    Report m_report;
    // The last fraction reported per card id, only those above 0.
    std::map<std::string, double> m_fractions;
};

} // namespace ui
