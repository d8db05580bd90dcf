/*
 * Turns the entries of a folder and the user's clicks, drags and typing into plain results that a
 * widget can apply. Entries are compared by shared pointer, not by name or path, so an entry
 * counts as present only while the list holds that same object. Click handling and the jump change
 * the selection they are given, while type-to-select only reports a target and whether to clear,
 * leaving the change to its caller. That target can go on to the jump, which selects it and finds
 * its row among the shown entries. Only the click tracker and the column widths carry state from
 * one call to the next.
 */
#include "file_pane_rules.h"

#include <path_util.h>
#include <text_helpers.h>
#include <ui_log.h>

#include <QDateTime>

#include <algorithm>
#include <iterator>

namespace ui::ft {

namespace {

constexpr std::string_view kLog = "ui::ft::pane";

// A linear scan by pointer. Absence is nullopt, so callers can test the result directly without
// mistaking position 0 for a miss.
std::optional<std::size_t> indexOf(const std::vector<EntryPtr>& entries, const EntryPtr& entry)
{
    const auto it = std::find(entries.begin(), entries.end(), entry);
    if (it == entries.end()) {
        return std::nullopt;
    }
    return std::size_t(it - entries.begin());
}

// Goes through QString so that letters outside ASCII are lowered too, which a byte-wise conversion
// of UTF-8 would not do.
std::string lower(const std::string& text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

// Only the names are lowered, so the buffer must already be in lower case: "re" finds "README",
// "Re" does not. A start at or past the end gives null.
EntryPtr firstMatch(const std::vector<EntryPtr>& entries, const std::string& buffer, std::size_t from)
{
    for (std::size_t i = from; i < entries.size(); ++i) {
        if (lower(entries[i]->name).starts_with(buffer)) {
            return entries[i];
        }
    }
    return nullptr;
}

} // namespace

std::vector<EntryPtr> shownEntries(const std::vector<EntryPtr>& entries, const std::string& searchText)
{
    if (searchText.empty()) {
        return entries;
    }
    std::vector<EntryPtr> shown;
    for (const auto& entry : entries) {
        if (entry->name.find(searchText) != std::string::npos) {
            shown.push_back(entry);
        }
    }
    return shown;
}

ClickKeys clickKeys(Qt::KeyboardModifiers modifiers, KeyPlatform platform)
{
    if (isControlHeld(modifiers, platform)) {
        return ClickKeys::control;
    }
    return modifiers.testFlag(Qt::ShiftModifier) ? ClickKeys::shift : ClickKeys::plain;
}

void onSelectedChanged(SelectedItems& selection, const std::vector<EntryPtr>& shown, const EntryPtr& entry,
                       ClickKeys keys)
{
    switch (keys) {
    case ClickKeys::control:
        if (indexOf(selection.items.get(), entry)) {
            selection.remove(entry);
        } else {
            selection.add(entry);
        }
        return;
    case ClickKeys::shift: {
        // Positions refer to the shown list, so selected entries hidden by the filter do not
        // stretch the range. With 2 and 7 selected, a click on 4 still gives 2 to 7, because the
        // outermost positions decide.
        std::vector<std::size_t> positions;
        for (const auto& selected : selection.items.get()) {
            if (auto at = indexOf(shown, selected)) {
                positions.push_back(*at);
            }
        }
        if (auto at = indexOf(shown, entry)) {
            positions.push_back(*at);
        }
        // Clearing has to wait until the positions have been read from the selection. If none was
        // found, the selection stays empty, and the return below keeps minmax_element from
        // yielding an end iterator that would be dereferenced.
        selection.clear();
        if (positions.empty()) {
            return;
        }
        const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
        // One change for the whole range; drives stay out, as `add` keeps them out.
        std::vector<EntryPtr> range;
        // Both ends belong to the range: 2 to 7 reserves 6 places, and the copy below ends one
        // past the high position.
        range.reserve(*high - *low + 1);
        std::copy_if(shown.begin() + std::ptrdiff_t(*low), shown.begin() + std::ptrdiff_t(*high) + 1,
                     std::back_inserter(range), [](const EntryPtr& e) { return !e->isDrive(); });
        selection.selectAll(range);
        return;
    }
    case ClickKeys::plain:
        selection.clear();
        selection.add(entry);
        return;
    }
}

// The time is stored on every click, including one on another entry, so each click is measured
// against the one just before it. With an interval of 500, clicks on one entry at 1000, 1300 and
// 1800 make the second a double click but not the third, as exactly 500 is too late.
bool DoubleClickTracker::check(const EntryPtr& entry, std::int64_t nowMs, std::int64_t intervalMs)
{
    const std::int64_t elapsed = nowMs - m_lastClickMs;
    m_lastClickMs = nowMs;
    if (entry == m_lastEntry) {
        return elapsed < intervalMs;
    }
    // Holding the shared pointer keeps the old entry alive, so a new entry cannot take its address
    // and pass for the same one.
    m_lastEntry = entry;
    return false;
}

std::vector<CrumbItem> breadCrumbItems(const std::string& path, bool isWindows)
{
    if (isWindows && path == "/") {
        return {CrumbItem{"This PC", "/", true}};
    }
    std::vector<CrumbItem> items;
    std::string joined;
    for (const auto& part : PathUtil::split(path, isWindows)) {
        // The path grows part by part, so each crumb opens the folder reached by joining all parts
        // up to and including its own.
        joined = PathUtil::join(joined, part, isWindows);
        items.push_back(CrumbItem{part, joined, false});
    }
    return items;
}

void ColumnWidths::handleColumnProportions(double width)
{
    if (!windowWidth) {
        windowWidth = width;
        name = modified = size = kShare * width;
        minimum = kShare * width / 3;
        return;
    }
    if (width == *windowWidth || *windowWidth == 0) {
        return;
    }
    // The factor needs the previous width, so it is taken before the new one is stored. Going from
    // 1000 to 1500 gives 1.5: a column of 115 becomes 172.5, and the minimum scales along, keeping
    // the proportions.
    const double factor = width / *windowWidth;
    windowWidth = width;
    minimum *= factor;
    name *= factor;
    modified *= factor;
    size *= factor;
}

bool ColumnWidths::onDrag(double& left, double& right, double dx) const
{
    // Both sides are checked before either changes, and a step too far is refused whole, not
    // shortened. With a minimum of about 38.3 and two columns of 115, dx = -70 gives 45 and 185,
    // while dx = -80 changes nothing.
    if (!(left + dx > minimum && right - dx > minimum)) {
        return false;
    }
    left += dx;
    right -= dx;
    return true;
}

bool nextSortAscending(SortBy tapped, SortBy sortedBy, bool ascending)
{
    return tapped == sortedBy ? !ascending : true;
}

std::string modifiedCellText(const Entry& entry)
{
    if (entry.isDrive()) {
        return " ";
    }
    const auto ms = entry.lastModified();
    if (!ms) {
        return "";
    }
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(*ms).toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + "   ";
}

std::string sizeCellText(const Entry& entry)
{
    return entry.isFile() ? readableFileSize(double(entry.size)).toStdString() : std::string();
}

bool offersRename(const Entry& entry, int versionCmpToMinimum)
{
    return !entry.isDrive() && versionCmpToMinimum >= 0;
}

TransferButtonLook transferButtonLook(const SelectedItems& selection)
{
    return {selection.valid(), selection.items.empty()};
}

CreateFolderSubmit createFolderSubmit(const std::string& name, const std::string& currentPath, bool isWindows)
{
    // An empty name is sorted out before the validity check, so it yields neither a path nor the
    // invalid mark.
    if (name.empty()) {
        return {};
    }
    if (!PathUtil::validName(name, isWindows)) {
        return {std::nullopt, true};
    }
    return {PathUtil::join(currentPath, name, isWindows), false};
}

std::optional<int> jumpToEntry(SelectedItems& selection, const std::vector<EntryPtr>& entries,
                               const std::vector<EntryPtr>& shown, const EntryPtr& entry)
{
    // The null test comes first because the log line reads the entry's path. Membership is checked
    // against the whole folder, so an entry hidden by the filter can still be selected.
    if (!entry || !indexOf(entries, entry)) {
        log::debug(kLog, "entry is not valid: " + (entry ? entry->path : std::string()));
        selection.clear();
        return std::nullopt;
    }
    selection.clear();
    selection.add(entry);
    log::debug(kLog, "focused on " + entry->name);
    // A filter may hide the entry: the row is its place among the shown entries, or no scroll.
    const auto row = indexOf(shown, entry);
    return row ? std::optional<int>(int(*row)) : std::nullopt;
}

TypeToSelect typeToSelect(ListSearchAction action, const std::string& buffer, const std::vector<EntryPtr>& entries,
                          const SelectedItems& selection)
{
    if (action == ListSearchAction::search) {
        log::debug(kLog, "searching for " + buffer);
        EntryPtr match = firstMatch(entries, buffer, 0);
        return {match, match == nullptr};
    }
    log::debug(kLog, "searching next for " + buffer);
    std::size_t start = 0;
    if (!selection.items.empty()) {
        const auto at = indexOf(entries, selection.items[0]);
        // The selected entry is not in this list, so there is no place to continue from: no
        // target, and the selection is left as it is.
        if (!at) {
            return {};
        }
        // Starts after the first selected entry so that repeated typing moves on. For "alpha",
        // "beta", "avocado" and the buffer "a", a selected "alpha" leads to "avocado", and from
        // there the search wraps back to "alpha".
        start = *at + 1;
    }
    if (EntryPtr match = firstMatch(entries, buffer, start)) {
        return {match, false};
    }
    log::debug(kLog, "restart search from head");
    // The second pass covers the whole list, so when the selected entry is the only match it is
    // found again and the selection is not cleared.
    EntryPtr match = firstMatch(entries, buffer, 0);
    return {match, match == nullptr};
}

} // namespace ui::ft
