/*
 * Keeps a centred column of tip, retry button and error text in step with the user model. A change
 * of either watched model value, a language change and the constructor all end in refresh(), which
 * rewrites the texts and the tip's visibility from the current state. The instance and the model
 * are held by reference, so both must outlive the view.
 */
#include "network_error_view.h"

#include "palette_roles.h"

#include "translate_options.h"

#include <QEvent>
#include <QVBoxLayout>

namespace ui {

NetworkErrorView::NetworkErrorView(UiInstance& instance, UserModel& user, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_user(user)
    , m_tip(new QLabel)
    , m_retry(new QPushButton)
    , m_error(new QLabel)
{
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->addWidget(m_tip, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(m_error, 0, Qt::AlignHCenter);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = m_error->font();
    f.setPixelSize(11);
    m_error->setFont(f);
    roles::setTextColor(*m_error, Qt::red);
    // The click only starts the request; the view changes when the model's values do.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { m_instance.spawn(m_user.refreshCurrentUser(), "refreshCurrentUser"); });
    connect(&m_user.networkError, &RxBase::changed, this, [this] { refresh(); });
    connect(&m_user.isServerError, &RxBase::changed, this, [this] { refresh(); });
    // The connections report later changes only, so the first texts are set here. By now the
    // layout has given the labels their parent, so showing the tip in refresh() cannot open it as
    // a separate window.
    refresh();
}

void NetworkErrorView::refresh()
{
    m_tip->setText(QString::fromStdString(translate(m_instance, "network_error_tip")));
    m_tip->setVisible(!m_user.isServerError.get());
    m_retry->setText(QString::fromStdString(translate(m_instance, "Retry")));
    m_error->setText(QString::fromStdString(m_user.networkError.get()));
}

void NetworkErrorView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

NetworkErrorView* netWorkErrorWidget(UiInstance& instance, UserModel& user)
{
    return new NetworkErrorView(instance, user);
}

} // namespace ui
