/*
 * Builds the home page in one of two forms: a single classic pane, or a header, three columns and
 * a footer notice. The build methods make the widgets once, and the refresh methods then fill and
 * show or hide them when a reactive value changes. DesktopHomeState drives the page through hooks,
 * which load recent peers, ask who is online and rebuild. Those peers and states land in the two
 * list models, and rebuild works out the footer notice afresh from the state and the core's
 * permission answers. Slow core calls run as coroutines that may outlast the page, so they check
 * it before touching it.
 */
#include "desktop_home_page.h"

#include "add_trusted_user_dialog.h"
#include "app_relauncher.h"
#include "classic_pane.h"
#include "core_permissions.h"
#include "privacy_pane.h"

#include <common_dialogs.h>
#include <connect_routing.h>
#include <copyable_code.h>
#include <custom_alert_dialog.h>
#include <desktop_tab_page.h>
#include <devices_model.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <home_avatars.h>
#include <home_panels.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <input_formatters.h>
#include <login_dialog.h>
#include <mac_title_area.h>
#include <mac_title_row.h>
#include <platform_ffi.h>
#include <service_status_task.h>
#include <shared_assets.h>
#include <title_actions.h>
#include <toolbar_capsule.h>
#include <translate_options.h>
#include <trusted_users_model.h>
#include <window_helpers.h>

#include <ui_log.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::home";

// The text is set as plain text, so a translation or a notice holding angle brackets shows them
// instead of being read as markup.
QLabel* plainLabel(const QString& text, int pixelSize, int weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Works on a copy of the widget's palette so its other colours stay. Labels draw with
    // WindowText and buttons with ButtonText, so both roles are set.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

// Empty while there is no global model; the header asks again when serverId changes.
QString ownId(UiInstance& instance)
{
    auto* global = globalFFI(instance);
    return global ? QString::fromStdString(global->serverModel.serverId.get()) : QString();
}

// An empty result is how this page tells that nobody is signed in. Trimming makes a name of spaces
// count as signed out too.
QString userName(UiInstance& instance)
{
    auto* global = globalFFI(instance);
    return global ? QString::fromStdString(global->userModel.userName.get()).trimmed() : QString();
}

} // namespace

