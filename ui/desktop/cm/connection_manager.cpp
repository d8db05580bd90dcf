/*
 * Chooses what the window shows from the server model's clients and swaps the shown widget tree
 * when that choice changes. Each model change runs build(), which fits the window, picks the face,
 * goes through setFace() when a new one is needed, then deletes pages without a tab and activates
 * the selected one. The server model's tab controller owns the selection and calls back into
 * onTabSelected(), which moves the chat, the window title and the file model to that connection.
 * Tab pages outlive the tab frame: they are parked in a hidden holder before the frame is deleted.
 */
#include "connection_manager.h"

#include "card_choice.h"
#include "card_rules.h"
#include "click_time.h"
#include "cm_card.h"
#include "cm_tab_page.h"
#include "connection_card.h"
#include "host_mic.h"

#include <after_next_frame.h>
#include <app_lifecycle.h>
#include <cm_window_state.h>
#include <desktop_tab.h>
#include <icon_glyph.h>
#include <icon_set.h>
#include <option_rules.h>
#include <platform_ffi.h>
#include <remote_block.h>
#include <shared_assets.h>
#include <tab_strip.h>
#include <translate_options.h>
#include <tw_platform_channel.h>
#include <unread_badge.h>
#include <window_helpers.h>
#include <window_names.h>

#include <ui_log.h>

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <stdexcept>

namespace ui::cm {
namespace {

// A drag on it moves the window.
class DragArea : public QWidget
{
public:
    DragArea(UiInstance& instance, QWidget* parent)
        : QWidget(parent)
        , m_instance(instance)
    {
        setObjectName("cmDragArea");
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_instance.mainWindowControl().startDragging();
        }
    }

private:
    UiInstance& m_instance;
};

// The tab's key as a tooltip, shown once the pointer rested 1 s on the tab.
class DelayedTooltip : public QObject
{
public:
    // Owned by the watched widget, so it needs no other holder and goes together with the tab.
    DelayedTooltip(Scheduler& scheduler, QWidget& widget, QString text)
        : QObject(&widget)
        , m_scheduler(scheduler)
        , m_widget(&widget)
        , m_text(std::move(text))
    {
        widget.installEventFilter(this);
    }
    // The pending callback captures `this`, so it must not fire after the filter is gone.
    ~DelayedTooltip() override { m_timer.cancel(); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Enter) {
            // A repeated enter starts the wait again, so at most one timer is pending.
            m_timer.cancel();
            m_timer = m_scheduler.singleShot(ConnectionManager::kTabTooltipMs, [this] {
                if (m_widget) {
                    QToolTip::showText(m_widget->mapToGlobal(m_widget->rect().bottomLeft()), m_text, m_widget);
                }
            });
        } else if (event->type() == QEvent::Leave) {
            m_timer.cancel();
            QToolTip::hideText();
        }
        // The event is only observed; returning false lets the tab handle its own hover as usual.
        return false;
    }

private:
    Scheduler& m_scheduler;
    QPointer<QWidget> m_widget;
    QString m_text;
    TimerHandle m_timer;
};

} // namespace

