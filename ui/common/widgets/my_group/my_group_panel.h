#pragma once

// The group tab of the peer pane. Not signed in: a "Login" button; an account network error: the
// shared network-error view; loading with nothing to show: a spinner; otherwise the load-error
// banner (hidden while loading) over the body: the 150 px left panel (the search field over the
// list of device groups and users, which scrolls) beside the group's peers view. It follows the
// group and account models; the changes of one turn rebuild once. GUI thread.

#include "my_group_rules.h"

#include <account_notices.h>
#include <account_panel.h>
#include <group_model.h>
#include <rx.h>
#include <scheduler.h>
#include <ui_instance.h>

#include <QLineEdit>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace ui {

class BusyIndicator;
class MyGroupPeerView;

// The group search field: one per UI instance, so its text survives the panel and tab switches.
QLineEdit& searchUserController(UiInstance& instance);

// The device-group picture, in its own blue.
QString deviceGroupIconPath();

// One row of the left list: a device group's icon or a user's lettered avatar, the label and the
// "Me" badge; a tap calls `onTap`.
class GroupListRow : public QWidget
{
public:
    struct Look
    {
        QString label;
        // A device group shows its icon, a user the letter in a circle of `avatar`.
        bool deviceGroup = false;
        QString letter;
        QColor avatar;
        bool me = false;
        QString meText;
        QColor meColor;
        bool selected = false;
        QColor selectedBackground;
        QColor divider;
        QColor text;
    };
    GroupListRow(Look look, std::function<void()> onTap, QWidget* parent = nullptr);

    static constexpr int kHeight = 32;
    const Look& look() const { return m_look; }
    void tap() { m_onTap(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Look m_look;
    std::function<void()> m_onTap;
};

class MyGroup : public AccountPanel
{
public:
    static constexpr int kLeftWidth = 150;

    explicit MyGroup(UiInstance& instance, QMargins menuPadding = {}, QWidget* parent = nullptr);
    ~MyGroup() override;

    BusyIndicator* spinner() const { return m_spinner; }
    ErrorBanner* errorBanner() const { return m_banner; }
    QLineEdit* searchField() const { return m_search; }
    const std::vector<GroupListRow*>& rows() const { return m_rows; }
    MyGroupPeerView* peersView() const { return m_peers; }
    QMargins menuPadding() const { return m_menuPadding; }
    // The rows of the left list for the model as it is now.
    void rebuildList();

    // The taps of the left list.
    static void tapDeviceGroup(GroupModel& model, const std::string& name);
    static void tapUser(GroupModel& model, const std::string& name);

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildSignedIn() override;

    GroupModel& m_model;
    const QMargins m_menuPadding;

    BusyIndicator* m_spinner;
    QWidget* m_main;
    QPointer<ErrorBanner> m_banner;
    QPointer<QLineEdit> m_search;
    QScrollArea* m_listScroll;
    std::vector<GroupListRow*> m_rows;
    MyGroupPeerView* m_peers;
};

} // namespace ui
