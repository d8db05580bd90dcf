/*
 * Builds a panel with the own ID, a service status row and an error row, and keeps them current.
 * The home state's rebuild hook, a change of svcStatus and a language change all lead to
 * refresh(), which reads the state and the status task and rewrites both rows. The ID stays
 * outside that path and follows its own change signal.
 */
#include "home_page.h"

#include <copyable_code.h>
#include <ffi.h>
#include <home_panels.h>
#include <icon_set.h>
#include <service_status_task.h>
#include <state_global.h>
#include <title_actions.h>
#include <translate_options.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

HomePage::HomePage(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
{
    setObjectName("homePage");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);

    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // May be null; the ID then starts empty and is not connected to any signal below.
    auto* global = globalFFI(instance);
    m_id = new CopyableCode(
        instance, global ? QString::fromStdString(global->serverModel.serverId.get()) : QString(),
        [&instance] { varnoCopyId(instance); }, {}, body);
    m_id->setObjectName("homeOwnId");
    rows->addWidget(m_id, 0, Qt::AlignLeft);
    m_status = new VarnoStatusRow(instance, icons::kInfo, {}, {}, body);
    m_status->setObjectName("homeStatus");
    rows->addWidget(m_status);
    m_error = new VarnoStatusRow(instance, icons::kError, {}, {}, body);
    m_error->setObjectName("homeError");
    rows->addWidget(m_error);
    auto* panel = new VarnoPanel(instance, QString::fromStdString(translate(instance, "Your Desktop")), std::nullopt,
                                 nullptr, body, this);
    panel->setFixedWidth(360);
    layout->addWidget(panel, 0, Qt::AlignTop);
    layout->addStretch(1);

    HomePageHooks hooks;
    hooks.rebuild = [this] { refresh(); };
    m_state = std::make_unique<DesktopHomeState>(instance, std::move(hooks));
    m_statusTask = std::make_unique<ServiceStatusTask>(instance);
    if (global) {
        connect(&global->serverModel.serverId, &RxBase::changed, this,
                [this, global] { m_id->setText(QString::fromStdString(global->serverModel.serverId.get())); });
    }
    connect(&stateGlobal(instance).svcStatus, &RxBase::changed, this, [this] { refresh(); });
    // refresh() dereferences both m_state and m_statusTask, so this first call has to follow the
    // creation of both.
    refresh();
}

HomePage::~HomePage()
{
    m_state.reset();
}

void HomePage::refresh()
{
    m_status->setText(QString::fromStdString(translate(m_instance, m_statusTask->statusKey())));
    // lastErrorText serves as the translation key, so running this again after a language change
    // gives the new wording. An empty text hides the row.
    m_error->setText(QString::fromStdString(translate(m_instance, m_state->lastErrorText)));
    m_error->setVisible(!m_state->lastErrorText.empty());
}

void HomePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
