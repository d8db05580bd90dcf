/*
 * Builds the classic home view and keeps it current: a left pane with the ID, the password and a
 * help card, and beside it the connection page unless the build is incoming-only. Changes in the
 * server model flow into refreshBoards, while a new update address or a closed card goes through
 * scheduleHelpCard, which picks and builds the card one turn later. In an incoming-only build,
 * each new card or status report also leads to a delayed measuring of the left column and a resize
 * of the window. Delayed callbacks share m_alive with the pane and check it before they touch a
 * member.
 */
#include "classic_pane.h"

#include "core_permissions.h"

#include <account_notices.h>
#include <animated_rotation_widget.h>
#include <clipboard.h>
#include <connection_page.h>
#include <desktop_tab_page.h>
#include <ffi.h>
#include <fixed_width_button.h>
#include <home_panels.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <online_status_widget.h>
#include <palette_roles.h>
#include <platform_ffi.h>
#include <preset_password_warning.h>
#include <product_links.h>
#include <settings_page_state.h>
#include <settings_tabs.h>
#include <shared_assets.h>
#include <shrink_to_fit_label.h>
#include <state_global.h>
#include <theme_style.h>
#include <title_actions.h>
#include <toasts.h>
#include <translate_options.h>
#include <tw_platform_channel.h>
#include <update_dialog.h>
#include <url_opener.h>
#include <window_helpers.h>

#include <ui_log.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::home";
constexpr int kAccentWidth = 4;
constexpr QRgb kIconGrey = 0xFFB0B0B0;

QColor faded(QColor color, double opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// A read-only line edit, unlike a plain label, lets the user select and copy the text without
// further set-up. The stylesheet removes its background and border so that it looks like text on
// the pane.
QLineEdit* readOnlyField(int pixelSize, const QColor& color, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setFrame(false);
    QFont font = field->font();
    font.setPixelSize(pixelSize);
    field->setFont(font);
    field->setStyleSheet(
        "QLineEdit { background: transparent; border: none; padding: 6px 10px; color: " + cssColor(color) + "; }");
    return field;
}

// A widget that follows the pointer over it and runs `onClick` on a left click released inside.
template <class Base>
class Hoverable : public Base
{
public:
    using Base::Base;

protected:
    virtual void setHovered(bool on) = 0;

    void enterEvent(QEnterEvent* event) override
    {
        setHovered(true);
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        setHovered(false);
        Base::leaveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt keeps sending mouse events to the widget that was pressed, even when the pointer has
        // left it. The rectangle test therefore lets the user cancel a click by dragging off
        // before the release. An empty callback is allowed and does nothing.
        if (event->button() == Qt::LeftButton && this->rect().contains(event->position().toPoint()) && m_onClick) {
            m_onClick();
        }
    }

    std::function<void()> m_onClick;
};

// An icon that takes the title colour while the pointer is over it, and runs `onClick`.
class HoverGlyph final : public Hoverable<QLabel>
{
public:
    HoverGlyph(char32_t glyph, int size, QColor idle, QColor hover, std::function<void()> onClick, QWidget* parent)
        : Hoverable(parent)
        , m_size(size)
        , m_idle(idle)
        , m_hover(hover)
    {
        m_onClick = std::move(onClick);
        setText(IconGlyph::text(glyph));
        setCursor(Qt::PointingHandCursor);
        // Applies the idle colour and the icon font at once; without it the glyph would show in
        // the label's default font until the first hover.
        setHovered(false);
    }
    // Public here although protected in the base, because a glyph's colour is also driven from
    // outside: by the circle around it, by the refresh widget and by the shared hover state.
    void setHovered(bool on) override { IconGlyph::applyFont(*this, m_size, on ? m_hover : m_idle); }

private:
    int m_size;
    QColor m_idle, m_hover;
};

// A circle of radius 15 around a glyph, both changing colour while the pointer is over it.
class HoverCircle final : public Hoverable<QWidget>
{
public:
    HoverCircle(QColor idle, QColor hover, QWidget* parent)
        : Hoverable(parent)
        , m_idle(idle)
        , m_hover(hover)
    {
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
    }
    // Meant to be called once, since it installs the layout, and a widget takes just one. Until
    // then the circle paints and reacts without a glyph.
    void setChild(HoverGlyph* glyph, std::function<void()> onClick)
    {
        m_glyph = glyph;
        m_onClick = std::move(onClick);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(glyph, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_hovered ? m_hover : m_idle);
        painter.drawEllipse(rect());
    }

private:
    void setHovered(bool on) override
    {
        m_hovered = on;
        // Passes the hover on, so circle and glyph change colour together even though the pointer
        // events reach the circle alone.
        if (m_glyph) {
            m_glyph->setHovered(on);
        }
        update();
    }

    QColor m_idle, m_hover;
    bool m_hovered = false;
    HoverGlyph* m_glyph = nullptr;
};

// The help card's box: a gradient behind white type.
class CardBox : public QWidget
{
public:
    CardBox(QColor from, QColor to, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_from(from)
        , m_to(to)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient runs along the diagonal of the current rectangle and is made anew at each
        // paint, so it follows the card when its height changes.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, m_from);
        gradient.setColorAt(1, m_to);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(rect(), 8, 8);
    }

private:
    QColor m_from, m_to;
};

} // namespace

