/*
 * Lets the user type or pick a remote ID and connects to it, with the peer tabs and, where
 * incoming use is possible, a status line below. Typed text is regrouped by onTextEdited(), and
 * every change of the field goes on to onTextChanged(), which passes the formatted ID to the
 * controller and fills the suggestion list. In the other direction rebuild() copies the
 * controller's text and peers back to the page. The list shows only while there are suggestions
 * and the field has focus. Return, the connect button and the entries of the more menu all end in
 * onConnect(), differing only in their flags.
 */
#include "connection_page.h"

#include <autocomplete_peer_tile.h>

#include <busy_indicator.h>
#include <home_helpers.h>
#include <home_panels.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <input_formatters.h>
#include <menu_entries.h>
#include <peer_tab_page.h>
#include <platform_ffi.h>
#include <popup_menu.h>
#include <shrink_to_fit_label.h>
#include <text_helpers.h>
#include <theme_style.h>
#include <translate_options.h>

#include <ui_log.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr int kArrowSize = 20;

QString translated(UiInstance& instance, const std::string& key)
{
    return QString::fromStdString(translate(instance, key));
}

QFrame* divider(UiInstance& instance, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet("background: " + cssColor(homeScheme(instance).outlineVariant) + ";");
    return line;
}

// Draws the arrow from the icon font into a pixmap, because a button icon cannot be turned by
// itself.
QPixmap arrowPixmap(UiInstance& instance, bool turned)
{
    QPixmap pixmap(kArrowSize, kArrowSize);
    // A new pixmap has undefined content, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (auto font = IconGlyph::font(kArrowSize)) {
        painter.setFont(*font);
    }
    painter.setPen(homeScheme(instance).onSurface);
    if (turned) {
        // Moving the origin to the far corner before the half turn maps the square onto itself:
        // (0, 0) lands on (20, 20) and (20, 20) on (0, 0). Rotating alone would put the arrow
        // outside the pixmap.
        painter.translate(kArrowSize, kArrowSize);
        painter.rotate(180);
    }
    painter.drawText(QRect(0, 0, kArrowSize, kArrowSize), Qt::AlignCenter, IconGlyph::text(icons::kArrowDropDown));
    return pixmap;
}

// A coroutine that lasts as long as the menu is open. It takes the page as a QPointer and the
// position by value, since the caller has returned and the page may be deleted before the menu
// closes.
Task<void> runMoreMenu(UiInstance& instance, QPointer<ConnectionPage> page, QPoint at)
{
    // The callback carries its own guarded pointer and flags, so it does not depend on locals of
    // this function.
    auto entry = [page](const QString& label, ConnectOptions flags) {
        MenuEntryOptions options;
        options.dismissOnClicked = true;
        options.padding = QMargins(ConnectionPage::kMenuPadding, 0, ConnectionPage::kMenuPadding, 0);
        return std::make_shared<MenuEntryButton>(
            menuText(label.toStdString()),
            [page, flags] {
                if (page) {
                    page->onConnect(flags);
                }
            },
            std::move(options));
    };
    // Each entry sets exactly one flag; the connect button and Return use onConnect() without a
    // choice of flags.
    ConnectOptions fileTransfer, camera, terminal, tunnel;
    fileTransfer.isFileTransfer = true;
    camera.isViewCamera = true;
    terminal.isTerminal = true;
    tunnel.isTcpTunneling = true;
    MenuEntries entries;
    entries.push_back(entry(translated(instance, "Transfer file"), fileTransfer));
    entries.push_back(entry(translated(instance, "View camera"), camera));
    entries.push_back(entry(translated(instance, "Terminal") + QStringLiteral(" (beta)"), terminal));
    entries.push_back(entry(translated(instance, "TCP tunneling"), tunnel));
    // The menu hangs on a rectangle of one pixel at the click, as there is no widget it should
    // line up with.
    auto menu = showMenu(instance, *page, buildMenuItems(instance, entries, MenuConfig{}), QRect(at, QSize(1, 1)),
                         ConnectionPage::kMenuElevation);
    (void)co_await std::move(menu);
    // Reached however the menu was closed, with or without a choice, so the arrow turns back in
    // both cases.
    if (page) {
        page->menuOpen.set(false);
    }
}

} // namespace