// The form is chosen once, before any widget exists, and a failed core call counts as false, so it
// leads to the full page. The state is made before the panels because refreshDevices and rebuild
// read it.
DesktopHomePage::DesktopHomePage(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_classic(coreFlag(
                    instance, [](auto& core) { return core.isIncomingOnly(); }, false) ||
                coreFlag(
                    instance, [](auto& core) { return core.isOutgoingOnly(); }, false))
{
    setObjectName("homePage");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // The hooks capture the page itself, so the state that holds them must go before the page
    // does.
    HomePageHooks hooks;
    hooks.loadRecentPeers = [this] { return loadRecentPeers(); };
    // The hook's type wants a task, but queryOnlines spawns its own: this one ends at once and
    // does not wait for the core's answer.
    hooks.queryOnlines = [this]() -> Task<void> {
        queryOnlines();
        co_return;
    };
    hooks.applyOnline = [this](const std::map<std::string, bool>& onlines) { applyOnline(onlines); };
    hooks.rebuild = [this] { rebuild(); };
    hooks.updateWindowSize = [this] {
        // The pane is made after the state, and not at all on the full page, so it can be missing
        // here.
        if (m_classicPane) {
            m_classicPane->updateWindowSize();
        }
    };
    // The page owns the state and drops it in its destructor, so the state has no unmounted page
    // to ask about.
    hooks.isMounted = [] { return true; };
    m_state = std::make_unique<DesktopHomeState>(instance, std::move(hooks));
    m_state->pullDevices = [&instance] { instance.spawn(DevicesModel::instance(instance).pull(), "devices pull"); };
    m_statusTask = std::make_unique<ServiceStatusTask>(instance);

    auto* layout = new QVBoxLayout(this);
    if (m_classic) {
        layout->setContentsMargins(0, 0, 0, 0);
        m_classicPane = new ClassicHomePane(instance, *m_state, this);
        layout->addWidget(m_classicPane, 1);
        // The classic form ends here without header, panels or footer. Methods that touch those
        // widgets must not run in it, which is why rebuild and changeEvent test m_classic.
        return;
    }
    // Only a starting value: buildHeader runs refreshHeader, which sets the real spacing. The
    // page's layout has to exist by then.
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    columns->addWidget(buildDevicesPanel(), 1);
    columns->addWidget(buildConnectionPanel(), 1);
    columns->addWidget(buildPermanentPanel(), 1);
    layout->addLayout(columns, 1);
    layout->addWidget(buildFooter());

    if (auto* global = globalFFI(instance)) {
        connect(&global->serverModel.serverId, &RxBase::changed, this, [this] { refreshHeader(); });
        // The name decides whether the user counts as signed in, so both account panels change
        // with it, not just the avatar. Passing the page as context ends the connection when the
        // page goes.
        connect(&global->userModel.userName, &RxBase::changed, this, [this] {
            refreshAccount();
            refreshDevices();
            refreshPermanent();
        });
    }
    connect(&DevicesModel::instance(instance).devices, &RxBase::changed, this, [this] { refreshDevices(); });
    connect(&TrustedUsersModel::instance(instance).trustedUsers, &RxBase::changed, this,
            [this] { refreshPermanent(); });
    connect(&macTitleArea(instance).unified, &RxBase::changed, this, [this] { refreshHeader(); });
    // The connections above report changes only, so the first fill is done by hand. It comes after
    // all panels are built, since rebuild touches the footer and the recent list.
    refreshAccount();
    refreshDevices();
    refreshPermanent();
    rebuild();
}

DesktopHomePage::~DesktopHomePage()
{
    // The hooks reach into the page's models and widgets, so the state is dropped first, while
    // those still stand.
    m_state.reset();
}

QWidget* DesktopHomePage::devicesBody() const
{
    return m_devicesBody;
}

QWidget* DesktopHomePage::permanentBody() const
{
    return m_permanentBody;
}

// Hides QObject::tr, so the keys in this class go through the app's translate and not through Qt's
// own catalogues.
QString DesktopHomePage::tr(const QString& key) const
{
    return QString::fromStdString(translate(m_instance, key.toStdString()));
}

// Makes both forms of the header up front and stacks them; refreshHeader shows one at a time, so a
// switch needs no new header.
QWidget* DesktopHomePage::buildHeader()
{
    const auto& scheme = homeScheme(m_instance);
    auto* header = new QWidget;
    auto* stack = new QVBoxLayout(header);
    stack->setContentsMargins(0, 0, 0, 0);

    m_unifiedHeader = new QWidget(header);
    m_unifiedHeader->setObjectName("homeUnifiedHeader");
    auto* unified = new QHBoxLayout(m_unifiedHeader);
    unified->setContentsMargins(0, 0, 0, 0);
    auto* name = plainLabel(QStringLiteral("Varno"), 17, 600, m_unifiedHeader);
    setTextColor(name, scheme.onSurface);
    unified->addWidget(name);
    unified->addStretch(1);
    unified->addWidget(new VarnoTitleActions(
        m_instance, false, [this] { DesktopTabPage::onAddSetting(m_instance); }, m_unifiedHeader));
    stack->addWidget(m_unifiedHeader);

    m_plainHeader = new QWidget(header);
    m_plainHeader->setObjectName("homePlainHeader");
    m_plainHeader->setFixedHeight(72);
    auto* plain = new QHBoxLayout(m_plainHeader);
    plain->setContentsMargins(0, 0, 0, 0);
    plain->setSpacing(12);
    plain->addWidget(loadIcon(36, m_plainHeader));
    auto* title = plainLabel(QStringLiteral("Varno"), 22, 400, m_plainHeader);
    setTextColor(title, scheme.onSurface);
    plain->addWidget(title);
    plain->addStretch(1);
    // A first card with default options. The refreshHeader call below replaces it if its form does
    // not match the title area.
    m_idCard = new CopyableCode(
        m_instance, ownId(m_instance), [this] { varnoCopyId(m_instance); }, {}, m_plainHeader);
    m_idCard->setObjectName("homeOwnId");
    plain->addWidget(m_idCard);
    m_avatar = new VarnoAccountAvatar(m_instance, userName(m_instance), 32);
    m_account = new VarnoToolbarCapsuleButton(
        m_instance, {}, [this] { varnoAccountAction(m_instance); }, m_avatar, false, m_plainHeader);
    m_account->setObjectName("homeAccount");
    plain->addWidget(m_account);
    auto* gear = new VarnoToolbarCapsuleButton(
        m_instance, tr("Settings"), [this] { DesktopTabPage::onAddSetting(m_instance); },
        IconGlyph::label(icons::kSettings, 20, scheme.onSurfaceVariant), false, m_plainHeader);
    gear->setObjectName("homeSettings");
    plain->addWidget(gear);
    stack->addWidget(m_plainHeader);
    // One form shows before the title row first measures the header: it keeps that measure.
    refreshHeader();

    // Hidden in the title bar while the window shows more than its Home tab.
    auto* row = new MacTitleRow(m_instance, header, 24, true, this);
    row->setObjectName("homeHeader");
    return row;
}

// Runs from inside buildHeader and again whenever the server id or the title area changes. It
// needs both header forms and the page's layout, but no panel, so it can run before the columns
// exist.
void DesktopHomePage::refreshHeader()
{
    const bool unified = macTitleArea(m_instance).unified.get();
    m_unifiedHeader->setVisible(unified);
    m_plainHeader->setVisible(!unified);
    // The card's form is fixed when it is made: a change of the title area makes it again.
    if (!m_idCard || m_idCardPill != unified) {
        auto* card = new CopyableCode(
            m_instance, ownId(m_instance), [this] { varnoCopyId(m_instance); },
            CopyableCodeOptions{.pill = unified, .compact = false}, m_plainHeader);
        card->setObjectName("homeOwnId");
        if (m_idCard) {
            // The layout hands back the old item; it is ours to delete.
            delete m_plainHeader->layout()->replaceWidget(m_idCard, card);
            delete m_idCard;
        }
        // The remembered form is what the test above compares with, so a change of id alone keeps
        // the card and only sets its text.
        m_idCard = card;
        m_idCardPill = unified;
    }
    m_idCard->setText(ownId(m_instance));
    // With the unified title area the top margin is 0 and the spacing 16; with the plain header
    // both are 8. The cast holds because the constructor gives the page a QVBoxLayout.
    layout()->setContentsMargins(24, unified ? 0 : 8, 24, 24);
    static_cast<QVBoxLayout*>(layout())->setSpacing(unified ? 16 : 8);
}

void DesktopHomePage::refreshAccount()
{
    const QString name = userName(m_instance);
    m_avatar->setName(name);
    // A signed-out user has no name to show, so the tooltip falls back to the general word.
    m_account->setToolTip(name.isEmpty() ? tr("Account") : name);
}

QWidget* DesktopHomePage::signInRow(QWidget* parent)
{
    auto* row = new VarnoStatusRow(
        m_instance, icons::kPerson, tr("varno-after-sign-in"), [this] { loginDialog(m_instance); }, parent);
    row->setObjectName("homeSignIn");
    return row;
}

// Shared start of the two account panels: hands back the column for the caller to add its list,
// and the two rows through signIn and empty. Both rows sit in the column together; the panel's
// refresh method picks which one shows, so it must run before the panel is seen.
QVBoxLayout* DesktopHomePage::accountColumn(QWidget* body, QWidget*& signIn, QWidget*& empty, char32_t icon,
                                            const QString& emptyText)
{
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    signIn = signInRow(body);
    column->addWidget(signIn);
    empty = new VarnoStatusRow(m_instance, icon, emptyText, {}, body);
    column->addWidget(empty);
    return column;
}

// One set of actions serves both peer lists, so a device and a recent peer connect and rename in
// the same way.
PeerTileActions DesktopHomePage::tileActions()
{
    PeerTileActions actions;
    actions.connect = [this](const Peer& peer) { m_instance.spawn(ui::connect(m_instance, peer.id), "connect"); };
    actions.rename = [this](const Peer& peer) { renamePeer(peer); };
    actions.connectLabel = tr("Connect");
    actions.renameLabel = tr("Rename");
    return actions;
}

QWidget* DesktopHomePage::buildDevicesPanel()
{
    m_devicesBody = new QWidget;
    m_devicesBody->setObjectName("homeDevicesBody");
    auto* column =
        accountColumn(m_devicesBody, m_devicesSignIn, m_devicesEmpty, icons::kDevices, tr("No other devices yet"));
    m_devicesEmpty->setObjectName("homeNoDevices");
    // The view reads the m_devices model directly: refreshDevices changes the model and leaves the
    // view in place.
    m_devicesList = new PeerListView(m_instance, &m_devices, tileActions(), m_devicesBody);
    m_devicesList->setObjectName("homeDevicesList");
    column->addWidget(m_devicesList, 1);
    column->addStretch(0);
    auto* panel = new VarnoPanel(m_instance, tr("My devices"), tr("varno-devices-subtitle"), nullptr, m_devicesBody);
    panel->setObjectName("homeDevicesPanel");
    return panel;
}

// Exactly one of three things shows. Signed in with two devices: the list. Signed in with none:
// the empty row. Signed out: the sign-in row, even if the shared model still holds devices.
void DesktopHomePage::refreshDevices()
{
    std::vector<Peer> devices;
    for (const auto& device : DevicesModel::instance(m_instance).devices.get()) {
        devices.push_back(*device);
    }
    const bool signedIn = !userName(m_instance).isEmpty();
    m_devices.setPeers(signedIn ? devices : std::vector<Peer>{});
    // The new set takes the online states already known, without waiting for the next answer. This
    // reads m_state, so the state must exist before the first refresh.
    m_devices.applyOnline(m_state->onlineStates());
    m_devicesSignIn->setVisible(!signedIn);
    m_devicesEmpty->setVisible(signedIn && devices.empty());
    m_devicesList->setVisible(signedIn && !devices.empty());
}

QWidget* DesktopHomePage::buildConnectionPanel()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* label = plainLabel(tr("Computer code"), 12, 500, body);
    setTextColor(label, homeScheme(m_instance).onSurfaceVariant);
    column->addWidget(label);
    // The field comes from codeField() and is only taken over here; refreshConnectButton and
    // doConnect fetch it the same way.
    auto* field = codeField();
    field->setParent(body);
    field->setObjectName("homeCodeField");
    field->setPlaceholderText(QStringLiteral("000 000 000"));
    field->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    QFont font = field->font();
    font.setPixelSize(22);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    field->setFont(font);
    field->setMinimumHeight(48);
    ConnectCodeFormatter formatter{[](const QString& text) { return parseConnectInput(text); }};
    // Edits pass through the formatter, which uses the same parse as doConnect, so what is shown
    // and what is dialled follow one rule. The lambda keeps its own copy, as the local one ends
    // with this method.
    field->addFormatter([formatter](const EditValue& oldValue, const EditValue& newValue) {
        return formatter.formatEditUpdate(oldValue, newValue);
    });
    connect(field, &QLineEdit::textChanged, this, [this] { refreshConnectButton(); });
    // Enter does not pass through the button, so its disabled state does not stop it; doConnect
    // checks the code itself.
    connect(field, &QLineEdit::returnPressed, this, [this] { doConnect(); });
    column->addWidget(field);

    m_connect = new QPushButton(tr("Connect"), body);
    m_connect->setObjectName("homeConnect");
    m_connect->setFixedHeight(48);
    connect(m_connect, &QPushButton::clicked, this, [this] { doConnect(); });
    column->addWidget(m_connect);

    m_recentHeading = plainLabel(tr("varno-recent"), 14, 500, body);
    m_recentHeading->setObjectName("homeRecentHeading");
    setTextColor(m_recentHeading, homeScheme(m_instance).onSurfaceVariant);
    column->addWidget(m_recentHeading);
    m_recentList = new PeerListView(m_instance, &m_recent, tileActions(), body);
    m_recentList->setObjectName("homeRecentList");
    column->addWidget(m_recentList, 1);
    // Sets the button for the text the field already holds, as textChanged fires only on a later
    // edit. The button must exist by now.
    refreshConnectButton();

    auto* panel = new VarnoPanel(m_instance, tr("New connection"), std::nullopt, nullptr, body);
    panel->setObjectName("homeConnectionPanel");
    return panel;
}