// Picks at most one card; the first condition that holds wins, so the order of the tests is the
// priority. The permission questions are functions, asked when their turn comes: with an error
// text present, no permission is queried at all. The ones reached must be callable, as uriPrefix
// alone is tested for being set.
HelpCard chooseHelpCard(const HelpCardInputs& in)
{
    auto card = [&]() {
        // The cheap tests come first and the prefix is fetched last, so the core is asked for it
        // only when there is an update to offer.
        if (!in.customClient && !in.updateUrl.empty() && !in.updateCardClosed && in.uriPrefix &&
            in.uriPrefix().find("tarnwick") != std::string::npos) {
            return HelpCard::update;
        }
        if (!in.lastError.empty()) {
            return HelpCard::error;
        }
        if (!in.outgoingOnly && !in.canScreenRecording()) {
            return HelpCard::screenRecording;
        }
        if (!in.outgoingOnly && !in.processTrusted()) {
            return HelpCard::accessibility;
        }
        // Unlike its neighbours, this test also applies to outgoing-only builds.
        if (!in.canInputMonitoring()) {
            return HelpCard::inputMonitoring;
        }
        // The daemon is looked for only in an installed application whose service is not stopped.
        if (!in.outgoingOnly && !in.stopService && in.installed() && !in.daemonInstalled()) {
            return HelpCard::installDaemon;
        }
        return in.incomingOnly ? HelpCard::quit : HelpCard::none;
    }();
    const bool isCard = card != HelpCard::none && card != HelpCard::quit;
    // Hiding happens after the choice and does not move on to the next candidate. With
    // hideHelpCards set and an error text present, the error card is chosen and then dropped, so
    // the result is none even if the daemon is missing. The install card and the quit button are
    // exempt.
    if (in.hideHelpCards && isCard && card != HelpCard::installDaemon) {
        return HelpCard::none;
    }
    return card;
}

// Both build flags are read once, here, and shape the widget tree for the pane's whole life. A
// core that cannot answer counts as false for both, which gives the full view with ID board and
// connection page.
ClassicHomePane::ClassicHomePane(UiInstance& instance, DesktopHomeState& state, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_state(state)
    , m_incomingOnly(coreFlag(
          instance, [](auto& core) { return core.isIncomingOnly(); }, false))
    , m_outgoingOnly(coreFlag(
          instance, [](auto& core) { return core.isOutgoingOnly(); }, false))
{
    setObjectName("classicHomePane");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftPane());
    // An incoming-only build has no connection page, so m_connection is set in this branch alone.
    if (!m_incomingOnly) {
        auto* divider = new QWidget(this);
        divider->setObjectName("classicDivider");
        divider->setFixedWidth(1);
        divider->setStyleSheet("background: " + cssColor(homeScheme(instance).outlineVariant) + ";");
        row->addWidget(divider);
        // The right pane: the connection page on the scaffold background.
        m_connection = new ConnectionPage(instance, this);
        // A plain child widget lets its parent show through; filling it with the palette's Window
        // colour gives the right pane its own background.
        m_connection->setAutoFillBackground(true);
        QPalette palette = m_connection->palette();
        palette.setColor(QPalette::Window, homeScheme(instance).surface);
        m_connection->setPalette(palette);
        row->addWidget(m_connection, 1);
    }
    if (auto* global = globalFFI(instance)) {
        connect(&global->serverModel, &RxBase::changed, this, &ClassicHomePane::refreshBoards);
        connect(&global->serverModel.serverId, &RxBase::changed, this, &ClassicHomePane::refreshBoards);
        connect(&global->serverModel.serverPasswd, &RxBase::changed, this, &ClassicHomePane::refreshBoards);
    }
    connect(&stateGlobal(instance).updateUrl, &RxBase::changed, this, &ClassicHomePane::scheduleHelpCard);
    // The connections above report later changes, so the present values and the first card are
    // fetched by hand.
    refreshBoards();
    scheduleHelpCard();
}