QWidget* getConnectionPageTitle(UiInstance& instance, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName("connectionPageTitle");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = new ShrinkToFitLabel(translated(instance, "Control Remote Desktop"), 16, 12, row);
    title->setColor(homeScheme(instance).onSurface);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setMinimumHeight(title->sizeHint().height() + 6);
    layout->addWidget(title, 1);
    auto* help = IconGlyph::label(icons::kInfo, 16, homeScheme(instance).onSurfaceVariant, row);
    help->setObjectName("connectionPageHelp");
    help->setToolTip(translated(instance, "id_input_tip"));
    help->setToolTipDuration(-1);
    layout->addWidget(help);
    return row;
}

ConnectionPage::ConnectionPage(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_controller(std::make_unique<ConnectionPageController>(instance))
{
    setObjectName("connectionPage");
    // The callback may capture the page, because the page owns the controller and destroys it
    // first in its destructor.
    m_controller->rebuild = [this] { rebuild(); };

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* boxHolder = new QWidget(this);
    boxHolder->setMaximumWidth(kMaxBoxWidth);
    auto* holder = new QHBoxLayout(boxHolder);
    holder->setContentsMargins(0, kTopGap, 0, 12);
    auto* box = new QWidget(boxHolder);
    box->setObjectName("idBox");
    box->setFixedWidth(kBoxWidth);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(getConnectionPageTitle(instance, box));

    // The field belongs to the controller; the box only becomes its parent for display, which is
    // why the destructor needs a fixed order.
    auto& text = field();
    text.setParent(box);
    QFont large = text.font();
    large.setPixelSize(22);
    text.setFont(large);
    text.setPlaceholderText(translated(instance, "Enter Remote ID"));
    text.setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferNumbers);
    // The line edit has no signal for focus, so eventFilter() watches its events and tells the
    // controller.
    text.installEventFilter(this);
    column->addWidget(&text);
    // Qt sends textEdited only for the user's own input, but textChanged also after setText().
    // Regrouping therefore hangs on the first, and everything that must follow each change on the
    // second.
    QObject::connect(&text, &QLineEdit::textEdited, this, &ConnectionPage::onTextEdited);
    QObject::connect(&text, &QLineEdit::textChanged, this, &ConnectionPage::onTextChanged);
    QObject::connect(&text, &QLineEdit::returnPressed, this, [this] { onConnect(); });
    // Focus empties the placeholder and can open the list; losing it restores the placeholder and
    // hides the list.
    QObject::connect(&m_controller->fieldHasFocus, &RxBase::changed, this, [this] {
        const bool focused = m_controller->fieldHasFocus.get();
        field().setPlaceholderText(focused ? QString() : translated(m_instance, "Enter Remote ID"));
        showSuggestions();
    });

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_connect = new QPushButton(translated(instance, "Connect"), box);
    m_connect->setObjectName("connectButton");
    QObject::connect(m_connect, &QPushButton::clicked, this, [this] { onConnect(); });
    actions->addWidget(m_connect);
    m_more = new QPushButton(box);
    m_more->setObjectName("moreButton");
    m_more->setFixedSize(32, 32);
    QObject::connect(m_more, &QPushButton::clicked, this, [this] { openMoreMenu(QCursor::pos()); });
    actions->addWidget(m_more);
    column->addLayout(actions);
    holder->addWidget(box, 0, Qt::AlignHCenter);
    page->addWidget(boxHolder, 0, Qt::AlignHCenter);

    page->addWidget(divider(instance, this));
    page->addWidget(new PeerTabPage(instance, this), 1);
    // If the core cannot answer, the value counts as false and the status line is shown.
    if (!callCore(instance, [](auto& core) { return core.isOutgoingOnly(); }).value_or(false)) {
        page->addWidget(divider(instance, this));
        m_status = new OnlineStatusWidget(instance, {}, this);
        auto* statusHolder = new QHBoxLayout;
        statusHolder->setContentsMargins(16, 0, 16, 0);
        statusHolder->addWidget(m_status);
        page->addLayout(statusHolder);
    }

    // Not put into any layout, so that it can float over the widgets below the field;
    // placeSuggestions() gives it its position.
    m_list = new QFrame(this);
    m_list->setObjectName("suggestionList");
    m_list->setFrameShape(QFrame::StyledPanel);
    m_list->setStyleSheet("QFrame#suggestionList { background: " + cssColor(homeScheme(instance).surfaceContainer) +
                          "; border-radius: 5px; }");
    m_list->hide();

    QObject::connect(&menuOpen, &RxBase::changed, this, &ConnectionPage::refreshArrow);
    refreshArrow();
    // Comes last, because writing to the field can trigger onTextChanged(), which rebuilds the
    // content of m_list and needs it to exist.
    rebuild();
}