void DesktopHomePage::refreshConnectButton()
{
    m_connect->setEnabled(isCodeComplete(codeField()->text()));
}

// Serves both the button and the Enter key. An incomplete code does nothing. The text is parsed
// again before use because the field may show it in groups, as the placeholder does, while the
// parsed form holds no white space.
void DesktopHomePage::doConnect()
{
    const QString text = codeField()->text();
    if (isCodeComplete(text)) {
        m_instance.spawn(ui::connect(m_instance, parseConnectInput(text).toStdString()), "connect");
    }
}

QWidget* DesktopHomePage::buildPermanentPanel()
{
    m_permanentBody = new QWidget;
    m_permanentBody->setObjectName("homePermanentBody");
    auto* column =
        accountColumn(m_permanentBody, m_permanentSignIn, m_permanentEmpty, icons::kLock, tr("varno-permanent-empty"));
    m_permanentEmpty->setObjectName("homeNoTrustedUsers");
    m_trustedList = new QWidget(m_permanentBody);
    m_trustedList->setObjectName("homeTrustedUsers");
    // The layout attaches itself to m_trustedList; refreshPermanent later adds the rows through
    // it, so it has to be there first.
    new QVBoxLayout(m_trustedList);
    m_trustedList->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_trustedList);
    column->addStretch(1);
    m_addTrusted = new VarnoPanelAction(m_instance, icons::kAdd, tr("Add a trusted user"),
                                        [this] { showAddTrustedUserDialog(m_instance); });
    m_addTrusted->setObjectName("homeAddTrustedUser");
    auto* panel = new VarnoPanel(m_instance, tr("Permanent access"), tr("varno-permanent-subtitle"), m_addTrusted,
                                 m_permanentBody);
    panel->setObjectName("homePermanentPanel");
    return panel;
}