// The flag is held through shared ownership by this pane and by each delayed callback, so a
// callback that runs after the destruction can still read it and sees false.
ClassicHomePane::~ClassicHomePane()
{
    *m_alive = false;
}

QString ClassicHomePane::translated(const std::string& key) const
{
    return QString::fromStdString(translate(m_instance, key));
}

// Stacks the left column from top to bottom inside a scroll area of fixed width. An outgoing-only
// build leaves out the ID and password boards, so m_id, m_password and m_refresh stay unset there;
// an incoming-only build adds the status row at the end.
QWidget* ClassicHomePane::buildLeftPane()
{
    const auto& scheme = homeScheme(m_instance);
    m_left = new QWidget(this);
    m_left->setObjectName("classicLeftPane");
    m_left->setFixedWidth(m_incomingOnly ? kIncomingOnlyWidth : kLeftWidth);
    auto* pane = new QVBoxLayout(m_left);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    m_scroll = new QScrollArea(m_left);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column = new QWidget(m_scroll);
    m_column->setObjectName("classicLeftColumn");
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_outgoingOnly) {
        column->addWidget(buildPresetPasswordWarning(m_instance));
    }
    if (isCustomClient(m_instance)) {
        auto* powered = loadPowered(m_instance);
        powered->setObjectName("classicPowered");
        column->addWidget(powered);
    }
    column->addWidget(new Logo(m_column));
    column->addWidget(buildTip());
    if (!m_outgoingOnly) {
        column->addWidget(buildIDBoard());
        column->addWidget(buildPasswordBoard());
    }
    // An empty, lasting place for the help card: cards come and go inside it, so their position in
    // the column doesn't depend on when they are built.
    auto* cards = new QWidget(m_column);
    cards->setObjectName("helpCardHolder");
    m_cardHolder = new QVBoxLayout(cards);
    m_cardHolder->setContentsMargins(16, 0, 16, 0);
    column->addWidget(cards);
    if (m_incomingOnly) {
        auto* divider = new QWidget(m_column);
        divider->setFixedHeight(1);
        divider->setStyleSheet("background: " + cssColor(scheme.outlineVariant) + ";");
        column->addSpacing(8);
        column->addWidget(divider);
        auto alive = m_alive;
        m_status = new OnlineStatusWidget(
            m_instance,
            [this, alive] {
                if (*alive) {
                    afterCardOrStatus();
                }
            },
            m_column);
        auto* statusRow = new QHBoxLayout;
        statusRow->setContentsMargins(16, 8, 0, 8);
        statusRow->addWidget(m_status);
        column->addLayout(statusRow);
    }
    // Takes up the spare height, so the content stays at the top when the pane is taller than it.
    column->addStretch(1);
    m_scroll->setWidget(m_column);
    pane->addWidget(m_scroll, 1);

    // Without the ID board there is no settings button in its header, so this build gets an icon
    // in the pane's corner. It belongs to no layout; placeSettingsIcon positions it by hand.
    if (m_outgoingOnly) {
        auto& hover = m_state.settingsHover;
        auto* icon = new HoverGlyph(
            icons::kSettings, 20, faded(QColor(Qt::gray), 0.5), scheme.onSurface,
            [this] {
                // Opens the first settings tab the build offers; with an empty list the click does
                // nothing.
                if (const auto& keys = tabKeys(m_instance); !keys.empty()) {
                    switch2page(m_instance, keys.front());
                }
            },
            m_left);
        icon->setObjectName("classicSettingsIcon");
        icon->installEventFilter(this);
        // The hover state lives in the home state: eventFilter writes it and this connection
        // paints it. With the icon as context object, the connection ends together with the icon.
        connect(&hover, &RxBase::changed, icon, [icon, &hover] { icon->setHovered(hover.get()); });
        m_settingsIcon = icon;
    }
    return m_left;
}

