/*
 * Joins a peer's shared session root, a terminal model and its view into one tab page. Resize
 * reports from the model drive both the padding and the moment the view may take focus; changes of
 * the tab state then move the focus to the selected page. Work that should not run inside a
 * callback is put off to the next scheduler turn and dropped if the page has gone. Setup and
 * teardown depend on order, because the view uses the model's emulator and the model uses the
 * root.
 */
#include "terminal_page.h"

#include "terminal_clipboard.h"
#include "terminal_connection_manager.h"

#include <clipboard.h>
#include <connect_routing.h>
#include <dialog_manager.h>
#include <terminal_theme.h>
#include <ui_log.h>

#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::terminal_window";
constexpr double kSidePadding = 5;
constexpr double kDefaultTopPadding = 2;

bool positiveFinite(double value)
{
    return std::isfinite(value) && value > 0;
}

} // namespace

// A height of 605 with 20 px lines gives 30 rows and 5 px left over, so 2.5 above and below. A
// height of 10 gives no whole row and so the default.
QMarginsF calculateTerminalPadding(double height, std::optional<double> lineHeight)
{
    const QMarginsF fallback(kSidePadding, kDefaultTopPadding, kSidePadding, kDefaultTopPadding);
    if (!positiveFinite(height) || !lineHeight || !positiveFinite(*lineHeight)) {
        return fallback;
    }
    const double rows = std::floor(height / *lineHeight);
    const double leftover = height - rows * *lineHeight;
    // Written as !(rows > 0) so that NaN fails too. A tiny line height can make the division
    // overflow to infinity, and rounding can push the leftover just below zero; both take the
    // default.
    if (!(rows > 0) || !std::isfinite(leftover) || leftover < 0) {
        return fallback;
    }
    return QMarginsF(kSidePadding, leftover / 2, kSidePadding, leftover / 2);
}

// Without a view, before it is made or after it is deleted, the callback is dropped and not kept
// for later.
void TerminalPage::ViewFrames::afterNextFrame(std::function<void()> callback)
{
    if (view) {
        view->afterNextFrame(std::move(callback));
    }
}

void TerminalPage::ViewFrames::requestFrame()
{
    if (view) {
        view->requestFrame();
    }
}