// Shows the sign-in row, the empty row or the list by the same rule as refreshDevices. The button
// for adding a user needs only a sign-in, so it stays when the list is empty.
void DesktopHomePage::refreshPermanent()
{
    const bool signedIn = !userName(m_instance).isEmpty();
    const auto users = TrustedUsersModel::instance(m_instance).trustedUsers.get();
    m_addTrusted->setVisible(signedIn);
    m_permanentSignIn->setVisible(!signedIn);
    m_permanentEmpty->setVisible(signedIn && users.empty());
    m_trustedList->setVisible(signedIn && !users.empty());
    // The list is made again for each change of the users; the rows are few.
    delete m_trustedRows;
    // A run with no users makes no new list, so without this the run after it would delete the
    // same one twice.
    m_trustedRows = nullptr;
    // These point at rows of the list just deleted, so they are dropped with it.
    m_trustedRowWidgets.clear();
    if (signedIn && !users.empty()) {
        m_trustedRows = new VarnoSegmentedList(
            int(users.size()),
            [this, users](int index, SegmentRadius radius) -> QWidget* {
                const TrustedUser user = users[std::size_t(index)];
                auto* row = new VarnoAccountRow(
                    m_instance, QString::fromStdString(user.granteeUserId), radius, tr("Remove"), [this, user] {
                        m_instance.spawn(TrustedUsersModel::instance(m_instance).remove(user), "remove trusted user");
                    });
                m_trustedRowWidgets.push_back(row);
                return row;
            },
            m_trustedList);
        m_trustedList->layout()->addWidget(m_trustedRows);
    }
}