QWidget* ClassicHomePane::buildTip()
{
    const auto& scheme = homeScheme(m_instance);
    auto* tip = new QWidget(m_column);
    tip->setObjectName("classicTip");
    auto* layout = new QVBoxLayout(tip);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(8);
    // An outgoing-only build cannot be reached from outside, so the heading is dropped and another
    // tip text is used.
    if (!m_outgoingOnly) {
        auto* heading = plainTextLabel(translated("Your Desktop"), 19, 600, scheme.onSurface, tip);
        heading->setObjectName("classicTipHeading");
        layout->addWidget(heading);
    }
    auto* text = plainTextLabel(translated(m_outgoingOnly ? "outgoing_only_desk_tip" : "desk_tip"), 12, 400,
                                scheme.onSurfaceVariant, tip);
    text->setObjectName("classicTipText");
    text->setWordWrap(true);
    layout->addWidget(text);
    return tip;
}

QWidget* ClassicHomePane::buildIDBoard()
{
    const auto& scheme = homeScheme(m_instance);
    auto* board = new QWidget(m_column);
    board->setObjectName("classicIdBoard");
    auto* row = new QHBoxLayout(board);
    row->setContentsMargins(16, 8, 16, 4);
    row->setSpacing(8);
    auto* accent = new QWidget(board);
    accent->setFixedWidth(kAccentWidth);
    accent->setStyleSheet("background: " + cssColor(scheme.primary) + "; border-radius: 2px;");
    row->addWidget(accent);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    auto* label = plainTextLabel(translated("ID"), 14, 400, faded(scheme.onSurface, 0.5), board);
    label->setFixedHeight(25);
    header->addWidget(label);
    header->addStretch(1);
    header->addWidget(buildPopupMenu());
    column->addLayout(header);
    m_id = readOnlyField(22, scheme.onSurface, board);
    m_id->setObjectName("classicIdField");
    // The filter catches the double click that copies the ID; see eventFilter.
    m_id->installEventFilter(this);
    column->addWidget(m_id);
    row->addLayout(column, 1);
    return board;
}

QWidget* ClassicHomePane::buildPopupMenu()
{
    const auto& scheme = homeScheme(m_instance);
    auto* button = new HoverCircle(scheme.surfaceContainerLow, scheme.surface, m_column);
    button->setObjectName("classicSettingsButton");
    button->setToolTip(translated("Settings"));
    auto* glyph = new HoverGlyph(
        icons::kSettings, 20, faded(scheme.onSurface, 0.5), scheme.onSurface,
        [this] { DesktopTabPage::onAddSetting(m_instance); }, button);
    // Lets clicks and hovering pass through to the circle, so the whole 30 by 30 area reacts and
    // the glyph's own callback is not triggered by the mouse.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->setChild(glyph, [this] { DesktopTabPage::onAddSetting(m_instance); });
    return button;
}

// Decides both whether the refresh icon shows and whether a double click may copy the password. It
// is false when approval is by click, when the permanent password alone is used, and when there is
// no global root to ask.
bool ClassicHomePane::showOneTime() const
{
    auto* global = globalFFI(m_instance);
    return global && global->serverModel.approveMode != "click" &&
           global->serverModel.verificationMethod() != "use-permanent-password";
}