// options.tabController must not be null, as it is dereferenced here. It is read from m_options
// because options has been moved from by then.
TerminalPage::TerminalPage(UiInstance& instance, TerminalPageOptions options, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_options(std::move(options))
    , m_tabController(*m_options.tabController)
    , m_padding(calculateTerminalPadding(0, std::nullopt))
{
    setObjectName("terminalPage");
    m_tabStateSubscription = connect(&m_tabController.changes, &RxBase::changed, this, [this] {
        if (isSelectedTab()) {
            requestFocusIfSelected();
        }
    });
    m_connections = TerminalConnectionManager::shared(instance);
    m_ffi = m_connections->getConnection(m_options.id, m_options.password, m_options.isSharedPassword,
                                         m_options.forceRelay, m_options.connToken);
    m_model =
        std::make_shared<TerminalModel>(*m_ffi, m_options.terminalId, m_frames, terminalClipboardWriter(instance));
    m_model->onClipboardWriteBlocked = m_options.onClipboardWriteBlocked;
    m_model->onClipboardWriteSucceeded = m_options.onClipboardWriteSucceeded;
    log::info(kLogTarget, "[TerminalPage] Terminal model created for terminal " + std::to_string(m_options.terminalId));

    TerminalView::Options view;
    view.backgroundOpacity = kTerminalPageBackgroundOpacity;
    // The applied padding starts as what the view is given, so the first update compares against
    // the real state.
    view.padding = m_appliedPadding = m_padding.toMargins();
    m_interaction = new TerminalMouseInteraction(m_model->terminalController(), instance.scheduler(),
                                                 clipboard(instance), view, this);
    m_interaction->setObjectName("terminalInteraction");
    // From here on the model's frame requests reach the view.
    m_frames.view = &m_interaction->view();
    m_interaction->view().setFocusAllowed(false);
    m_interaction->view().onSecondaryTapDown = [this] { onSecondaryTapDown(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_interaction);

    // The first report with real columns and rows allows focus, once. The padding waits for the
    // next turn because changing it lays the terminal out again, which would report a new size
    // from within this report.
    m_model->onResize = [this](int columns, int rows, int, int cellHeight) {
        m_lineHeight = cellHeight;
        if (!m_focusAllowed && columns > 0 && rows > 0) {
            m_focusAllowed = true;
            m_interaction->view().setFocusAllowed(true);
            requestFocusIfSelected();
        }
        // The padding follows the new cell height.
        afterNextTurn([this] { updatePadding(); });
    };
    // Registered only after the resize and clipboard callbacks are set, so whatever the root
    // passes to the model finds them in place.
    m_ffi->registerTerminalModel(m_options.terminalId, *m_model);
    // The model is shared and can outlive the page, so the guard is checked before any member is
    // used.
    m_model->onTerminalClosed = [this, guard = QPointer<TerminalPage>(this)] {
        if (guard) {
            m_tabController.closeBy(m_options.tabKey);
        }
    };
    afterNextTurn([this] { firstFrame(); });
}

TerminalPage::~TerminalPage()
{
    // Disconnected first: QObject would do it only after this body, and a tab change during the
    // teardown would reach a half-destroyed page.
    disconnect(m_tabStateSubscription);
    // The view and its pointer layer use the model's emulator: they go first.
    delete m_interaction;
    // Unregistering comes before disposing, so the root no longer knows a model that is shutting
    // down. The release is last because it may close the root.
    m_ffi->unregisterTerminalModel(m_options.terminalId);
    m_model->dispose();
    m_connections->releaseConnection(m_options.id, m_ffi);
}

// The guard lets callers capture this freely: if the page is deleted before the turn comes, the
// work is skipped.
void TerminalPage::afterNextTurn(std::function<void()> work)
{
    m_instance.scheduler().singleShot(0, [guard = QPointer<TerminalPage>(this), work = std::move(work)] {
        if (guard) {
            work();
        }
    });
}

void TerminalPage::firstFrame()
{
    if (m_tabController.onSelected) {
        m_tabController.onSelected(m_options.id);
    }
    // The count includes this page, so a second tab sees 2 and opens its terminal at once, while
    // the first sees 1 and goes on to wait for the peer.
    if (m_connections->hasConnection(m_options.id) && m_connections->getTerminalCount(m_options.id) > 1) {
        // Another tab of the peer already holds the live connection.
        m_instance.spawn(m_model->openTerminal(), "opening a terminal");
        return;
    }
    if (m_ffi->ffiModel.pi().isSet.get()) {
        // The peer's information came before this first frame: its step opened the terminal
        // already, and a box shown now would wait for an answer that has come.
        return;
    }
    // In a terminal window the shared close action closes every tab and the window.
    m_ffi->dialogManager().showLoading("Connecting...", [&instance = m_instance] {
        // Uses the instance and not the page, so the box's action does not depend on the page
        // still being there.
        instance.spawn(closeConnection(instance), "closing the terminal connection");
    });
}

void TerminalPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updatePadding();
}

void TerminalPage::updatePadding()
{
    m_padding = calculateTerminalPadding(height(), m_lineHeight);
    // The view pads in whole pixels: the top takes the lower half, the bottom the rest.
    const int top = int(std::floor(m_padding.top()));
    // Rounding the sum recovers the whole leftover: 2.5 and 2.5 become 2 on top and 5 - 2 = 3
    // below, so no pixel is lost.
    const int bottom = int(std::round(m_padding.top() + m_padding.bottom())) - top;
    const QMargins applied(int(m_padding.left()), top, int(m_padding.right()), bottom);
    // A new padding lays the terminal out again, which reports its size again: only changes.
    if (applied != m_appliedPadding) {
        m_appliedPadding = applied;
        m_interaction->view().setPadding(applied);
    }
}

// The selected index is checked against both ends before use, and the tab is compared by key
// because a page does not know its index.
bool TerminalPage::isSelectedTab() const
{
    const auto& state = m_tabController.state();
    return state.selected >= 0 && state.selected < int(state.tabs.size()) &&
           state.tabs[std::size_t(state.selected)].key == m_options.tabKey;
}

void TerminalPage::requestFocusIfSelected()
{
    if (!m_focusAllowed) {
        return;
    }
    // Everything is checked again in the later turn, since another tab may have been selected by
    // then.
    afterNextTurn([this] {
        if (m_focusAllowed && !m_interaction->view().hasFocus() && isSelectedTab()) {
            m_interaction->view().setFocus(Qt::OtherFocusReason);
        }
    });
}

// With a selection the click copies it and clears it; without one it pastes.
void TerminalPage::onSecondaryTapDown()
{
    afterNextTurn([this] {
        auto& controller = m_model->terminalController();
        auto& terminal = m_model->terminal();
        if (controller.selection()) {
            // The text has to be read before the selection is cleared, or there would be nothing
            // left to copy.
            const QString text = QString::fromStdString(terminal.selectedText());
            controller.clearSelection();
            clipboard(m_instance).setText(text);
            return;
        }
        const QByteArray bytes = clipboard(m_instance).text().toUtf8();
        // An empty clipboard, or one without text, pastes nothing.
        if (!bytes.isEmpty()) {
            terminal.paste(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        }
    });
}

} // namespace ui
