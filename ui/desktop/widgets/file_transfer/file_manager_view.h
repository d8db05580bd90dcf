#pragma once

// One pane of a file-transfer tab over its FileController: the side header (the platform icon,
// a spinner until the platform is known), the navigation row (Back, Parent directory, the
// location bar with its three modes, Search or Clear, Refresh File), the action row (Home,
// Create Folder, Delete, More and the transfer button, mirrored in the remote pane) and the file
// list.

#include "file_list_view.h"

#include <dialog_manager.h>
#include <file_controller.h>
#include <scheduled_animation.h>
#include <window_helpers.h>

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QScrollArea;
class QStackedLayout;

namespace ui::ft {

class FileManagerView : public QWidget
{
    Q_OBJECT

public:
    struct Links
    {
        FileListView::Links list;
        // The pane's computer's platform ("Mac OS", "Windows", …); empty while unknown.
        std::function<Task<std::string>()> platform;
        // The other pane's folder and options, the target of the transfer button.
        std::function<DirectoryData()> otherSide;
    };

    FileManagerView(UiInstance& instance, FileController& controller, OverlayDialogManager& dialogs, Links links,
                    QWidget* parent = nullptr);
    ~FileManagerView() override;

    FileController& controller() { return m_controller; }
    FileListView& list() { return *m_list; }
    Rx<LocationStatus> locationMode{LocationStatus::bread};
    Rx<std::string> searchText;

    // Clears the selection and sets the search text.
    void onSearchText(const std::string& text);
    // A tap on the location bar outside its crumbs, buttons and field.
    void tapLocationBar();
    void pressSearchButton();
    void pressCrumbDropDown();
    void pressMore(QPoint globalPos);
    QWidget* moreButton() const { return m_more; }

    // What the tests and the screenshots read.
    QWidget* sideHeader() const { return m_sideHeader; }
    QWidget* actionRow() const { return m_actionRow; }
    QPushButton* transferButton() const { return m_transfer; }
    QAbstractButton* deleteButton() const { return m_delete; }
    QAbstractButton* searchButton() const { return m_searchButton; }
    QLineEdit* locationField() const { return m_field; }
    // The crumbs shown, by label, and pressing one.
    std::vector<QAbstractButton*> crumbs() const;
    QAbstractButton* crumbDropDown() const { return m_dropDown; }
    QScrollArea* crumbScroller() const { return m_crumbScroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildSideHeader();
    QWidget* buildNavigationRow();
    QWidget* buildActionRow();
    void rebuildCrumbs();
    void refreshLocation();
    void refreshSelectionButtons();
    void scrollCrumbsToEnd();
    void showCreateFolder();
    void open(std::string path);

    UiInstance& m_instance;
    FileController& m_controller;
    OverlayDialogManager& m_dialogs;
    Links m_links;
    FileListView* m_list = nullptr;
    QWidget* m_sideHeader = nullptr;
    QWidget* m_actionRow = nullptr;
    QPushButton* m_transfer = nullptr;
    QAbstractButton* m_delete = nullptr;
    QAbstractButton* m_searchButton = nullptr;
    QWidget* m_locationBar = nullptr;
    QStackedLayout* m_locationStack = nullptr;
    QWidget* m_crumbRow = nullptr;
    QScrollArea* m_crumbScroll = nullptr;
    QWidget* m_crumbStrip = nullptr;
    QAbstractButton* m_dropDown = nullptr;
    QWidget* m_more = nullptr;
    QPoint m_morePressedAt;
    QLineEdit* m_field = nullptr;
    QWidget* m_fieldIcon = nullptr;
    TimerHandle m_crumbScrollWait;
    std::unique_ptr<ScheduledAnimation> m_crumbAnimation;
    TaskSet m_tasks;
};

} // namespace ui::ft
