/*
 * Shows the state of the service as a coloured dot, a text and up to two links. The service
 * status, the stopped flag and the public-server flag all lead to rebuild(), which works out
 * everything shown from their current values, so it can run at any time and in any order of
 * changes. The public-server flag comes from a task that exists while the widget is shown:
 * showEvent() makes it and hideEvent() drops it. Without the task, rebuild() falls back on the
 * registry and on a default.
 */
#include "online_status_widget.h"

#include <platform_ffi.h>
#include <product_links.h>
#include <state_global.h>
#include <theme_data.h>
#include <theme_style.h>
#include <translate_options.h>
#include <url_opener.h>
#include <window_helpers.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QVBoxLayout>

namespace ui {
namespace {

// The home page's stopped-service flag in the registry.
constexpr const char* kStopServiceTag = "stop-service";

// A push button dressed as a link, which keeps the button's clicked signal. The callers pass an
// empty text, as rebuild() fills in the translated one.
QPushButton* linkButton(const QString& text, QWidget* parent)
{
    auto* link = new QPushButton(text, parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    QFont font = link->font();
    font.setPixelSize(14);
    font.setUnderline(true);
    link->setFont(font);
    link->setStyleSheet("QPushButton { border: none; padding: 0; text-align: left; }");
    return link;
}

} // namespace

// Whether the build is incoming-only is asked once, and no answer counts as no; the layout is
// fixed by it for the widget's lifetime.
OnlineStatusWidget::OnlineStatusWidget(UiInstance& instance, std::function<void()> onBuild, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_onBuild(std::move(onBuild))
    , m_incomingOnly(callCore(instance, [](auto& core) { return core.isIncomingOnly(); }).value_or(false))
    , m_dot(new QWidget(this))
    , m_text(new QLabel(this))
    , m_startService(linkButton({}, this))
    , m_setupServer(new QWidget(this))
{
    setObjectName("onlineStatusWidget");
    m_dot->setObjectName("onlineStatusDot");
    m_dot->setFixedSize(8, 8);
    m_text->setObjectName("onlineStatusText");
    m_text->setTextFormat(Qt::PlainText);
    QFont font = m_text->font();
    font.setPixelSize(14);
    m_text->setFont(font);
    m_startService->setObjectName("startServiceLink");
    connect(m_startService, &QPushButton::clicked, this,
            [this] { m_instance.spawn(start_service(m_instance), "start_service"); });

    auto* setupRow = new QHBoxLayout(m_setupServer);
    setupRow->setContentsMargins(0, 0, 0, 0);
    setupRow->setSpacing(0);
    auto* comma = new QLabel(QStringLiteral(", "), m_setupServer);
    comma->setFont(font);
    setupRow->addWidget(comma);
    auto* setup = linkButton({}, m_setupServer);
    // rebuild() finds the button by this name and uses it without a null check, so the two names
    // must stay the same.
    setup->setObjectName("setupServerLink");
    connect(setup, &QPushButton::clicked, this,
            [this] { urlOpener(m_instance).open(product_links::kSetupServerGuide); });
    setupRow->addWidget(setup);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(8);
    status->addWidget(m_dot);
    status->addWidget(m_text);
    if (m_incomingOnly) {
        // A column: the status, the start link below it; no setup link.
        m_text->setFixedWidth(kIncomingOnlyTextWidth);
        m_text->setWordWrap(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 8, 0);
        column->addLayout(status);
        column->addWidget(m_startService, 0, Qt::AlignLeft);
        m_setupServer->hide();
    } else {
        setFixedHeight(kHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addLayout(status);
        row->addSpacing(8);
        row->addWidget(m_startService);
        row->addWidget(m_setupServer);
        row->addStretch(1);
    }

    connect(&stateGlobal(instance).svcStatus, &RxBase::changed, this, &OnlineStatusWidget::rebuild);
    if (auto stopped = instance.registry().find<Rx<bool>>(kStopServiceTag)) {
        connect(stopped.get(), &RxBase::changed, this, &OnlineStatusWidget::rebuild);
    }
    // Comes last, as it needs all the child widgets; it also runs the callback while the
    // constructor is still at work.
    rebuild();
}

OnlineStatusWidget::~OnlineStatusWidget() = default;

// Asks the task's flag while there is a task, otherwise the registry. A flag that is not
// registered counts as not stopped.
bool OnlineStatusWidget::serviceStopped() const
{
    auto stopped = m_task ? m_task->serviceStopped : m_instance.registry().find<Rx<bool>>(kStopServiceTag);
    return stopped && stopped->get();
}

void OnlineStatusWidget::rebuild()
{
    const bool stopped = serviceStopped();
    const SvcStatus status = stateGlobal(m_instance).svcStatus.get();
    // Starts from the not-ready look, which stays for any status not named below. The stopped flag
    // is tested first, so a ready status with a stopped service still shows "Service is not
    // running" in orange.
    std::string key = "not_ready_status";
    QRgb color = kRed;
    if (stopped) {
        key = "Service is not running";
        color = kOrange;
    } else if (status == SvcStatus::connecting) {
        key = "connecting_status";
        color = kOrange;
    } else if (status == SvcStatus::ready) {
        key = "Ready";
        color = kGreen;
    }
    m_dotColor = QColor::fromRgba(color);
    // A radius of 4 on the fixed 8 by 8 square makes it a circle.
    m_dot->setStyleSheet("background: " + cssColor(m_dotColor) + "; border-radius: 4px;");
    // Called before the new text is set, so the callback still sees the old one.
    if (m_onBuild) {
        m_onBuild();
    }
    m_text->setText(QString::fromStdString(translate(m_instance, key)));
    m_startService->setText(QString::fromStdString(translate(m_instance, "Start service")));
    m_startService->setVisible(stopped);
    // Until there is a task the server is taken to be the public one, so a ready service shows the
    // setup link at first; the task's flag corrects this through another rebuild.
    const bool publicServer = !m_task || m_task->usingPublicServer.get();
    auto* setup = m_setupServer->findChild<QPushButton*>("setupServerLink");
    setup->setText(QString::fromStdString(translate(m_instance, "setup_server_tip")));
    m_setupServer->setVisible(!m_incomingOnly && !stopped && status == SvcStatus::ready && publicServer);
}

void OnlineStatusWidget::showEvent(QShowEvent* event)
{
    // A show that follows a minimised window finds the task still there and keeps it. A new task
    // brings a new flag object, so its signal is connected each time one is made.
    if (!m_task) {
        m_task = std::make_unique<ServiceStatusTask>(m_instance);
        connect(&m_task->usingPublicServer, &RxBase::changed, this, &OnlineStatusWidget::rebuild);
    }
    QWidget::showEvent(event);
}

void OnlineStatusWidget::hideEvent(QHideEvent* event)
{
    // The system minimising the window leaves the line in place; hiding it stops its task.
    if (!event->spontaneous()) {
        m_task.reset();
    }
    QWidget::hideEvent(event);
}

void OnlineStatusWidget::changeEvent(QEvent* event)
{
    // The texts are stored already translated, so a new language means setting them again.
    if (event->type() == QEvent::LanguageChange) {
        rebuild();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