QWidget* ClassicHomePane::buildPasswordBoard()
{
    const auto& scheme = homeScheme(m_instance);
    auto* board = new QWidget(m_column);
    board->setObjectName("classicPasswordBoard");
    auto* row = new QHBoxLayout(board);
    row->setContentsMargins(16, 4, 16, 8);
    row->setSpacing(8);
    auto* accent = new QWidget(board);
    accent->setFixedWidth(kAccentWidth);
    accent->setStyleSheet("background: " + cssColor(scheme.primary) + "; border-radius: 2px;");
    row->addWidget(accent);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* label = new ShrinkToFitLabel(translated("One-time Password"), 14, 12, board);
    label->setColor(faded(scheme.onSurface, 0.5));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // With its width ignored, the label can be narrower than its text, so a long translation does
    // not push the fixed-width pane's content wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(label);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(4);
    m_password = readOnlyField(15, scheme.onSurface, board);
    m_password->setObjectName("classicPasswordField");
    m_password->installEventFilter(this);
    fieldRow->addWidget(m_password, 1);

    // Has no click callback of its own; the rotation widget around it handles the click and
    // reports the hover back through the last lambda.
    auto* refreshIcon = new HoverGlyph(icons::kRefresh, 20, QColor::fromRgba(kIconGrey), scheme.onSurface, {}, nullptr);
    auto* refresh = new AnimatedRotationWidget(
        m_instance, refreshIcon,
        [this] {
            // The lambda captures nothing and takes the instance as a parameter on purpose of
            // lifetime: a coroutine keeps its parameters in its frame, whereas captures would
            // vanish with the temporary lambda while the call is still pending.
            m_instance.spawn(
                [](UiInstance& instance) -> Task<void> {
                    // The answer serves to log a failure. The field's text changes through
                    // refreshBoards, when the server model announces a new password.
                    auto done =
                        co_await callCore(instance, [](auto& core) { return core.mainUpdateTemporaryPassword(); });
                    if (!done) {
                        log::debug(kLogTarget, "mainUpdateTemporaryPassword: " + done.error().message);
                    }
                }(m_instance),
                "mainUpdateTemporaryPassword");
        },
        [refreshIcon](bool on) { refreshIcon->setHovered(on); }, board);
    refresh->setObjectName("classicRefreshPassword");
    refresh->setToolTip(translated("Refresh Password"));
    m_refresh = refresh;
    fieldRow->addWidget(refresh);
    // If the core cannot tell whether settings are disabled, the edit icon is shown.
    if (!coreFlag(
            m_instance, [](auto& core) { return core.isDisableSettings(); }, false)) {
        auto* edit = new HoverGlyph(
            icons::kEdit, 20, QColor::fromRgba(kIconGrey), scheme.onSurface,
            [this] { switch2page(m_instance, SettingsTabKey::safety); }, board);
        edit->setObjectName("classicEditPassword");
        edit->setToolTip(translated("Change Password"));
        m_edit = edit;
        fieldRow->addWidget(edit);
    }
    column->addLayout(fieldRow);
    row->addLayout(column, 1);
    return board;
}

void ClassicHomePane::refreshBoards()
{
    auto* global = globalFFI(m_instance);
    // The ID and password boards are built under the same condition, so this one test of m_id also
    // covers m_password and m_refresh.
    if (!global || !m_id) {
        return;
    }
    m_id->setText(QString::fromStdString(global->serverModel.serverId.get()));
    m_password->setText(global->serverModel.serverPasswd.get());
    m_refresh->setVisible(showOneTime());
}

void ClassicHomePane::rebuild()
{
    refreshBoards();
    scheduleHelpCard();
}

// Takes the old card away at once and books a new choice. Call it after changing anything the
// choice depends on, since the inputs are read at delivery and not here.
void ClassicHomePane::scheduleHelpCard()
{
    // The card comes a turn after the build; an older delivery gives way to the newest.
    const int generation = ++m_cardGeneration;
    if (m_cardWidget) {
        // Hidden now, deleted later: the call may come from the card's own close icon, whose click
        // handler is still running and must be able to return.
        m_cardWidget->hide();
        m_cardWidget->deleteLater();
        m_cardWidget = nullptr;
    }
    m_card = HelpCard::none;
    auto alive = m_alive;
    // If two calls come in one turn as generations 5 and 6, the first callback compares 5 with the
    // current 6 and does nothing, and the second builds the card. Without this, two cards would be
    // added to the holder.
    m_instance.scheduler().singleShot(0, [this, alive, generation] {
        if (*alive && generation == m_cardGeneration) {
            deliverHelpCard();
        }
    });
}

