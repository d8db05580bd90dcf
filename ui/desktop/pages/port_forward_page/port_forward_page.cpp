/*
 * Shows one peer's port forwards, or its RDP entry, and keeps the session behind them open while
 * the page lives. The constructor starts and registers the session before it builds any widget.
 * The table has one source, the stored peer record: refreshTunnelConfig reads it into
 * m_portForwards, whose change signal rebuilds the rows and shows or hides the banner. Adding or
 * removing a rule goes to the core and then reads the record again, so rows are not edited in
 * place. The destructor leaves closing the session to a task that outlives the page.
 */
#include "port_forward_page.h"

#include <dialog_manager.h>
#include <first_frame.h>
#include <formatted_line_edit.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <platform_ffi.h>
#include <text_helpers.h>
#include <theme.h>
#include <ui_log.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

namespace ui {
namespace {

constexpr std::string_view kLog = "ui::port_forward_page";
constexpr QRgb kBannerGreen = 0xFF4CAF50;
constexpr int kRowHeight = 40;
// Column shares: local port, the arrow, remote host, remote port, action.
constexpr int kColumnStretch[] = {3, 1, 3, 3, 2};

// A row whose cells take their column's share whatever they hold, so the columns of every row line up.
QWidget* tableRow(std::initializer_list<QWidget*> cells, const char* name)
{
    auto* row = new QWidget;
    row->setObjectName(name);
    row->setFixedHeight(kRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(8);
    int column = 0;
    for (QWidget* cell : cells) {
        // With the Ignored policy a cell's size hint has no say, and the stretch factors alone
        // divide the width. In a row 600 wide with five cells, 24 go to margins and 32 to gaps;
        // the other 544 are split into 12 shares, so the local port gets about 136.
        cell->setSizePolicy(QSizePolicy::Ignored, cell->sizePolicy().verticalPolicy());
        // A row may have at most five cells, one for each entry of kColumnStretch. Rows with four
        // cells split 10 shares instead of 12, so they line up only with a header that also has
        // four.
        layout->addWidget(cell, kColumnStretch[column++]);
    }
    return row;
}

// Peer texts (hosts) are plain text.
QLabel* cellText(const QString& text, const char* name = "")
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    // By default a QLabel guesses the format, and a host containing markup would be drawn as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A cell holding `content` at its own size, at the alignment given.
QWidget* alignedCell(QWidget* content, Qt::Alignment alignment)
{
    // The wrapper takes the Ignored policy that tableRow sets, so the content inside keeps its
    // natural size and is not stretched over the column.
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, alignment);
    return cell;
}

QWidget* arrow(UiInstance& instance)
{
    return alignedCell(IconGlyph::label(icons::kArrowForward, 18, MyTheme::current(instance).scheme.onSurfaceVariant),
                       Qt::AlignCenter);
}

// Kept only while it is a port; any other edit leaves the input empty.
EditValue portFilter(const EditValue&, const EditValue& edited)
{
    // A refused edit does not bring the old text back: if 80 becomes 80a and that is no port, the
    // field ends up empty, not at 80.
    return isPortText(edited.text) ? edited : EditValue::collapsed(QString(), 0);
}

FormattedLineEdit* portInput(const char* name)
{
    auto* input = new FormattedLineEdit;
    input->setObjectName(name);
    input->addFormatter(portFilter);
    return input;
}

} // namespace

PortForwardPage::PortForwardPage(UiInstance& instance, PortForwardPageArgs args, DesktopTabController* tabController,
                                 QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_args(std::move(args))
    , m_tabController(tabController)
    , m_ffi(FFI::create(instance))
{
    setObjectName("portForwardPage");
    SessionStart start;
    start.session.password = m_args.password;
    start.session.isSharedPassword = m_args.isSharedPassword;
    start.session.forceRelay = m_args.forceRelay;
    start.connToken = m_args.connToken;
    // An RDP page is a port-forward session too, so this is set in both modes and isRdp tells them
    // apart.
    start.isPortForward = true;
    start.isRdp = m_args.isRDP;
    // A failed start is only logged: the page is still built and the session object still
    // registered, so the destructor has the same work to do either way.
    if (auto started = m_ffi->start(m_args.id, start); !started) {
        log::warn(kLog, "Failed to start the port forward with " + m_args.id + ": " + started.error().message);
    }
    // The destructor builds the same tag from the same id to find this entry again.
    instance.registry().put<FFI>(sessionRootTag(helpers::ConnType::PortForward, m_args.id), m_ffi);
    log::info(kLog, "Port forward page init success with id " + m_args.id);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without this the palette's window colour would not be painted. The table's scroll area turns
    // its own fill off to let this surface through.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, MyTheme::current(instance).scheme.surface);
    setPalette(palette);

    // Nothing shows before the first read of the stored rules.
    if (!m_args.isRDP) {
        refreshTunnelConfig();
    }
    column->addWidget(buildPrompt());
    // The table takes all spare height, and the banner keeps to what its text needs.
    column->addWidget(m_args.isRDP ? buildRdp() : buildTunnel(), 1);

    if (!m_args.isRDP) {
        // The table is read again whenever this tab is selected or the window comes to the front.
        if (m_tabController) {
            connect(&m_tabController->changes, &RxBase::changed, this, [this] { onTabsChanged(); });
            // The tab may already be selected, in which case no change would be signalled. The
            // direct call also sets the starting value that later changes are compared with.
            onTabsChanged();
        }
        // The instance may have no window id, and then there is no window whose focus could be
        // followed.
        if (instance.windowId) {
            QPointer<PortForwardPage> self(this);
            // The registration is kept in a member so that the destructor can drop it. The guarded
            // pointer covers an event that arrives when the page is gone.
            m_windowEvents =
                instance.host().multiWindow().addEventListener(*instance.windowId, [self](host::WindowEvent event) {
                    if (self && event == host::WindowEvent::Focus) {
                        self->refreshTunnelConfig();
                    }
                });
        }
    }
    // The window's title follows this tab once the window shows.
    afterFirstFrame(instance, [self = QPointer<PortForwardPage>(this)] {
        // The page can be closed before the first frame, so the pointer is checked before anything
        // is read through it.
        if (self && self->m_tabController && self->m_tabController->onSelected) {
            self->m_tabController->onSelected(self->m_args.id);
        }
    });
}

PortForwardPage::~PortForwardPage()
{
    // Add and remove tasks use this page's members and input fields, so their group is closed
    // before anything else is taken down.
    m_tasks.close();
    m_windowEvents = {};
    const std::string tag = sessionRootTag(helpers::ConnType::PortForward, m_args.id);
    // Closing has to wait for the core, which a destructor cannot do, so the task runs on the
    // instance and not in m_tasks. The lambda captures nothing and gets all it needs as
    // parameters: those are kept in the coroutine's frame, while captures would vanish with the
    // lambda at the first suspension.
    m_instance.spawn(
        [](UiInstance& instance, std::shared_ptr<FFI> ffi, std::string tag) -> Task<void> {
            co_await ffi->close();
            ffi->dialogManager().dismissAll();
            // A new tab of the same peer may have registered its own root meanwhile.
            if (instance.registry().find<FFI>(tag) == ffi) {
                instance.registry().remove<FFI>(tag);
            }
        }(m_instance, m_ffi, tag),
        "portForwardPageDispose");
}

// Reads the peer record and replaces the rules as a whole. If the read or the decoding fails, the
// rules shown before stay, so one bad read does not empty the table.
void PortForwardPage::refreshTunnelConfig()
{
    const auto record = callCore(m_instance, [this](auto& core) { return core.mainGetPeerSync(m_args.id); });
    if (!record) {
        log::warn(kLog, "Failed to read the peer record of " + m_args.id + ": " + record.error().message);
        return;
    }
    auto rules = decodePortForwards(*record);
    if (!rules) {
        log::warn(kLog, "The stored port forwards of " + m_args.id + " are not usable: " + rules.error().text);
        return;
    }
    m_portForwards.set(std::move(*rules));
}

// Checks the three inputs, asks the core to add the rule, and on success clears them and reads the
// stored rules again. Input that cannot be used ends the task silently, with the fields left as
// typed.
Task<void> PortForwardPage::addPortForward()
{
    bool localOk = false;
    bool remoteOk = false;
    const int localPort = m_localPort->text().toInt(&localOk);
    const int remotePort = m_remotePort->text().toInt(&remoteOk);
    // An empty field is no number either, so both ports must be filled in. The range is not
    // checked here: the filter on the inputs sees to it.
    if (!localOk || !remoteOk) {
        co_return;
    }
    const QString typed = m_remoteHost->text();
    const QString trimmed = typed.trimmed();
    // An empty host means localhost, but one of spaces alone is taken for a mistake and adds
    // nothing. A host such as " db " is trimmed to "db".
    if (!typed.isEmpty() && trimmed.isEmpty()) {
        co_return;
    }
    const std::string host = trimmed.isEmpty() ? std::string("localhost") : trimmed.toStdString();
    const auto added = co_await callCore(m_instance, [&](auto& core) {
        return core.sessionAddPortForward(m_ffi->sessionId, localPort, host, remotePort);
    });
    if (!added) {
        log::warn(kLog, "Failed to add the port forward " + std::to_string(localPort) + ": " + added.error().message);
        co_return;
    }
    // Cleared only after the core accepted the rule, so a failed attempt leaves the typed values
    // for another try.
    m_localPort->clear();
    m_remoteHost->clear();
    m_remotePort->clear();
    refreshTunnelConfig();
}

// The local port alone tells the core which rule to drop.
Task<void> PortForwardPage::removePortForward(int localPort)
{
    const auto removed = co_await callCore(
        m_instance, [&](auto& core) { return core.sessionRemovePortForward(m_ffi->sessionId, localPort); });
    if (!removed) {
        log::warn(kLog,
                  "Failed to remove the port forward " + std::to_string(localPort) + ": " + removed.error().message);
        co_return;
    }
    // The refresh may delete the very button whose click started this task, so the task belongs to
    // the page's group and does not touch the button.
    refreshTunnelConfig();
}

void PortForwardPage::newRdp()
{
    // Runs on the instance and holds the session by shared pointer without using the page, so
    // closing the page midway leaves nothing dangling.
    m_instance.spawn(
        [](UiInstance& instance, std::shared_ptr<FFI> ffi) -> Task<void> {
            const auto asked =
                co_await callCore(instance, [&](auto& core) { return core.sessionNewRdp(ffi->sessionId); });
            if (!asked) {
                log::warn(kLog, "Failed to start a new RDP connection: " + asked.error().message);
            }
        }(m_instance, m_ffi),
        "sessionNewRdp");
}

QLabel* PortForwardPage::translatedLabel(const char* key)
{
    auto* label = cellText(translatedText(m_instance, key));
    // Only widgets built once with the page are listed here. Rule rows are made anew at a refresh
    // and have no translated text, so the list does not grow with them.
    m_translated.push_back({label, key});
    return label;
}

QPushButton* PortForwardPage::translatedButton(const char* key)
{
    auto* button = new QPushButton(translatedText(m_instance, key));
    button->setStyleSheet("QPushButton { " + varnoTonalButtonStyle(m_instance).declarations() +
                          " padding: 5px 16px; border-radius: 6px; }");
    m_translated.push_back({button, key});
    return button;
}

void PortForwardPage::changeEvent(QEvent* event)
{
    // A window rebuild re-reads every translated text in place.
    if (event->type() == QEvent::LanguageChange) {
        for (const auto& [widget, key] : m_translated) {
            // An entry whose widget was destroyed gives a null pointer; both casts then fail and
            // the entry is skipped.
            if (auto* label = qobject_cast<QLabel*>(widget.data())) {
                label->setText(translatedText(m_instance, key));
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget.data())) {
                button->setText(translatedText(m_instance, key));
            }
        }
    }
    QWidget::changeEvent(event);
}

QWidget* PortForwardPage::buildHeaderRow(bool withAction)
{
    auto header = [this](const char* key) {
        auto* label = translatedLabel(key);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        return label;
    };
    // The empty widget holds the arrow's column, so the titles stand over their values. The header
    // without "Action" goes with the RDP row, which has four cells as well.
    auto* row = withAction ? tableRow({header("Local Port"), new QWidget, header("Remote Host"), header("Remote Port"),
                                       header("Action")},
                                      "portForwardHeader")
                           : tableRow({header("Local Port"), new QWidget, header("Remote Host"), header("Remote Port")},
                                      "portForwardHeader");
    row->setAutoFillBackground(true);
    QPalette palette = row->palette();
    palette.setColor(QPalette::Window, MyTheme::current(m_instance).scheme.surfaceContainerHigh);
    row->setPalette(palette);
    return row;
}

QWidget* PortForwardPage::buildPrompt()
{
    m_prompt = new QWidget;
    m_prompt->setObjectName("listeningPrompt");
    m_prompt->setAutoFillBackground(true);
    QPalette palette = m_prompt->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kBannerGreen));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_prompt->setPalette(palette);
    auto* column = new QVBoxLayout(m_prompt);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(2);
    auto* title = translatedLabel("Listening ...");
    title->setObjectName("listeningTitle");
    auto* tip = translatedLabel("not_close_tcp_tip");
    tip->setObjectName("listeningTip");
    tip->setWordWrap(true);
    // These white labels are set apart from the page's ordinary ones, and a language change
    // replaces only their text, so colour and fonts set here stay.
    for (auto* label : {title, tip}) {
        label->setStyleSheet(QStringLiteral("color: white;"));
    }
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    QFont tipFont = tip->font();
    tipFont.setPointSizeF(tipFont.pointSizeF() * 0.85);
    tip->setFont(tipFont);
    column->addWidget(title);
    column->addWidget(tip);
    // The RDP banner is always shown; a tunnel's banner shows only while there is at least one
    // rule to listen for.
    auto update = [this] { m_prompt->setVisible(m_args.isRDP || !m_portForwards.get().empty()); };
    connect(&m_portForwards, &RxBase::changed, m_prompt, update);
    // The rules were read before this connection was made, so the first state has to be applied by
    // hand.
    update();
    return m_prompt;
}