QWidget* DesktopHomePage::buildFooter()
{
    m_footer = new QWidget;
    m_footer->setObjectName("homeFooter");
    m_footer->setMinimumHeight(64);
    // A plain QWidget needs this for the background in its style sheet to be painted.
    m_footer->setAttribute(Qt::WA_StyledBackground, true);
    const auto& scheme = homeScheme(m_instance);
    m_footer->setStyleSheet(QStringLiteral("#homeFooter { background: %1; border-radius: 16px; }")
                                .arg(varnoItemColor(scheme).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(m_footer);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    m_footerIcon = new QLabel(m_footer);
    row->addWidget(m_footerIcon);
    m_footerText = plainLabel({}, 14, 400, m_footer);
    m_footerText->setObjectName("homeFooterText");
    m_footerText->setWordWrap(true);
    // Room for two wrapped lines and 2 pixels to spare: with a line spacing of 17 the limit is 17
    // * 2 + 2 = 36.
    m_footerText->setMaximumHeight(m_footerText->fontMetrics().lineSpacing() * 2 + 2);
    setTextColor(m_footerText, scheme.onSurfaceVariant);
    row->addWidget(m_footerText, 1);
    m_footerAction = new QPushButton(m_footer);
    m_footerAction->setObjectName("homeFooterAction");
    m_footerAction->setFlat(true);
    connect(m_footerAction, &QPushButton::clicked, this, [this] {
        // The notice is read at the click, not when the button is made, so one connection serves
        // whichever notice is showing.
        if (m_notice) {
            runNoticeAction(m_notice->action);
        }
    });
    row->addWidget(m_footerAction);
    // The footer sits 16 below the columns.
    auto* holder = new QWidget;
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 16, 0, 0);
    holderLayout->addWidget(m_footer);
    holder->setObjectName("homeFooterHolder");
    return holder;
}

void DesktopHomePage::refreshFooter()
{
    // The layout made the holder the footer's parent. Hiding the holder takes its top margin away
    // as well; hiding only the footer would leave that gap.
    auto* holder = m_footer->parentWidget();
    holder->setVisible(m_notice.has_value());
    if (!m_notice) {
        return;
    }
    const auto& scheme = homeScheme(m_instance);
    // The window's sheet names the text font for every label: the glyph needs a sheet of its own.
    m_footerIcon->setText(IconGlyph::text(m_notice->icon));
    IconGlyph::applyFont(*m_footerIcon, 24, scheme.onSurfaceVariant);
    m_footerText->setText(m_notice->text);
    m_footerAction->setText(m_notice->actionLabel);
    // A notice without an action label is text only, so its button is hidden.
    m_footerAction->setVisible(!m_notice->actionLabel.isEmpty());
}

// Works out afresh what depends on the state and the core: the footer notice and whether the
// recent list shows. Call it after m_recent gains or loses its rows, since it reads the row count.
void DesktopHomePage::rebuild()
{
    if (m_classic) {
        if (m_classicPane) {
            m_classicPane->rebuild();
        }
        return;
    }
    auto& instance = m_instance;
    NoticeInputs in;
    // Only sets the probes; the core is asked when currentNotice calls one. They are needed for
    // that call alone, so they may live in this local.
    askCorePermissions(instance, in);
    in.lastError = m_state->lastErrorText;
    // An app known to be outgoing-only has the classic pane and returned above.
    in.outgoingOnly = false;
    in.serviceStopped = m_state->serviceStopped->get();
    in.serverNotReady = m_state->serviceNotReady;
    in.screenRecordingRestart = m_state->screenRecordingRequested;
    in.inputMonitoringRestart = m_state->inputMonitoringRequested;
    m_notice = currentNotice(in, [this](const QString& key) { return tr(key); });
    refreshFooter();
    const bool hasRecent = m_recent.rowCount() > 0;
    m_recentHeading->setVisible(hasRecent);
    m_recentList->setVisible(hasRecent);
}

// Carries out the button of the current notice. The permission calls pass true where the probes in
// askCorePermissions pass false: here the user has asked, so a system prompt is wanted. Their
// answers are dropped, as the next rebuild asks again.
void DesktopHomePage::runNoticeAction(NoticeAction action)
{
    auto& instance = m_instance;
    switch (action) {
    case NoticeAction::None:
        return;
    case NoticeAction::StartService:
        instance.spawn(start_service(instance), "start_service");
        return;
    case NoticeAction::OpenScreenRecording:
        (void)callCore(instance, [](auto& core) { return core.mainIsCanScreenRecording(true); });
        openMacPrivacyPane(instance, "Privacy_ScreenCapture");
        // Remembered in the state, not in the notice: the next rebuild hands it to currentNotice
        // as screenRecordingRestart.
        m_state->screenRecordingRequested = true;
        return;
    case NoticeAction::OpenAccessibility:
        (void)callCore(instance, [](auto& core) { return core.mainIsProcessTrusted(true); });
        openMacPrivacyPane(instance, "Privacy_Accessibility");
        return;
    case NoticeAction::RequestInputMonitoring:
        (void)callCore(instance, [](auto& core) { return core.mainIsCanInputMonitoring(true); });
        // Reaches the notice in the same way, as inputMonitoringRestart.
        m_state->inputMonitoringRequested = true;
        return;
    case NoticeAction::Restart:
        instance.spawn(restartApplication(instance), "restart");
        return;
    case NoticeAction::InstallDaemon:
        (void)callCore(instance, [](auto& core) { return core.mainIsInstalledDaemon(true); });
        return;
    }
}

// Fetches the recent peers in two awaited steps, then updates model, page and online states
// together. A failure is logged and leaves the shown list as it was.
Task<void> DesktopHomePage::loadRecentPeers()
{
    // The page may go, and a newer load may start, while the core answers.
    QPointer<DesktopHomePage> self(this);
    // Taken as a local before the first wait: after it the page may be gone, and m_instance with
    // it.
    auto& instance = m_instance;
    const int generation = ++m_loadsStarted;
    // The order matters: the page is tested before its counter is read. If load 2 starts while
    // load 1 waits, the counter is 2, so load 1 sees 1 != 2 and stops, and an old answer cannot
    // overwrite a newer one.
    auto stale = [&] { return !self || generation != self->m_loadsStarted; };
    auto fail = [](const std::string& error) { log::debug(kLogTarget, "Varno _loadRecentPeers: " + error); };

    auto answer = co_await callCore(instance, [](auto& core) { return core.mainLoadRecentPeersForAb("[]"); });
    if (stale()) {
        co_return;
    }
    if (!answer) {
        fail(answer.error().message);
        co_return;
    }
    if (answer->empty()) {
        // No peers is a valid answer, unlike a failure, so it clears the list. With nothing shown
        // there is nothing to redraw.
        if (m_recent.rowCount() > 0) {
            m_recent.setPeers({});
            rebuild();
        }
        co_return;
    }
    auto myId = co_await callCore(instance, [](auto& core) { return core.mainGetMyId(); });
    // The second wait gives the page another chance to go, so the test is repeated before a member
    // is touched.
    if (stale()) {
        co_return;
    }
    if (!myId) {
        fail(myId.error().message);
        co_return;
    }
    auto decoded = decodeRecentPeers(*answer, *myId);
    if (auto* error = std::get_if<std::string>(&decoded)) {
        fail(*error);
        co_return;
    }
    auto& peers = std::get<std::vector<Peer>>(decoded);
    const auto& onlines = m_state->onlineStates();
    // Worked out before the peers are moved into the model, as the vector cannot be relied on
    // afterwards.
    const bool unknown =
        std::any_of(peers.begin(), peers.end(), [&](const Peer& peer) { return !onlines.count(peer.id); });
    m_recent.setPeers(std::move(peers));
    rebuild();
    applyOnline(onlines);
    // Asks only if some peer has no known state. With states for A alone and peers A and B, B
    // starts a query; once both are known, a reload asks nothing.
    if (unknown) {
        queryOnlines();
    }
}

// Starts the question and returns; a failure is only logged. The ids come from both lists, and
// with none the core is not asked.
void DesktopHomePage::queryOnlines()
{
    auto ids = onlineQueryIds(m_recent.peers(), m_devices.peers());
    if (ids.empty()) {
        return;
    }
    auto& instance = m_instance;
    instance.spawn(
        [](UiInstance& instance, std::vector<std::string> ids) -> Task<void> {
            auto done = co_await callCore(instance, [&ids](auto& core) { return core.queryOnlines(ids); });
            if (!done) {
                log::debug(kLogTarget, "queryOnlines: " + done.error().message);
            }
        }(instance, std::move(ids)),
        "queryOnlines");
}

// Both lists get the same states, so a peer that stands in both reads alike.
void DesktopHomePage::applyOnline(const std::map<std::string, bool>& onlines)
{
    m_recent.applyOnline(onlines);
    m_devices.applyOnline(onlines);
}

void DesktopHomePage::renamePeer(const Peer& peer)
{
    const QString oldAlias = QString::fromStdString(peer.alias);
    // The dialog's callback may run after the page has gone, so it holds a guarded pointer, and
    // its own copies of the alias and the id instead of the peer reference.
    QPointer<DesktopHomePage> self(this);
    auto& instance = m_instance;
    RenameOptions options;
    options.maxLength = kRenameMaxLength;
    renameDialog(
        instance, oldAlias,
        [self, &instance, oldAlias, id = peer.id](const QString& alias) {
            // An unchanged name needs neither a core call nor a reload.
            if (alias == oldAlias) {
                return;
            }
            instance.spawn(
                [](UiInstance& instance, QPointer<DesktopHomePage> self, std::string id,
                   std::string alias) -> Task<void> {
                    auto done =
                        co_await callCore(instance, [&](auto& core) { return core.mainSetPeerAlias(id, alias); });
                    if (!done) {
                        log::debug(kLogTarget, "mainSetPeerAlias: " + done.error().message);
                    }
                    // The reload runs even if the rename failed, so the list shows what the core
                    // holds. Without the page there is no list to load.
                    if (self) {
                        co_await self->loadRecentPeers();
                    }
                }(instance, self, id, alias.toStdString()),
                "renamePeer");
        },
        std::move(options));
}

// The account tooltip and the footer notice hold translated text that was set earlier, so both are
// set again. The classic form has neither widget and is left out.
void DesktopHomePage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && !m_classic) {
        refreshAccount();
        rebuild();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
