#pragma once

// The rows of a file pane: a list model over the entries the search text shows, in the folder's
// order. A new folder or search text is one reset; a selection change announces the rows again
// (the view repaints the visible ones only). The selection is drawn from SelectedItems, not from
// Qt's selection model.

#include <directory.h>

#include <QAbstractListModel>

#include <string>
#include <vector>

namespace ui::ft {

class FileListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        SelectedRole = Qt::UserRole + 1,
        ModifiedRole,
        SizeRole,
        // The row whose context menu is open.
        MenuOpenRole,
    };

    explicit FileListModel(const SelectedItems& selection, QObject* parent = nullptr);

    // Without a search text the rows are the folder's own entries, not a copy.
    void setEntries(FileDirectoryPtr folder, std::string searchText);
    void selectionChanged();
    void setMenuEntry(EntryPtr entry);

    const std::vector<EntryPtr>& folder() const { return m_folder->entries; }
    const std::vector<EntryPtr>& shown() const { return m_searchText.empty() ? m_folder->entries : m_filtered; }
    const std::string& searchText() const { return m_searchText; }
    EntryPtr entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const SelectedItems& m_selection;
    FileDirectoryPtr m_folder = std::make_shared<FileDirectory>();
    std::vector<EntryPtr> m_filtered;
    std::string m_searchText;
    EntryPtr m_menuEntry;
};

} // namespace ui::ft
