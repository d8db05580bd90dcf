#include "account_panel.h"

#include <login_dialog.h>
#include <network_error_view.h>
#include <translate_options.h>
#include <user_model.h>

#include <QEvent>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ui {

AccountPanel::AccountPanel(UiInstance& instance, UserModel& user, const char* loginName, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_user(user)
{
    m_states = new QStackedLayout(this);

    auto* loginPage = new QWidget;
    auto* loginLayout = new QVBoxLayout(loginPage);
    m_login = new QPushButton(loginText());
    m_login->setObjectName(loginName);
    m_login->setCursor(Qt::PointingHandCursor);
    connect(m_login, &QPushButton::clicked, this, [this] { (void)loginDialog(m_instance); });
    loginLayout->addWidget(m_login, 0, Qt::AlignCenter);
    m_states->addWidget(loginPage);

    m_networkError = netWorkErrorWidget(instance, m_user);
    m_states->addWidget(m_networkError);

    const auto later = [this] { scheduleRebuild(); };
    connect(&m_user.userName, &RxBase::changed, this, later);
    connect(&m_user.networkError, &RxBase::changed, this, later);
}

AccountPanel::~AccountPanel()
{
    m_rebuildTimer.cancel();
}

QWidget* AccountPanel::shownState() const
{
    return m_states->currentWidget();
}

void AccountPanel::addPage(QWidget* page)
{
    m_states->addWidget(page);
}

void AccountPanel::showPage(int index)
{
    m_states->setCurrentIndex(kOwnPages + index);
}

void AccountPanel::scheduleRebuild()
{
    if (m_rebuildDue) {
        return;
    }
    m_rebuildDue = true;
    m_rebuildTimer = m_instance.scheduler().singleShot(0, [this] { rebuildNow(); });
}

void AccountPanel::rebuildNow()
{
    if (m_rebuildDue) {
        m_rebuildTimer.cancel();
        rebuild();
    }
}

QString AccountPanel::loginText() const
{
    return QString::fromStdString(translate(m_instance, "Login"));
}

void AccountPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_login->setText(loginText());
    }
    QWidget::changeEvent(event);
}

void AccountPanel::rebuild()
{
    m_rebuildDue = false;
    if (m_user.userName.get().empty()) {
        m_states->setCurrentIndex(0);
        return;
    }
    if (!m_user.networkError.get().empty()) {
        m_states->setCurrentIndex(1);
        return;
    }
    rebuildSignedIn();
}

} // namespace ui
