#pragma once

// The account pages' network-error view over the signed-in user model: the tip (unless the
// server itself answered with an error), "Retry" (the user request again) and the model's error
// text, selectable, red, size 11.

#include <account_models.h>
#include <ui_instance.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace ui {

class NetworkErrorView : public QWidget
{
public:
    NetworkErrorView(UiInstance& instance, UserModel& user, QWidget* parent = nullptr);

    QLabel& tip() { return *m_tip; }
    QPushButton& retry() { return *m_retry; }
    QLabel& error() { return *m_error; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    UiInstance& m_instance;
    UserModel& m_user;
    QLabel* m_tip;
    QPushButton* m_retry;
    QLabel* m_error;
};

NetworkErrorView* netWorkErrorWidget(UiInstance& instance, UserModel& user);

} // namespace ui
