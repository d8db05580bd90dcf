#pragma once

// The bar that replaces the peer pane's header while multi-selection is on. Left, while some peer
// is selected: Delete (not on the group tab), Add to Favorites (recent tab only), Add to address
// book (signed in, with a writable book other than the one shown on the address-book tab) and
// Edit Tag (signed in, address-book tab, the current book has tags). Right: "<n> Selected",
// Select All while fewer are selected than shown, and Close. GUI thread.

#include "hover_action.h"

#include <peer_tab_model.h>
#include <task.h>
#include <ui_instance.h>

#include <QLabel>
#include <QWidget>

#include <string>
#include <vector>

namespace ui {

struct MultiSelectionEntries
{
    bool remove = false;
    bool addToFavorites = false;
    bool addToAddressBook = false;
    bool editTag = false;

    bool operator==(const MultiSelectionEntries&) const = default;
};

// The left group's entries for a tab, the account's name, the writable books, the current book
// and whether it has tags.
MultiSelectionEntries multiSelectionEntries(int tab, const std::string& userName,
                                            const std::vector<std::string>& writableBooks,
                                            const std::string& currentBook, bool currentBookHasTags);

// The actions on the window-wide root's selection, by its current tab. Each stops at a failed
// step (logged, no toast); otherwise it leaves multi-selection and tells "Successful", except a
// delete on the address-book tab, whose model reports itself.
Task<void> deleteSelectedPeers(UiInstance& instance);
Task<void> addSelectedToFavorites(UiInstance& instance);
// Opens the dialog with copies of the selected peers and leaves multi-selection at once.
void addSelectedToAddressBook(UiInstance& instance);
Task<void> changeSelectedTags(UiInstance& instance, std::vector<std::string> tags);

class MultiSelectionBar : public QWidget
{
public:
    MultiSelectionBar(UiInstance& instance, PeerTabModel& model, QWidget* parent = nullptr);

    // Follows the model and the account.
    void rebuild();
    MultiSelectionEntries shownEntries() const;
    HoverAction& deleteButton() { return *m_delete; }
    HoverAction& favoritesButton() { return *m_favorites; }
    HoverAction& addressBookButton() { return *m_addressBook; }
    HoverAction& editTagButton() { return *m_editTag; }
    HoverAction& selectAllButton() { return *m_selectAll; }
    HoverAction& closeButton() { return *m_close; }
    QLabel& countText() { return *m_count; }

protected:
    void changeEvent(QEvent* event) override;

private:
    HoverAction* action(const QString& icon, const QColor& color, const char* tooltip, std::function<void()> onTap);
    void retranslate();

    UiInstance& m_instance;
    PeerTabModel& m_model;
    QWidget* m_left;
    HoverAction* m_delete;
    HoverAction* m_favorites;
    HoverAction* m_addressBook;
    HoverAction* m_editTag;
    QLabel* m_count;
    HoverAction* m_selectAll;
    HoverAction* m_close;
};

} // namespace ui