// Gathers the inputs, chooses and inserts the card. Values not assigned here, such as the
// permission questions, have to come from askCorePermissions.
void ClassicHomePane::deliverHelpCard()
{
    auto& instance = m_instance;
    HelpCardInputs in;
    askCorePermissions(instance, in);
    in.customClient = isCustomClient(instance);
    in.updateUrl = stateGlobal(instance).updateUrl.get();
    in.updateCardClosed = m_state.installCardClosed;
    // Captures by reference, which is fine because the inputs are used up by chooseHelpCard before
    // this function returns. A failed call gives an empty prefix and so rules out the update card.
    in.uriPrefix = [&] { return callCore(instance, [](auto& c) { return c.mainUriPrefixSync(); }).value_or(""); };
    in.lastError = m_state.lastErrorText;
    in.outgoingOnly = m_outgoingOnly;
    in.incomingOnly = m_incomingOnly;
    in.stopService = m_state.serviceStopped->get();
    // Exactly "Y" hides the cards; an empty, failed or different answer shows them.
    in.hideHelpCards =
        callCore(instance, [](auto& c) { return c.mainGetBuildinOption("hide-help-cards"); }).value_or("") == "Y";
    m_card = chooseHelpCard(in);
    m_cardWidget = buildHelpCard(m_card);
    if (m_cardWidget) {
        m_cardHolder->addWidget(m_cardWidget);
    }
    // Runs even when no card was built, because the removal of the previous one changes the
    // column's height as well.
    if (m_incomingOnly) {
        afterCardOrStatus();
    }
}

// Returns the card without a parent, to be adopted by the layout it is added to, or null when
// there is nothing to show.
QWidget* ClassicHomePane::buildHelpCard(HelpCard card)
{
    auto& instance = m_instance;
    switch (card) {
    case HelpCard::none:
        return nullptr;
    case HelpCard::update: {
        const std::string name = appName(instance);
        const std::string version = callCore(instance, [](auto& c) { return c.mainGetNewVersion(); }).value_or("");
        const bool installed = coreFlag(
            instance, [](auto& c) { return c.mainIsInstalled(); }, false);
        // The application's name is part of the translation key. With the name "App" and version
        // 1.2.0 the key is "new-version-of-{App}-tip", and " (1.2.0)." follows the translated
        // text.
        const QString text =
            translated("new-version-of-{" + name + "}-tip") + " (" + QString::fromStdString(version) + ").";
        const std::string address = stateGlobal(instance).updateUrl.get();
        std::function<void()> action = [&instance, address] { handleUpdate(instance, address); };
        // A copy that is not installed cannot be updated in place: its button opens the download
        // page, and the empty help text below leaves out the changelog link.
        if (!installed) {
            action = [&instance] { urlOpener(instance).open(product_links::kDownloadPage); };
        }
        return buildInstallCard(translated("Status"), text, translated(installed ? "Update" : "Download"),
                                std::move(action), true, installed ? translated("Changelog") : QString(),
                                installed ? std::string(product_links::kReleaseNotes) + version : std::string());
    }
    case HelpCard::error:
        // The error appears as stored, untranslated; the empty title and button text make the card
        // drop those parts.
        return buildInstallCard({}, QString::fromStdString(m_state.lastErrorText), {}, {});
    case HelpCard::screenRecording:
        return buildInstallCard(
            translated("Permissions"), translated("config_screen"), translated("Configure"),
            [this] {
                (void)callCore(m_instance, [](auto& c) { return c.mainIsCanScreenRecording(true); });
                // Noted in the home state and not in the card, which is replaced at the next
                // choice and would lose it.
                m_state.screenRecordingRequested = true;
            },
            false, translated("Help"), translate(instance, "doc_mac_permission"));
    case HelpCard::accessibility:
        return buildInstallCard(
            translated("Permissions"), translated("config_acc"), translated("Configure"),
            [this] { (void)callCore(m_instance, [](auto& c) { return c.mainIsProcessTrusted(true); }); }, false,
            translated("Help"), translate(instance, "doc_mac_permission"));
    case HelpCard::inputMonitoring:
        return buildInstallCard(
            translated("Permissions"), translated("config_input"), translated("Configure"),
            [this] {
                (void)callCore(m_instance, [](auto& c) { return c.mainIsCanInputMonitoring(true); });
                m_state.inputMonitoringRequested = true;
            },
            false, translated("Help"), translate(instance, "doc_mac_permission"));
    case HelpCard::installDaemon:
        return buildInstallCard({}, translated("install_daemon_tip"), translated("Install"), [this] {
            (void)callCore(m_instance, [](auto& c) { return c.mainIsInstalledDaemon(true); });
        });
    // Not a card in looks: a bare button centred by the stretches on its row, without the gradient
    // box. It is chosen in incoming-only builds when no card applies.
    case HelpCard::quit: {
        auto* holder = new QWidget;
        holder->setObjectName("classicQuit");
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, kCardGap, 0, kCardGap);
        row->addStretch(1);
        auto* quit = new QPushButton(translated("Quit"), holder);
        quit->setObjectName("classicQuitButton");
        connect(quit, &QPushButton::clicked, this, [this] { windowUtil(m_instance).terminate(); });
        row->addWidget(quit);
        return holder;
    }
    }
    return nullptr;
}

