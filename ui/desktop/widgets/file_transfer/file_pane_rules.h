#pragma once

// The rules of a file pane, without widgets: which entries show, how a click changes the
// selection, when two clicks are a double click, the bread crumbs of a path, the column widths,
// type-to-select and the jump to an entry, the cell texts and the enabled rules of the buttons.
// The pane's widgets are thin over these.

#include <directory.h>
#include <key_modifiers.h>
#include <list_search.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui::ft {

inline constexpr int kPaneRowHeight = 30;

// The entries of the folder whose name holds the search text (case-sensitive), in order.
std::vector<EntryPtr> shownEntries(const std::vector<EntryPtr>& entries, const std::string& searchText);

enum class ClickKeys
{
    plain,
    control,
    shift,
};

// The physical Control key wins over Shift.
ClickKeys clickKeys(Qt::KeyboardModifiers modifiers, KeyPlatform platform = kHostKeyPlatform);

// A primary click that is no double click: Control toggles the entry (a drive is never added),
// Shift selects the shown range from the topmost to the bottommost of the selected entries and
// the clicked one, a plain click selects the entry alone.
void onSelectedChanged(SelectedItems& selection, const std::vector<EntryPtr>& shown, const EntryPtr& entry,
                       ClickKeys keys);

// The click memory of a list. "The same entry" is the same object: after a re-read the objects
// are new, so no click pairs with one made before it.
class DoubleClickTracker
{
public:
    // The first click is never a double click.
    DoubleClickTracker(std::int64_t createdMs, std::int64_t intervalMs)
        : m_lastClickMs(createdMs - intervalMs - 1000)
    {}

    bool check(const EntryPtr& entry, std::int64_t nowMs, std::int64_t intervalMs);

private:
    std::int64_t m_lastClickMs;
    EntryPtr m_lastEntry;
};

struct CrumbItem
{
    std::string label;
    // What pressing the crumb opens.
    std::string path;
    // The single "This PC" crumb of a Windows drive list.
    bool thisPC = false;
};

// One crumb per part of the path by the pane's rules; a Windows "/" is "This PC"; an empty path
// has none.
std::vector<CrumbItem> breadCrumbItems(const std::string& path, bool isWindows);

// Name, Modified and Size widths, scaled with the window.
struct ColumnWidths
{
    double name = 0;
    double modified = 0;
    double size = 0;
    double minimum = 0;
    std::optional<double> windowWidth;

    static constexpr double kShare = 0.115;

    // At the start of each layout: the first sets every width to 0.115 of the window and the
    // minimum to a third of that; later ones at another width scale all four.
    void handleColumnProportions(double width);
    // Moves the border between `left` and `right` by dx while both stay above the minimum.
    bool onDrag(double& left, double& right, double dx) const;
};

// The direction a tap on a header cell sets: the sorted column flips, another starts ascending.
bool nextSortAscending(SortBy tapped, SortBy sortedBy, bool ascending);

// The Modified cell: local time "yyyy-MM-dd HH:mm:ss" and three spaces; a drive a single space;
// no date an empty cell.
std::string modifiedCellText(const Entry& entry);
// The Size cell: empty for folders and drives.
std::string sizeCellText(const Entry& entry);

// "Rename" is offered for an entry that is no drive, to peers of 1.3.0 on.
bool offersRename(const Entry& entry, int versionCmpToMinimum);
inline constexpr const char* kRenameMinimumVersion = "1.3.0";

struct TransferButtonLook
{
    bool enabled;
    // The faded colour follows an empty selection, not `valid`.
    bool faded;
};
TransferButtonLook transferButtonLook(const SelectedItems& selection);
inline bool deleteEnabled(const SelectedItems& selection)
{
    return selection.valid();
}

// What submitting the create-folder dialog does: stay (an empty name), show "Invalid folder name",
// or create the folder at `path` (the name joined to the open folder by the pane's rules).
struct CreateFolderSubmit
{
    std::optional<std::string> path;
    bool invalid = false;
};
CreateFolderSubmit createFolderSubmit(const std::string& name, const std::string& currentPath, bool isWindows);

// Clears the selection and selects `entry`, answering the row to scroll to among the shown
// entries; none when the filter hides it (no scroll) or when the folder does not hold it (the
// selection then stays empty; logged).
std::optional<int> jumpToEntry(SelectedItems& selection, const std::vector<EntryPtr>& entries,
                               const std::vector<EntryPtr>& shown, const EntryPtr& entry);

// Type-to-select over every entry of the folder (also the filtered ones): the entry to jump to,
// or none after clearing the selection (no match) or leaving it (a selected entry gone).
struct TypeToSelect
{
    EntryPtr target;
    bool clearSelection = false;
};
TypeToSelect typeToSelect(ListSearchAction action, const std::string& buffer, const std::vector<EntryPtr>& entries,
                          const SelectedItems& selection);

} // namespace ui::ft