ConnectionPage::~ConnectionPage()
{
    // The controller's fields go before the widgets that hold them.
    field().removeEventFilter(this);
    // A deleted widget removes itself from its parent, so the box will not delete the field a
    // second time. Afterwards the pointer is null, which eventFilter() checks.
    m_controller.reset();
}

// The index returns positions in the loader's peers, so it has to be renewed whenever that list
// changes; old positions could point to other peers or past the end.
void ConnectionPage::rebuild()
{
    m_index.setPeers(m_controller->loader().peers);
    updateTextAndPreserveSelection(field(), m_controller->idController().edit().text());
}

// Reads the controller's text, not the field's: onTextChanged() keeps it up to date, and choose()
// writes there directly.
void ConnectionPage::onConnect(ConnectOptions flags)
{
    const std::string id = trimID(m_controller->idController().edit().text()).toStdString();
    m_instance.spawn(ui::connect(m_instance, id, flags), "connect");
}

void ConnectionPage::onTextEdited(const QString& text)
{
    // What the user typed, regrouped; the caret keeps its distance from the end.
    auto& edit = field();
    // The formatter compares old and new text. m_lastText holds what onTextChanged() saw last,
    // taken here with the caret at its end.
    const EditValue before = EditValue::collapsed(m_lastText, int(m_lastText.size()));
    const EditValue typed = EditValue::collapsed(text, edit.cursorPosition());
    const EditValue shown = IDTextInputFormatter{}.formatEditUpdate(before, typed);
    // Text that is already grouped correctly is left alone, as setText() would move the caret to
    // the end. When it is replaced, the caret is put back where the formatter wants it.
    if (shown.text != text) {
        edit.setText(shown.text);
        edit.setCursorPosition(shown.selectionExtent);
    }
}

void ConnectionPage::onTextChanged(const QString& text)
{
    m_lastText = text;
    auto& id = m_controller->idController().edit();
    const QString formatted = formatID(text);
    // Writing only a different text spares the controller change signals that carry no change.
    if (id.text() != formatted) {
        id.setText(formatted);
    }
    updateSuggestions(text);
}

