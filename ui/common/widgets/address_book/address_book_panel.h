#pragma once

// The address-book tab of the peer pane. Not signed in: a "Login" button; an account network
// error: the shared network-error view; otherwise a column of a progress bar (while an empty
// current book loads), the pull and push error banners (hidden while it loads) and the body: the
// 200 px side panel (book selector, tag header with its menu, tag chips, permission row), hidden
// while `hideAbTagsPanel` holds, beside the peers view. Everything follows the observables of the
// address-book and account models; the changes of one turn are rebuilt once. GUI thread.

#include "ab_book_selector.h"

#include <ab_model.h>
#include <account_notices.h>
#include <account_panel.h>
#include <rx.h>
#include <ui_instance.h>

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace ui {

class AddressBookPeersView;
class AddressBookTag;

// Whether the side panel is hidden: one per UI instance, set and toggled by the tab page.
Rx<bool>& hideAbTagsPanel(UiInstance& instance);

// The chips of the current book's tags, "Untagged" first, into `flow`'s widget; a tap toggles the
// name in the book's selection; chips of a writable book have their menu.
std::vector<AddressBookTag*> buildAbTagChips(UiInstance& instance, AbModel& model, QWidget& into);

class AddressBook : public AccountPanel
{
public:
    static constexpr int kSidePanelWidth = 200;

    explicit AddressBook(UiInstance& instance, QMargins menuPadding = {}, QWidget* parent = nullptr);
    ~AddressBook() override;

    // The parts as they are now (for the tab page and tests); null while not shown.
    QProgressBar* progressBar() const { return m_progress; }
    ErrorBanner* pullBanner() const { return m_pullBanner; }
    ErrorBanner* pushBanner() const { return m_pushBanner; }
    QWidget* sidePanel() const { return m_side; }
    AbBookSelector* bookSelector() const { return m_selector; }
    const std::vector<AddressBookTag*>& tagChips() const { return m_chips; }
    QWidget* permissionRow() const { return m_permission; }
    QToolButton* tagMenuButton() const { return m_more; }
    AddressBookPeersView* peersView() const { return m_peers; }
    QRect menuAnchor() const { return m_menuAnchor; }
    QMargins menuPadding() const { return m_menuPadding; }
    // Opens the tag header's menu at the stored anchor.
    void showTagMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Re-reads the tag header's title and rebuilds the rest, whose texts are translated as built.
    void changeEvent(QEvent* event) override;

private:
    void rebuildSignedIn() override;
    void followCurrentBook();
    void rebuildSelector();
    void rebuildTags();
    void rebuildPermission();
    void rebuildBanners();
    QWidget* buildTagHeader();

    AbModel& m_model;
    const QMargins m_menuPadding;
    QRect m_menuAnchor;
    std::vector<QMetaObject::Connection> m_bookConnections;
    // What the banners hide on: the current book is loading.
    Rx<bool> m_loading{false};

    QWidget* m_main;
    QProgressBar* m_progress;
    QVBoxLayout* m_bannerColumn;
    QPointer<ErrorBanner> m_pullBanner;
    QPointer<ErrorBanner> m_pushBanner;
    QWidget* m_side;
    QVBoxLayout* m_sideColumn;
    QPointer<AbBookSelector> m_selector;
    QScrollArea* m_tagScroll;
    QLabel* m_tagTitle = nullptr;
    std::vector<AddressBookTag*> m_chips;
    QPointer<QWidget> m_permission;
    QToolButton* m_more;
    AddressBookPeersView* m_peers;
};

} // namespace ui