ConnectionManager::ConnectionManager(UiInstance& instance, std::shared_ptr<FFI> root, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_root(std::move(root))
    , m_server(m_root->serverModel)
    , m_fit(instance, *this)
{
    setObjectName("cmConnectionManager");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_park = std::make_unique<QWidget>();
    // Both callbacks capture `this` and are stored in the server model, which belongs to the
    // shared root, so the destructor has to clear them.
    m_server.tabController.onSelected = [this](const std::string& key) { onTabSelected(key); };
    m_server.cardBuilder = [this](const Client& client) -> QWidget* {
        return new CmTabPage(m_instance, m_root, client.id, m_pageBlock, m_sidePageBlock, m_park.get());
    };
    m_root->chatModel.isConnManager = true;
    // This callback captures the instance and not the manager, so unlike the two above it does not
    // depend on the manager's life.
    cmWindowState(instance).cmReapplyFit = [&instance] { return reapplyFit(instance); };
    connect(&m_server, &RxBase::changed, this, [this] { build(); });
    connect(&m_server.tabController.changes, &RxBase::changed, this, [this] { activatePages(); });
    connect(&appLifecycle(instance), &AppLifecycle::resumed, this, [this] { reevaluateBlocks(); });
    m_tasks.spawn(m_server.updateClientState(), "updateClientState");
    // The signals cover later changes; the clients already in the model need this first build.
    build();
}

ConnectionManager::~ConnectionManager()
{
    // Cleared before anything is torn down, so a selection or a new tab cannot call into a
    // half-destroyed manager.
    m_server.tabController.onSelected = nullptr;
    m_server.cardBuilder = nullptr;
    // Moves the pages out of the tab frame, which is deleted below with the other direct children;
    // the pages themselves go with the holder in the last step.
    parkPages();
    // The card's holder follows the server model: it goes before the card and the manager.
    delete m_card;
    // The views go before the blocks and the fit they refer to.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    m_park.reset();
}

// A non-negative card index means the card face for that client. A negative one means tabs when
// there are clients and the waiting face when there are none. A face that already fits is kept, so
// most of the widget tree survives ordinary model changes.
void ConnectionManager::build()
{
    m_fit.run(m_server);
    const int index = cmCardIndex(m_server.clients, m_server.approveMode);
    cmCardFit(m_instance).clipsWindow = index >= 0 || m_server.clients.empty();
    if (index >= 0) {
        const std::int32_t id = m_server.clients[std::size_t(index)].id;
        // Compared by connection id, not by index: if the client with id 7 moves from index 1 to
        // 0, its holder stays, while a switch from id 7 to id 9 builds a new one. A change of the
        // card's kind is left to the holder itself.
        if (m_face != CmFace::card || !m_card || m_card->connId() != id) {
            // Must come before the new holder is stored, because setFace() drops the old holder
            // and clears m_card.
            setFace(CmFace::card, nullptr);
            // The card lies in the manager's own layout, made under it: a face built apart and
            // moved into the styled window would have its whole tree's style worked out again.
            m_card = new ConnectionCard(m_instance, m_server, id, *this);
        }
    } else if (!m_server.clients.empty()) {
        if (m_face != CmFace::tabs || !m_tabs) {
            DesktopTab* tabs = nullptr;
            QWidget* content = buildTabs(tabs);
            // setFace() also clears m_tabs, so the new frame is recorded after it.
            setFace(CmFace::tabs, content);
            m_tabs = tabs;
        }
    } else if (m_face != CmFace::waiting || !m_waiting) {
        QWidget* waiting = buildWaiting();
        setFace(CmFace::waiting, waiting);
        m_waiting = waiting;
    }
    // Runs after the face is settled, when the pages of a replaced tab frame are already in the
    // holder.
    dropParkedPages();
    activatePages();
}

void ConnectionManager::activatePages()
{
    const auto& state = m_server.tabController.state();
    for (int i = 0; i < int(state.tabs.size()); ++i) {
        // The cast gives null for a tab without a page or with another widget, and such tabs are
        // skipped.
        if (auto* page = dynamic_cast<CmTabPage*>(state.tabs[std::size_t(i)].page.data())) {
            page->setActive(m_face == CmFace::tabs && i == state.selected);
        }
    }
}

// Takes the old face out and puts `content` in. It resets all three face pointers, so the caller
// sets the one for the new face afterwards. Old widgets are deleted later, since the call may come
// from one of their own events.
void ConnectionManager::setFace(CmFace face, QWidget* content)
{
    if (m_card) {
        m_card->drop();
    }
    if (m_content) {
        // m_face still names the old face here. The pages must leave the frame now, or they would
        // be deleted with it as its children.
        if (m_face == CmFace::tabs) {
            parkPages();
        }
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_face = face;
    m_content = content;
    m_card = nullptr;
    m_tabs = nullptr;
    m_waiting = nullptr;
    if (content) {
        content->setParent(this);
        layout()->addWidget(content);
        content->show();
    }
}

void ConnectionManager::parkPages()
{
    for (const auto& tab : m_server.tabController.state().tabs) {
        // Pages already in the holder are left alone, so calling this twice does no harm.
        if (tab.page && tab.page->parent() != m_park.get()) {
            tab.page->hide();
            tab.page->setParent(m_park.get());
        }
    }
}

// Deletes the pages in the holder whose tab no longer exists. Pages still inside the tab frame are
// not looked at, as only the holder's direct children are searched.
void ConnectionManager::dropParkedPages()
{
    const auto& tabs = m_server.tabController.state().tabs;
    for (auto* child : m_park->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool kept =
            std::any_of(tabs.begin(), tabs.end(), [child](const TabInfo& tab) { return tab.page == child; });
        if (!kept) {
            child->deleteLater();
        }
    }
}

QWidget* ConnectionManager::buildWaiting()
{
    auto* column = new QWidget(this);
    column->setObjectName("cmWaiting");
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* titleBar = new QWidget(column);
    titleBar->setObjectName("cmTitleBar");
    titleBar->setFixedHeight(36);
    auto* row = new QHBoxLayout(titleBar);
    row->setContentsMargins(8, 0, 4, 0);
    auto* icon = loadIcon(22, titleBar);
    icon->setObjectName("cmAppIcon");
    row->addWidget(icon);
    // The stretch factor gives the drag area all the width between the icon and the close button.
    row->addWidget(new DragArea(m_instance, titleBar), 1);
    auto* close = new QToolButton(titleBar);
    close->setObjectName("cmCloseButton");
    close->setAutoRaise(true);
    close->setFixedSize(30, 30);
    IconGlyph::applyFont(*close, 18, palette().color(QPalette::WindowText));
    close->setText(IconGlyph::text(icons::kClose));
    connect(close, &QToolButton::clicked, this, [this] {
        // Tested at the click rather than here, so closeWindow may be set after the column is
        // built.
        if (closeWindow) {
            closeWindow();
        }
    });
    row->addWidget(close);
    layout->addWidget(titleBar);
    auto* text = new QLabel(QString::fromStdString(translate(m_instance, "Waiting")), column);
    text->setObjectName("cmWaitingText");
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 1);
    return column;
}

// Gives back two widgets: `tabs` is the frame itself, kept for m_tabs, and the return value is
// what workaroundWindowBorder() made of it, which goes into the layout.
QWidget* ConnectionManager::buildTabs(DesktopTab*& tabs)
{
    DesktopTabOptions options;
    options.controller = &m_server.tabController;
    options.showMaximize = false;
    options.onWindowCloseButton = [this] { return handleWindowCloseButton(); };
    options.selectedBorderColor = QColor::fromRgba(kAccent);
    options.maxLabelWidth = kTabLabelWidth;
    options.tabDecorator = [this](TabPill& pill) {
        const std::string key = pill.key();
        new DelayedTooltip(m_instance.scheduler(), pill, QString::fromStdString(key));
        std::shared_ptr<Rx<int>> count;
        for (const auto& client : m_server.clients) {
            // A tab's key is its connection id in decimal, so the client with id 12 belongs to the
            // key "12". Without a match the counter stays null and the badge is built from a null
            // pointer.
            if (std::to_string(client.id) == key) {
                count = client.unreadChatMessageCount;
            }
        }
        auto* badge = unreadMessageCountBuilder(count.get());
        badge->setObjectName("cmTabBadge");
        // The badge reads the counter until it goes.
        connect(badge, &QObject::destroyed, [count] {});
        pill.addAfterLabel(badge, kBadgeSpacing);
    };
    tabs = new DesktopTab(m_instance, std::move(options));
    return workaroundWindowBorder(m_instance, tabs);
}

// A key that does not parse as a connection id, or whose client is gone, changes nothing.
void ConnectionManager::onTabSelected(const std::string& key)
{
    std::int32_t id = 0;
    try {
        id = parseConnectionId(key);
    } catch (const std::invalid_argument&) {
        return;
    }
    Client* client = m_server.findClient(id);
    if (!client) {
        return;
    }
    const MessageKey conversation(client->peerId, id);
    m_root->chatModel.changeCurrentKey(conversation);
    if (client->unreadChatMessageCount->get() > 0) {
        // The callback runs after the next paint, when the client may be gone, so it holds a share
        // of the counter and a copy of the conversation key instead of the client pointer.
        auto count = client->unreadChatMessageCount;
        afterNextPaint(*this, m_instance.scheduler(), [this, count, conversation] {
            count->set(0);
            m_tasks.spawn(m_root->chatModel.showChatPage(conversation), "showChatPage");
        });
    }
    m_instance.mainWindowControl().setTitle(getWindowNameWithId(m_instance, client->peerId));
    m_root->cmFileModel.updateCurrentClientId(id);
}

Task<bool> ConnectionManager::handleWindowCloseButton()
{
    bool close = true;
    // One tab or none closes without a question; from two on, the option decides whether the user
    // is asked.
    if (m_server.tabController.length() >= 2) {
        // A failed core call counts as an empty option value, which option2bool() then interprets.
        const auto option = callCore(m_instance, [](auto& core) {
                                return core.mainGetLocalOption("enable-confirm-closing-tabs");
                            }).value_or("");
        if (helpers::option2bool("enable-confirm-closing-tabs", option)) {
            close = co_await closeConfirmDialog(m_instance);
        }
    }
    if (close && closeWindow) {
        closeWindow();
    }
    co_return close;
}

void ConnectionManager::reevaluateBlocks()
{
    // Where modification is allowed the blocks are left as they are; otherwise both are worked out
    // again after each resume.
    if (allowRemoteCMModification(m_instance)) {
        return;
    }
    m_tasks.spawn(shouldBeBlocked(m_instance, m_pageBlock), "pageBlock");
    m_tasks.spawn(shouldBeBlocked(m_instance, m_sidePageBlock), "sidePageBlock");
}

} // namespace ui::cm