// Works out the matches and then builds the list's content from scratch. An empty field gives no
// suggestions, so the list disappears.
void ConnectionPage::updateSuggestions(const QString& text)
{
    auto& loader = m_controller->loader();
    m_suggestions.clear();
    if (!text.isEmpty()) {
        // With peers at hand or loading finished, the matches count, even if there are none.
        // Otherwise the peers are still on their way, and a single blank peer stands in so that
        // the list is not empty and can show the busy row.
        if (!loader.peers.empty() || loader.loaded) {
            for (std::size_t i : m_index.match(suggestionNeedle(text))) {
                m_suggestions.push_back(loader.peers[i]);
            }
            // Asks for the online state of the matches only, not of all known peers.
            loader.queryOnlines(m_suggestions);
        } else {
            m_suggestions.push_back(Peer{});
        }
    }
    // The old rows are hidden now but deleted later, because this can run from a click on one of
    // them: choose() changes the text while the tile's handler is still active.
    for (auto* old : m_list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    // A widget accepts only one layout, so the old one must go before a new one is set. On the
    // first run there is none, and deleting null does nothing.
    delete m_list->layout();
    if (!m_suggestions.empty()) {
        auto* layout = new QVBoxLayout(m_list);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(m_list);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* rows = new QWidget(scroll);
        rows->setObjectName("suggestionRows");
        auto* column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The exact opposite of the condition above, so the blank peer never becomes a tile.
        if (loader.peers.empty() && !loader.loaded) {
            auto* loading = new QWidget(rows);
            loading->setObjectName("suggestionsLoading");
            loading->setFixedHeight(SuggestionList::kLoadingHeight);
            auto* centre = new QHBoxLayout(loading);
            centre->addWidget(new BusyIndicator(m_instance.scheduler(), loading), 0, Qt::AlignCenter);
            column->addWidget(loading);
        } else {
            for (const auto& peer : m_suggestions) {
                // The callback copies the peer, since m_suggestions is cleared at the next change
                // of the text.
                column->addWidget(new AutocompletePeerTile(
                    m_instance, [this, peer] { choose(peer); }, peer, rows));
            }
        }
        column->addStretch(1);
        scroll->setWidget(rows);
        layout->addWidget(scroll);
    }
    showSuggestions();
}

// The list is placed and raised before it becomes visible, so it does not flash up at an old
// position or beneath its neighbours.
void ConnectionPage::showSuggestions()
{
    const bool shown = !m_suggestions.empty() && m_controller->fieldHasFocus.get();
    if (shown) {
        placeSuggestions();
        m_list->raise();
    }
    m_list->setVisible(shown);
}

void ConnectionPage::placeSuggestions()
{
    const auto& text = field();
    // The list is a child of the page while the field sits deeper, in the box, so the field's
    // lower left corner has to be converted to page coordinates.
    const QPoint below = text.mapTo(this, QPoint(0, text.height()));
    m_list->setGeometry(below.x(), below.y(), std::min(text.width(), SuggestionList::kMaxWidth),
                        suggestionListHeight(m_suggestions.size()));
}

// The ID goes to the controller first and reaches the field through rebuild() at the end. By then
// focus is gone, so the suggestions for the new text do not open the list again.
void ConnectionPage::choose(const Peer& peer)
{
    m_controller->idController().setId(QString::fromStdString(peer.id));
    field().clearFocus();
    // Said outright, because clearFocus() sends no focus event if the field did not have the
    // focus.
    m_controller->onFocusChanged(false);
    rebuild();
}

void ConnectionPage::openMoreMenu(QPoint globalPosition)
{
    // Turns the arrow at once through refreshArrow(); runMoreMenu() sets the value back when the
    // menu has closed.
    menuOpen.set(true);
    m_instance.spawn(runMoreMenu(m_instance, QPointer<ConnectionPage>(this), globalPosition), "more menu");
}

void ConnectionPage::refreshArrow()
{
    m_arrowTurned = menuOpen.get();
    m_more->setIcon(QIcon(arrowPixmap(m_instance, m_arrowTurned)));
    m_more->setIconSize(QSize(kArrowSize, kArrowSize));
}

bool ConnectionPage::eventFilter(QObject* watched, QEvent* event)
{
    // The controller is tested first because field() goes through it. The event is only observed
    // and still reaches the field.
    if (m_controller && watched == &field() &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_controller->onFocusChanged(event->type() == QEvent::FocusIn);
    }
    return QWidget::eventFilter(watched, event);
}

void ConnectionPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout moves the list along with the field. A hidden list can wait, as showSuggestions()
    // places it before each showing.
    if (m_list->isVisible()) {
        placeSuggestions();
    }
}

} // namespace ui
