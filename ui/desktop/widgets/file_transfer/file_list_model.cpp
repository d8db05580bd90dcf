/*
 * Serves a folder's entries to a Qt view as a flat list, with the cell texts and the selected and
 * menu-open flags as roles. A filtered list is built only for a non-empty search. The selection is
 * kept outside the model, so selectionChanged() has to be called for the view to ask for it again.
 */
#include "file_list_model.h"

#include "file_pane_rules.h"

#include <algorithm>

namespace ui::ft {

FileListModel::FileListModel(const SelectedItems& selection, QObject* parent)
    : QAbstractListModel(parent)
    , m_selection(selection)
{}

void FileListModel::setEntries(FileDirectoryPtr folder, std::string searchText)
{
    beginResetModel();
    // A null folder becomes an empty one, so the entries can be read below without a check.
    m_folder = folder ? std::move(folder) : std::make_shared<FileDirectory>();
    m_searchText = std::move(searchText);
    m_filtered = m_searchText.empty() ? std::vector<EntryPtr>() : shownEntries(m_folder->entries, m_searchText);
    endResetModel();
}

void FileListModel::selectionChanged()
{
    // An empty list has no last row: index(-1) would be invalid.
    if (!shown().empty()) {
        Q_EMIT dataChanged(index(0), index(int(shown().size()) - 1), {SelectedRole});
    }
}

void FileListModel::setMenuEntry(EntryPtr entry)
{
    m_menuEntry = std::move(entry);
    if (!shown().empty()) {
        // Covers all rows, as both the entry that had the menu and the new one change.
        Q_EMIT dataChanged(index(0), index(int(shown().size()) - 1), {MenuOpenRole});
    }
}

EntryPtr FileListModel::entryAt(int row) const
{
    // A row out of range, such as the -1 of an invalid index, gives null, which data() answers
    // with an empty value.
    return row >= 0 && row < int(shown().size()) ? shown()[std::size_t(row)] : nullptr;
}

int FileListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(shown().size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    const EntryPtr entry = entryAt(index.row());
    if (!entry) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(entry->name);
    case SelectedRole: {
        const auto& items = m_selection.items.get();
        return std::find(items.begin(), items.end(), entry) != items.end();
    }
    case ModifiedRole:
        return QString::fromStdString(modifiedCellText(*entry));
    case SizeRole:
        return QString::fromStdString(sizeCellText(*entry));
    case MenuOpenRole:
        // entry is not null here, so with no menu open no row matches.
        return entry == m_menuEntry;
    default:
        return {};
    }
}

} // namespace ui::ft