// Assembles a card from the parts it is given: an empty title, text, button or help string leaves
// that part out, and the link matters only together with a help text. The returned holder has no
// parent yet.
QWidget* ClassicHomePane::buildInstallCard(const QString& title, const QString& text, const QString& button,
                                           std::function<void()> action, bool closeButton, const QString& help,
                                           const std::string& link)
{
    const auto& scheme = homeScheme(m_instance);
    auto* holder = new QWidget;
    holder->setObjectName("helpCard");
    auto* outer = new QVBoxLayout(holder);
    // The gap below the box is for incoming-only builds, where the divider and the status row
    // follow.
    outer->setContentsMargins(0, kCardGap, 0, m_incomingOnly ? kCardGap : 0);
    auto* box = new CardBox(scheme.primary, scheme.tertiary, holder);
    // The card's button in white on the gradient: its primary role, here, is white.
    QPalette onCard = roles::themePalette(*this);
    onCard.setColor(QPalette::Highlight, Qt::white);
    onCard.setColor(QPalette::HighlightedText, scheme.primary);
    box->setProperty(roles::kThemePaletteProperty, onCard);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    const QColor white(Qt::white);
    if (!title.isEmpty()) {
        auto* heading = plainTextLabel(title, 15, 700, white, box);
        heading->setObjectName("helpCardTitle");
        roles::setTextColor(*heading, white);
        heading->setAlignment(Qt::AlignCenter);
        layout->addWidget(heading);
    }
    if (!text.isEmpty()) {
        auto* body = plainTextLabel(text, 13, 400, white, box);
        body->setObjectName("helpCardText");
        roles::setTextColor(*body, white);
        body->setWordWrap(true);
        layout->addWidget(body);
    }
    if (!button.isEmpty()) {
        auto* fixed = new FixedWidthButton(m_instance, button.toStdString(), std::move(action), box);
        fixed->setObjectName("helpCardButton");
        layout->addWidget(fixed, 0, Qt::AlignHCenter);
    }
    if (!help.isEmpty()) {
        auto* helpLink = new QPushButton(help, box);
        helpLink->setObjectName("helpCardHelp");
        helpLink->setFlat(true);
        helpLink->setCursor(Qt::PointingHandCursor);
        QFont font = helpLink->font();
        font.setUnderline(true);
        helpLink->setFont(font);
        helpLink->setStyleSheet("QPushButton { border: none; padding: 8px 16px; color: white; }");
        connect(helpLink, &QPushButton::clicked, this, [this, link] { urlOpener(m_instance).open(link); });
        layout->addWidget(helpLink, 0, Qt::AlignHCenter);
    }
    if (closeButton) {
        auto* close = new HoverGlyph(
            icons::kClose, 16, white, white,
            [this] {
                // The flag must be set before the new choice is booked, or the same update card
                // would come back. It lives in the home state, so the card stays closed when the
                // pane is rebuilt on that state.
                m_state.installCardClosed = true;
                scheduleHelpCard();
            },
            box);
        close->setObjectName("helpCardClose");
        close->move(0, 0);
        box->installEventFilter(this);
        // Ties the icon to its box: eventFilter reads this property at each resize to find which
        // icon to move. The position set above is just a starting value until then.
        box->setProperty("closeButton", QVariant::fromValue<QObject*>(close));
    }
    outer->addWidget(box);
    return holder;
}

