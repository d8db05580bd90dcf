/*
 * Works out how much of each card the viewport shows and reports what changed since the last pass.
 * A binary search finds the first row on screen, and a walk measures rows until one starts below
 * the viewport. Cards that left are reported before new and changed ones. Card ids must be
 * distinct, as they key the comparison.
 */
#include "visibility_tracker.h"

#include <vector>

namespace ui {

VisibilityTracker::VisibilityTracker(QAbstractItemView& view, CardId cardId, Report report)
    : m_view(view)
    , m_cardId(std::move(cardId))
    , m_report(std::move(report))
{}

int VisibilityTracker::firstRowEndingBelow(int y, int rows) const
{
    auto* model = m_view.model();
    int low = 0;
    int high = rows;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        // Needs bottoms that never decrease from row to row; if every row ends above `y`, the
        // result is `rows`.
        if (m_view.visualRect(model->index(mid, 0)).bottom() < y) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

void VisibilityTracker::update()
{
    auto* model = m_view.model();
    const int rows = model ? model->rowCount() : 0;
    const QRect viewport = m_view.viewport()->rect();
    std::map<std::string, double> now;
    for (int row = rows > 0 ? firstRowEndingBelow(viewport.top(), rows) : 0; row < rows; ++row) {
        const QRect rect = m_view.visualRect(model->index(row, 0));
        if (rect.top() > viewport.bottom()) {
            break;
        }
        const QRect shown = rect.intersected(viewport);
        const double area = double(rect.width()) * rect.height();
        if (area <= 0 || shown.isEmpty()) {
            continue;
        }
        now[m_cardId(row)] = double(shown.width()) * shown.height() / area;
    }
    std::vector<std::pair<std::string, double>> changes;
    for (const auto& [id, fraction] : m_fractions) {
        if (!now.contains(id)) {
            changes.emplace_back(id, 0.0);
        }
    }
    for (const auto& [id, fraction] : now) {
        auto old = m_fractions.find(id);
        if (old == m_fractions.end() || old->second != fraction) {
            changes.emplace_back(id, fraction);
        }
    }
    // Stored before reporting, so a callback that calls update() again compares with the new
    // state.
    m_fractions = std::move(now);
    for (const auto& [id, fraction] : changes) {
        m_report(id, fraction);
    }
}

} // namespace ui
