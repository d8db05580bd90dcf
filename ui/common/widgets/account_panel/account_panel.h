#pragma once

// The frame of a peer-pane tab that needs an account: a centred "Login" button while not signed
// in, the shared network-error view on an account network error, else the tab's own pages. The
// changes of one turn rebuild once, through a zero-delay singleShot of the instance's scheduler.
// A language change reads the login button's text again. GUI thread.

#include <rx.h>
#include <scheduler.h>
#include <ui_instance.h>

#include <QWidget>

class QPushButton;
class QStackedLayout;

namespace ui {

class NetworkErrorView;
class UserModel;

class AccountPanel : public QWidget
{
public:
    ~AccountPanel() override;

    QPushButton* loginButton() const { return m_login; }
    NetworkErrorView* networkError() const { return m_networkError; }
    QWidget* shownState() const;
    // Runs a rebuild asked for in this turn now.
    void rebuildNow();

protected:
    // `loginName` names the login button; the user's name and network error rebuild.
    AccountPanel(UiInstance& instance, UserModel& user, const char* loginName, QWidget* parent);

    // The tab's own pages come after the login and network-error pages, in this order.
    void addPage(QWidget* page);
    void showPage(int index);
    void scheduleRebuild();
    void rebuild();
    // Signed in without a network error: shows one of the tab's own pages and fills it.
    virtual void rebuildSignedIn() = 0;
    // Tabs that show texts of their own re-read them and pass the event on here.
    void changeEvent(QEvent* event) override;

    UiInstance& m_instance;
    UserModel& m_user;

private:
    static constexpr int kOwnPages = 2;

    QString loginText() const;

    bool m_rebuildDue = false;
    TimerHandle m_rebuildTimer;
    QStackedLayout* m_states;
    QPushButton* m_login;
    NetworkErrorView* m_networkError;
};

} // namespace ui