QWidget* PortForwardPage::buildTunnel()
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName("portForwardTable");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page's surface shows through, as in RDP mode.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeaderRow(true));
    column->addWidget(buildTunnelAddRow());
    // Rule rows get a container of their own, so rebuilding them leaves the header and the input
    // row alone, along with whatever is half typed there.
    auto* rules = new QWidget;
    m_ruleRows = new QVBoxLayout(rules);
    m_ruleRows->setContentsMargins(0, 0, 0, 0);
    m_ruleRows->setSpacing(0);
    column->addWidget(rules);
    // Takes up the height left below the rows, which would otherwise be spread between them.
    column->addStretch(1);
    scroll->setWidget(content);
    // This must follow setWidget, because QScrollArea turns the fill on for the widget it is
    // given.
    content->setAutoFillBackground(false);
    connect(&m_portForwards, &RxBase::changed, this, [this] { rebuildRuleRows(); });
    rebuildRuleRows();
    return scroll;
}

QWidget* PortForwardPage::buildTunnelAddRow()
{
    // The three inputs are kept as members because addPortForward reads them when its task runs
    // and clears them afterwards.
    m_localPort = portInput("localPortInput");
    m_remoteHost = new QLineEdit;
    m_remoteHost->setObjectName("remoteHostInput");
    m_remoteHost->setPlaceholderText(QStringLiteral("localhost"));
    m_remotePort = portInput("remotePortInput");
    auto* add = translatedButton("Add");
    add->setObjectName("addPortForward");
    connect(add, &QPushButton::clicked, this, [this] { m_tasks.spawn(addPortForward(), "addPortForward"); });
    return tableRow({m_localPort, arrow(m_instance), m_remoteHost, m_remotePort,
                     alignedCell(add, Qt::AlignLeft | Qt::AlignVCenter)},
                    "portForwardAddRow");
}