// Books a measurement of the window after a short delay. Several calls may overlap without harm,
// as a later one that measures the same size returns early.
void ClassicHomePane::afterCardOrStatus()
{
    if (!m_incomingOnly || !isInHomePage(m_instance)) {
        return;
    }
    auto alive = m_alive;
    m_instance.scheduler().singleShot(kWindowSizeDelayMs, [this, alive] {
        if (*alive) {
            updateWindowSize();
        }
    });
}

void ClassicHomePane::updateWindowSize()
{
    // The open settings page sizes the window itself.
    if (!m_column || m_instance.registry().find<Rx<SettingsTabKey>>(kSettingPageTabKeyTag)) {
        return;
    }
    // A card added a moment ago may not be counted yet; activating the layout brings the size hint
    // up to date before it is read.
    m_column->layout()->activate();
    // The height is what the column's content asks for, not what the scroll area has now, so the
    // window can grow as well as shrink to fit.
    const WindowSize measured{double(m_left->width()), double(m_column->sizeHint().height())};
    auto& stored = imcomingOnlyHomeSize(m_instance);
    // Both sides come from whole pixel counts, so an exact comparison is enough to skip a needless
    // resize.
    if (measured.width == stored.width && measured.height == stored.height) {
        return;
    }
    stored = measured;
    const WindowSize window = getIncomingOnlyHomeSize(m_instance);
    // The host's window calls may fail; sizing is a convenience, so a failure leaves the window be.
    try {
        m_instance.mainWindowControl().setSize(window.width, window.height);
    } catch (const std::exception& e) {
        log::debug(kLogTarget, std::string("window size: ") + e.what());
    }
}

// Puts the icon 12 pixels from the left and 6 above the bottom: in a pane 600 high, an icon 20
// high gets y = 600 - 6 - 20 = 574. Raising it keeps it above the scroll area, which fills the
// same pane.
void ClassicHomePane::placeSettingsIcon()
{
    if (m_settingsIcon) {
        m_settingsIcon->adjustSize();
        m_settingsIcon->move(12, m_left->height() - 6 - m_settingsIcon->height());
        m_settingsIcon->raise();
    }
}

// Serves the settings icon, the two fields and the card boxes. Hover and resize events are passed
// on after use, so the widgets still handle them; double clicks on the fields are consumed.
bool ClassicHomePane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_settingsIcon && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        m_state.settingsHover.set(event->type() == QEvent::Enter);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_id) {
            varnoCopyId(m_instance);
            // Consuming the event keeps the line edit from selecting the word under the pointer.
            return true;
        }
        if (watched == m_password) {
            // Without a one-time password in use nothing is copied, yet the double click is still
            // swallowed.
            if (showOneTime()) {
                clipboard(m_instance).setText(m_password->text());
                showToast(m_instance, translate(m_instance, "Copied"));
            }
            return true;
        }
    } else if (event->type() == QEvent::Resize) {
        // The card's close icon sits at its top right.
        if (auto* close = qobject_cast<QWidget*>(watched->property("closeButton").value<QObject*>())) {
            auto* box = static_cast<QWidget*>(watched);
            close->adjustSize();
            close->move(box->width() - close->width() - 6, 6);
            close->raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClassicHomePane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the settings icon, so it has to be placed again whenever the pane changes
    // size.
    placeSettingsIcon();
}

void ClassicHomePane::changeEvent(QEvent* event)
{
    // The help card's texts are translated when it is built, so a language change needs a new
    // card.
    if (event->type() == QEvent::LanguageChange) {
        rebuild();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