// Throws all rule rows away and makes them again from m_portForwards. It runs once while the table
// is built and then on each change of the rules.
void PortForwardPage::rebuildRuleRows()
{
    // takeAt hands the item over to the caller and returns null once the layout is empty. Deleting
    // the item does not delete its widget, so both are deleted, the widget first.
    while (auto* item = m_ruleRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor divider = MyTheme::current(m_instance).scheme.outlineVariant;
    for (const auto& rule : m_portForwards.get()) {
        auto* remove = new QToolButton;
        remove->setObjectName("removePortForward");
        remove->setText(IconGlyph::text(icons::kClose));
        IconGlyph::applyFont(*remove, 18, MyTheme::current(m_instance).scheme.onSurfaceVariant);
        remove->setAutoRaise(true);
        // Copied for the click handler, because a reference to the rule would dangle once the next
        // refresh replaces the list.
        const int localPort = rule.localPort;
        connect(remove, &QToolButton::clicked, this,
                [this, localPort] { m_tasks.spawn(removePortForward(localPort), "removePortForward"); });
        auto* action = alignedCell(remove, Qt::AlignLeft | Qt::AlignVCenter);
        const QString host = QString::fromStdString(rule.remoteHost);
        auto* hostCell = cellText(host, "ruleRemoteHost");
        // A long host is cut off in its column; the tooltip holds it whole.
        hostCell->setToolTip(host.toHtmlEscaped());
        auto* row = tableRow({cellText(QString::number(rule.localPort), "ruleLocalPort"), arrow(m_instance), hostCell,
                              cellText(QString::number(rule.remotePort), "ruleRemotePort"), action},
                             "portForwardRule");
        // The selector names the row itself, so the line is drawn under the whole row and not
        // around each cell inside it.
        row->setStyleSheet(QStringLiteral("#portForwardRule { border-bottom: 1px solid %1; }").arg(divider.name()));
        m_ruleRows->addWidget(row);
    }
}

// RDP mode has no rules to read or edit: its one row is fixed, and its button asks the running
// session for another RDP connection.
QWidget* PortForwardPage::buildRdp()
{
    auto* content = new QWidget;
    content->setObjectName("portForwardTable");
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeaderRow(false));
    auto* newRdp = translatedButton("New RDP");
    newRdp->setObjectName("newRdp");
    // The local button hides the method of the same name, hence the explicit this.
    connect(newRdp, &QPushButton::clicked, this, [this] { this->newRdp(); });
    // The button takes the local port's column, and the row leaves out the action cell to match
    // its header.
    column->addWidget(tableRow({alignedCell(newRdp, Qt::AlignLeft | Qt::AlignVCenter), arrow(m_instance),
                                cellText(QStringLiteral("localhost"), "ruleRemoteHost"),
                                cellText(QStringLiteral("RDP"), "ruleRemotePort")},
                               "portForwardRdpRow"));
    column->addStretch(1);
    return content;
}

// Reads the rules again only when this tab goes from not selected to selected. Moving from this
// tab to another and back causes one read, on the return, and changes that leave it selected cause
// none.
void PortForwardPage::onTabsChanged()
{
    const auto& state = m_tabController->state();
    // The index may lie outside the list, for example below zero, so both bounds are tested before
    // the tab is looked up. Tabs are matched by key, which is the peer id here.
    const bool selected = state.selected >= 0 && state.selected < int(state.tabs.size()) &&
                          state.tabs[std::size_t(state.selected)].key == m_args.id;
    if (selected && !m_tabSelected) {
        refreshTunnelConfig();
    }
    m_tabSelected = selected;
}

} // namespace ui
