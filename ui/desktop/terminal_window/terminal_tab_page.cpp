/*
 * Runs a window of remote terminal tabs: it turns host calls, shortcuts, the tab menu and the
 * new-tab button into tabs, and takes them down again. Tabs of one peer share a connection, and a
 * new tab copies its login data from an open tab of that peer. Closing is asynchronous: the user
 * may be asked, the remote terminal is closed or kept, and then the tab goes. Blocked clipboard
 * writes pass through one coordinator and one pinned notice. Coroutines and stored callbacks hold
 * a weak pointer to m_alive and check it before they touch the page again.
 */
#include "terminal_tab_page.h"

#include "terminal_clipboard.h"
#include "terminal_clipboard_notice.h"
#include "terminal_connection_manager.h"
#include "terminal_page.h"

#include <icon_set.h>
#include <key_modifiers.h>
#include <menu_entries.h>
#include <option_rules.h>
#include <platform_ffi.h>
#include <popup_menu.h>
#include <shared_result.h>
#include <shell_neighbours.h>
#include <tab_audit_dialog.h>
#include <tab_strip.h>
#include <terminal_clipboard_permission.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_log.h>
#include <when_all.h>
#include <window_helpers.h>
#include <window_names.h>

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::terminal_window";
constexpr const char* kClipboardOption = "allow-terminal-clipboard-write";
constexpr const char* kPersistentOption = "terminal-persistent";
constexpr const char* kConfirmClosingTabs = "enable-confirm-closing-tabs";

using Json = nlohmann::ordered_json;

// Reads an optional member without throwing: a missing key, a null or a value of another type all
// give nullopt. For an integer member, 1.5 and "3" both count as another type.
template <class T>
std::optional<T> member(const Json& json, const char* key)
{
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return it->is_boolean() ? std::optional<T>(it->get<bool>()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return it->is_string() ? std::optional<T>(it->get<std::string>()) : std::nullopt;
    } else {
        return it->is_number_integer() ? std::optional<T>(it->get<T>()) : std::nullopt;
    }
}

// A JSON text argument, or the object itself.
std::optional<Json> decodeArgument(const Json& argument)
{
    if (!argument.is_string()) {
        return argument;
    }
    // Parsing runs with exceptions off, so broken text comes back as a discarded value and is
    // turned into nullopt here.
    Json decoded = Json::parse(argument.get<std::string>(), nullptr, false);
    if (decoded.is_discarded()) {
        return std::nullopt;
    }
    return decoded;
}

// A core call that brings no value counts as "not persistent", so the remote terminal is then
// closed with its tab.
bool persistent(UiInstance& instance, const FFI& root)
{
    return callCore(instance,
                    [&](auto& core) { return core.sessionGetToggleOptionSync(root.sessionId, kPersistentOption); })
        .value_or(false);
}

std::string localOption(UiInstance& instance, const std::string& key)
{
    return callCore(instance, [&](auto& core) { return core.mainGetLocalOption(key); }).value_or("");
}

} // namespace

// Just the text id is required. An optional member of the wrong type is dropped and does not
// reject the whole object.
std::optional<TerminalTabParams> TerminalTabParams::fromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto id = member<std::string>(json, "id");
    if (!id) {
        return std::nullopt;
    }
    TerminalTabParams params;
    params.id = std::move(*id);
    params.terminalId = member<std::int64_t>(json, "terminalId");
    params.password = member<std::string>(json, "password");
    params.isSharedPassword = member<bool>(json, "isSharedPassword");
    params.forceRelay = member<bool>(json, "forceRelay");
    params.connToken = member<std::string>(json, "connToken");
    return params;
}

// The window id comes from the parameters, else from the instance, else it is -1. The first tab is
// created before the call handler is installed, so host calls meet a page whose frame and
// controller are ready.
TerminalTabPage::TerminalTabPage(UiInstance& instance, Json params, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_params(std::move(params))
    , m_windowId(member<int>(m_params, "windowId").value_or(instance.windowId.value_or(-1)))
    , m_controller(std::make_shared<DesktopTabController>(instance, DesktopTabType::terminal))
{
    setObjectName("terminalTabPage");
    instance.registry().put<DesktopTabController>("", m_controller);
    m_controller->onSelected = [this](const std::string& key) {
        m_instance.host().multiWindow().setTitle(m_windowId, getWindowNameWithId(m_instance, key));
    };
    // The notice is closed before onRemoveId(), because removing the last tab closes the window.
    m_controller->onRemoved = [this](int, const std::string& key) {
        closeTerminalClipboardNoticeForTab(key);
        onRemoveId();
    };
    m_controller->closeFromConnection = [this] { return closeWindowFromConnection(); };

    DesktopTabOptions options;
    options.controller = m_controller.get();
    options.onWindowCloseButton = [this] { return handleWindowCloseButton(); };
    options.labelGetter = [&instance](const std::string& label) { return DesktopTab::tablabelGetter(instance, label); };
    options.tabMenuBuilder = [this](const std::string& key, QWidget* menuParent) { return tabMenu(key, menuParent); };
    auto* add = new ActionIcon(
        instance, 0xE664, [this] { addNewTerminalForCurrentPeer(); }, 14, 24, "New tab");
    add->setObjectName("terminalNewTab");
    options.tail = add;
    m_frame = new DesktopTab(instance, std::move(options), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);

    if (auto first = TerminalTabParams::fromJson(m_params)) {
        // An id out of range opens no tab at all; it is not replaced by an automatic id, as a
        // missing one would be.
        if (first->terminalId && !isValidTerminalId(*first->terminalId)) {
            log::warn(kLogTarget,
                      "[TerminalTabPage] Skipping terminal id out of range: " + std::to_string(*first->terminalId));
        } else {
            createTerminalTab(*first, takeTerminalId(first->terminalId));
        }
    } else {
        log::warn(kLogTarget, "[TerminalTabPage] Launch arguments without a peer id");
    }

    // Installed on the application, the filter sees key presses before the focused terminal does,
    // but it also sees those of other windows. eventFilter() sorts these out.
    qApp->installEventFilter(this);
    m_installed.emplace(instance.host().multiWindow(), m_windowId, "Remote Terminal",
                        [this](const std::string& method, const host::Json& argument, int from, host::Reply reply) {
                            handleCall(method, argument, from,
                                       [reply](std::optional<Json> answer) { reply(host::Answer(std::move(answer))); });
                        });
}

TerminalTabPage::~TerminalTabPage()
{
    *m_alive = false;
    // The call handler and the event filter both lead back into this object, so they are withdrawn
    // before the members are destroyed.
    m_installed.reset();
    qApp->removeEventFilter(this);
    clearClipboardNotice();
}

// Each method is answered once. new_terminal and restore_terminal_sessions are answered with no
// value even when the argument is refused, and the restore is answered while it is still running.
// onDestroy is answered after the tabs are closed, so its caller can wait for the clean-up. An
// unknown method gets an empty answer.
void TerminalTabPage::handleCall(const std::string& method, const Json& argument, int,
                                 std::function<void(std::optional<Json>)> reply)
{
    if (method == "new_terminal") {
        auto decoded = decodeArgument(argument);
        auto params = decoded ? TerminalTabParams::fromJson(*decoded) : std::nullopt;
        if (!params) {
            log::warn(kLogTarget, "[TerminalTabPage] new_terminal without a JSON object with a text id");
        } else if (params->terminalId && !isValidTerminalId(*params->terminalId)) {
            log::warn(kLogTarget,
                      "[TerminalTabPage] Skipping terminal id out of range: " + std::to_string(*params->terminalId));
        } else {
            windowOnTop(m_instance, m_windowId);
            createTerminalTab(*params, takeTerminalId(params->terminalId));
        }
        reply(std::nullopt);
    } else if (method == "restore_terminal_sessions") {
        // An object is turned back into text, so restoreSessions() has one input format to parse
        // and check.
        std::string text = argument.is_string() ? argument.get<std::string>() : argument.dump();
        m_instance.spawn(restoreSessions(std::move(text)), "restoring terminal sessions");
        reply(std::nullopt);
    } else if (method == "onDestroy") {
        // The page and the reply are parameters and not captures: parameters live in the
        // coroutine's frame, while captures would go with the temporary lambda at the end of this
        // statement.
        m_instance.spawn(
            [](TerminalTabPage& page, std::function<void(std::optional<Json>)> done) -> Task<void> {
                co_await page.closeAllTabs();
                done(std::nullopt);
            }(*this, std::move(reply)),
            "onDestroy");
    } else if (method == "rebuild") {
        reloadCurrentWindow(m_instance);
        reply(std::nullopt);
    } else if (method == "active_session") {
        // A non-text argument becomes an empty peer id. tabKeyPeer() does not return an empty
        // peer, so the answer is then false.
        const std::string peer = argument.is_string() ? argument.get<std::string>() : std::string();
        const auto selected = selectedKey();
        const auto selectedPeer = selected ? tabKeyPeer(*selected) : std::nullopt;
        const bool active = selectedPeer && *selectedPeer == peer;
        if (active) {
            windowOnTop(m_instance, m_windowId);
        }
        reply(Json(active));
    } else {
        reply(std::nullopt);
    }
}

// Gives out the id for a new tab. With the counter at 2, a given 5 is returned and the counter
// moves to 6; a given 3 after that is returned too and leaves the counter at 6. Given ids have to
// pass isValidTerminalId() first, because nothing is checked here.
std::int64_t TerminalTabPage::takeTerminalId(std::optional<std::int64_t> given)
{
    if (!given) {
        return m_nextTerminalId++;
    }
    // A given id moves the counter past it, so a later automatic id never meets it.
    m_nextTerminalId = std::max(m_nextTerminalId, *given + 1);
    return *given;
}

// Adds a tab, or selects the one that already has this key, so a peer and terminal id pair has one
// tab at most. The id must be in range, since it is narrowed to 32 bits for the page and the
// clipboard source.
void TerminalTabPage::createTerminalTab(const TerminalTabParams& params, std::int64_t terminalId)
{
    const std::string key = terminalTabKey(params.id, terminalId);
    if (m_controller->widget(key)) {
        m_controller->jumpToByKey(key);
        return;
    }
    const std::string alias =
        callCore(m_instance, [&](auto& core) { return core.mainGetPeerOptionSync(params.id, "alias"); }).value_or("");
    const TerminalClipboardSource source{params.id, key, std::int32_t(terminalId)};
    TerminalPageOptions page;
    page.id = params.id;
    page.password = params.password;
    page.tabController = m_controller.get();
    page.forceRelay = params.forceRelay;
    page.isSharedPassword = params.isSharedPassword;
    page.connToken = params.connToken;
    page.terminalId = std::int32_t(terminalId);
    page.tabKey = key;
    // The page's callbacks may be called after this object is gone; an expired pointer tells them
    // to do nothing.
    auto alive = std::weak_ptr<bool>(m_alive);
    page.onClipboardWriteSucceeded = [this, alive, source](const QString&) {
        if (!alive.expired()) {
            handleTerminalClipboardWriteSucceeded(source);
        }
    };
    // Decided once, when the tab is created. Without a handler the page has nobody to report a
    // blocked write to, so no notice can come from this tab.
    if (canHandleTerminalClipboardWriteRequest()) {
        page.onClipboardWriteBlocked = [this, alive, source](const QString& text) {
            if (!alive.expired()) {
                handleTerminalClipboardWriteBlocked(source, text);
            }
        };
    }
    TabInfo tab;
    tab.key = key;
    tab.label = terminalTabLabel(alias, params.id, terminalId);
    tab.selectedIcon = icons::kTerminal;
    tab.unselectedIcon = icons::kTerminal;
    tab.closable = true;
    // The close button starts closeTab() and does not remove the tab itself, so the question to
    // the user and the remote clean-up come first.
    tab.onClose = [this, key] { m_instance.spawn(closeTab(key), "closing a terminal tab"); };
    tab.page = new TerminalPage(m_instance, std::move(page));
    tab.page->setObjectName(QString::fromStdString("terminalPage_" + key));
    m_controller->add(std::move(tab));
}

// Opens another terminal with the login data of the peer's first tab. Without such a tab nothing
// happens, and no id is used up, because takeTerminalId() is called last.
void TerminalTabPage::addNewTerminal(const std::string& peerId, std::optional<std::int64_t> terminalId)
{
    const auto& tabs = m_controller->state().tabs;
    auto it = std::find_if(tabs.begin(), tabs.end(), [&](const TabInfo& tab) { return tabKeyPeer(tab.key) == peerId; });
    if (it == tabs.end()) {
        return;
    }
    auto* page = qobject_cast<TerminalPage*>(it->page.data());
    if (!page) {
        return;
    }
    const auto& options = page->options();
    // The values are copied out of the page before the new tab is added to the list that the
    // search above pointed into.
    TerminalTabParams params{
        peerId, std::nullopt, options.password, options.isSharedPassword, options.forceRelay, options.connToken};
    createTerminalTab(params, takeTerminalId(terminalId));
}

void TerminalTabPage::addNewTerminalForCurrentPeer()
{
    const auto key = selectedKey();
    if (!key) {
        return;
    }
    if (auto parsed = parseTabKey(*key)) {
        addNewTerminal(parsed->peerId);
    }
}

std::optional<std::string> TerminalTabPage::selectedKey() const
{
    const auto& state = m_controller->state();
    // The selected index can lie outside the list, for instance when there are no tabs; callers
    // then get nullopt.
    if (state.selected < 0 || state.selected >= int(state.tabs.size())) {
        return std::nullopt;
    }
    return state.tabs[std::size_t(state.selected)].key;
}

// Counts the keys that parse completely, which is stricter than the peer-only match in
// addNewTerminal().
int TerminalTabPage::peerTabCount(const std::string& peerId) const
{
    const auto& tabs = m_controller->state().tabs;
    return int(std::count_if(tabs.begin(), tabs.end(), [&](const TabInfo& tab) {
        auto parsed = parseTabKey(tab.key);
        return parsed && parsed->peerId == peerId;
    }));
}

// Reopens the terminals that the peer kept. The ids are checked and sorted, the peer is taken from
// the message or else from the selected tab, and ids without a tab are opened one after another.
// The text is taken by value because the coroutine outlives the call that started it.
Task<void> TerminalTabPage::restoreSessions(std::string json)
{
    auto alive = std::weak_ptr<bool>(m_alive);
    const Json decoded = Json::parse(json, nullptr, false);
    if (decoded.is_discarded() || !decoded.is_object()) {
        log::warn(kLogTarget, "Error parsing JSON arguments in _restoreSessions: " +
                                  std::string(decoded.is_discarded() ? "not JSON" : "not a JSON object"));
        co_return;
    }
    std::vector<std::int64_t> ids;
    if (auto list = decoded.find("persistent_sessions"); list != decoded.end() && list->is_array()) {
        for (const auto& entry : *list) {
            if (!entry.is_number_integer()) {
                continue;
            }
            // An unsigned number above the limit is replaced by 2,147,483,648, which the range
            // check refuses, so a value too big for a signed 64-bit integer is never converted to
            // one.
            const auto id = entry.is_number_unsigned() && entry.get<std::uint64_t>() > std::uint64_t(kMaxTerminalId)
                                ? kMaxTerminalId + 1
                                : entry.get<std::int64_t>();
            if (!isValidTerminalId(id)) {
                log::warn(kLogTarget, "[TerminalTabPage] Skipping restored terminal id out of range: " + entry.dump());
                continue;
            }
            ids.push_back(id);
        }
    }
    std::sort(ids.begin(), ids.end());
    std::string peerId = member<std::string>(decoded, "peer_id").value_or("");
    if (peerId.empty()) {
        const auto key = selectedKey();
        if (!key) {
            log::info(kLogTarget, "[TerminalTabPage] Skip restore: no selected tab");
            co_return;
        }
        auto parsed = parseTabKey(*key);
        if (!parsed) {
            co_return;
        }
        peerId = parsed->peerId;
    }
    // Holds the ids that already have a tab. If there are none, there is also no tab to copy the
    // login data from, so the restore stops.
    std::set<std::int64_t> open;
    for (const auto& tab : m_controller->state().tabs) {
        if (auto parsed = parseTabKey(tab.key); parsed && parsed->peerId == peerId) {
            open.insert(parsed->terminalId);
        }
    }
    if (open.empty()) {
        log::info(kLogTarget, "[TerminalTabPage] Skip restore: no seed tab for peer " + peerId);
        co_return;
    }
    for (const std::int64_t id : ids) {
        // insert() reports both open tabs and repeated ids: with tab 1 open, the list 1, 2, 2, 5
        // opens 2 and 5.
        if (!open.insert(id).second) {
            continue;
        }
        addNewTerminal(peerId, id);
        // The tabs are opened in steps, and the page can be destroyed during each pause. If the
        // peer's last tab is closed meanwhile, addNewTerminal() finds no tab to copy from and
        // opens nothing.
        co_await m_instance.delay(kRestoreStepMs);
        if (alive.expired()) {
            co_return;
        }
    }
}

// Returning true keeps the key press from the terminal, so everything that is not a shortcut of
// this window must return false.
bool TerminalTabPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // A held key acts once; its repeats are not treated as shortcuts and go on to the focused
    // widget.
    if (key->isAutoRepeat()) {
        return false;
    }
    return handleKeyEvent(key->key(), key->modifiers());
}

// Returns true when the key is used up. Alt with an arrow key is used up even at the first or last
// tab, where there is nowhere to jump.
bool TerminalTabPage::handleKeyEvent(int key, Qt::KeyboardModifiers modifiers)
{
    const bool cmd = isCmdHeld(modifiers);
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    auto& controller = *m_controller;
    const int selected = controller.state().selected;
    if (cmd && !shift && key == Qt::Key_T) {
        addNewTerminalForCurrentPeer();
        return true;
    }
    // With a single tab the shortcut is not taken and the key goes on to the focused widget.
    if (cmd && !shift && key == Qt::Key_W && controller.length() >= 2) {
        if (auto current = selectedKey()) {
            m_instance.spawn(closeTab(*current), "closing a terminal tab");
        }
        return true;
    }
    if (alt && key == Qt::Key_Left) {
        if (selected > 0) {
            controller.jumpTo(selected - 1);
        }
        return true;
    }
    if (alt && key == Qt::Key_Right) {
        if (selected + 1 < controller.length()) {
            controller.jumpTo(selected + 1);
        }
        return true;
    }
    if (cmd && key >= Qt::Key_1 && key <= Qt::Key_9) {
        // Key 3 gives index 2. If there is no third tab, the key is not used up.
        const int index = key - Qt::Key_1;
        if (index < controller.length()) {
            controller.jumpTo(index);
            return true;
        }
    }
    return false;
}

// Builds the menu of one tab. A key that does not parse gives a menu without entries.
QWidget* TerminalTabPage::tabMenu(const std::string& key, QWidget* parent)
{
    MenuEntries entries;
    if (auto parsed = parseTabKey(key)) {
        const std::string peerId = parsed->peerId;
        auto alive = std::weak_ptr<bool>(m_alive);
        MenuEntryOptions closing;
        closing.dismissOnClicked = true;
        closing.dismissCallback = [] {
            // Every other popup of the window goes with the menu.
            if (auto* open = QApplication::activePopupWidget()) {
                open->close();
            }
        };
        entries.push_back(std::make_shared<MenuEntryButton>(
            menuText(translate(m_instance, "New tab")),
            [this, alive, peerId] {
                if (!alive.expired()) {
                    addNewTerminal(peerId);
                }
            },
            closing));
        entries.push_back(std::make_shared<MenuEntryDivider>());
        UiInstance& instance = m_instance;
        // The switch looks the connection up by this tag each time and captures the instance, not
        // the page. If the connection has gone, it reads as off and toggling does nothing.
        const std::string tag = sessionRootTag(helpers::ConnType::Terminal, peerId);
        entries.push_back(MenuEntrySwitch::create(
            instance,
            [&instance, tag]() -> Task<bool> {
                auto root = instance.registry().find<FFI>(tag);
                co_return root&& persistent(instance, *root);
            },
            [&instance, tag](bool) -> Task<void> {
                // Toggling flips the stored option, whatever the switch reports.
                if (auto root = instance.registry().find<FFI>(tag)) {
                    const auto session = root->sessionId;
                    auto toggled = callCore(
                        instance, [&](auto& core) { return core.sessionToggleOption(session, kPersistentOption); });
                    (void)co_await std::move(toggled);
                }
            },
            translate(instance, "Keep terminal sessions on disconnect")));
    }
    return new PopupMenu(m_instance, buildMenuItems(m_instance, entries, MenuConfig{}), parent);
}

// Closes one tab in a fixed order: ask, clean up the remote terminal, remove the tab. The clean-up
// finds the terminal model through the tab's page, so removing the tab first would leave it
// nothing to close.
Task<void> TerminalTabPage::closeTab(std::string key)
{
    // A key stays in the set while its close is running, so a second click during the dialog is
    // ignored.
    if (!m_closingTabKeys.insert(key).second) {
        co_return;
    }
    auto alive = std::weak_ptr<bool>(m_alive);
    const auto parsed = parseTabKey(key);
    // Counted before the dialog opens, so tabs that close while it waits do not change whether
    // this one counts as the peer's last.
    const std::optional<int> tabCount = parsed ? std::optional<int>(peerTabCount(parsed->peerId)) : std::nullopt;
    const bool cancelled = co_await desktopTryShowTabAuditDialogCloseCancelled(m_instance, key, *m_controller);
    if (alive.expired()) {
        co_return;
    }
    if (cancelled) {
        // Without this the tab could not be closed after a cancelled attempt.
        m_closingTabKeys.erase(key);
        co_return;
    }
    co_await closeTerminalSessionIfNeeded(key, tabCount);
    if (alive.expired()) {
        co_return;
    }
    m_controller->closeBy(key);
    m_closingTabKeys.erase(key);
}

// Closes the remote terminal unless it is to be kept. With the persistent option on, a peer's last
// tab (count 1) keeps its terminal, while one of two tabs (count 2) closes it; persistAll keeps
// them all. With the option off, the count and persistAll make no difference.
Task<void> TerminalTabPage::closeTerminalSessionIfNeeded(std::string key, std::optional<int> tabCount, bool persistAll)
{
    persistAll = persistAll || m_closingAllTabs;
    auto parsed = parseTabKey(key);
    if (!parsed) {
        co_return;
    }
    auto root = TerminalConnectionManager::of(m_instance).getExistingConnection(parsed->peerId);
    if (!root) {
        co_return;
    }
    if (persistent(m_instance, *root)) {
        if (persistAll || tabCount.value_or(peerTabCount(parsed->peerId)) <= 1) {
            // The peer keeps the remote terminal for a later restore.
            co_return;
        }
    }
    // The shared pointer keeps the model alive across the wait below, even when closeAllTabs() has
    // already removed the page.
    std::shared_ptr<TerminalModel> model;
    if (auto* page = qobject_cast<TerminalPage*>(m_controller->widget(key))) {
        model = page->sharedModel();
    }
    // A terminal that the remote side ended has left the root already, so there is nothing to
    // close there.
    if (!model || !root->hasTerminalModel(parsed->terminalId)) {
        co_return;
    }
    try {
        co_await model->closeTerminal();
    } catch (const std::exception& e) {
        // A failure is logged and not passed on, so the tab still closes.
        log::warn(kLogTarget, "[TerminalTabPage] Session cleanup failed for " + key + ": " + e.what());
    }
}

// Removes all tabs at once and then waits for the remote clean-ups, but no longer than
// kBatchCleanupMs. Clean-ups that take longer are not stopped by the timeout; just the waiting
// ends.
Task<void> TerminalTabPage::closeAllTabs()
{
    m_closingAllTabs = true;
    std::vector<std::string> keys;
    for (const auto& tab : m_controller->state().tabs) {
        keys.push_back(tab.key);
    }
    clearClipboardNotice();
    // Every clean-up starts (and finds its page) before the tabs go.
    std::vector<Task<void>> cleanups;
    for (const auto& key : keys) {
        // A tab that is already being closed has its own closeTab() running, which takes care of
        // its clean-up.
        if (!m_closingTabKeys.contains(key)) {
            cleanups.push_back(closeTerminalSessionIfNeeded(key, std::nullopt, true));
        }
    }
    const bool waits = !cleanups.empty();
    // Settled with true by the clean-ups or with false by the timer. Both hold a copy, so either
    // may still settle it after this coroutine has ended.
    SharedResult<bool> finished(m_instance.scheduler());
    if (waits) {
        m_instance.spawn(
            [](std::vector<Task<void>> all, SharedResult<bool> done) -> Task<void> {
                co_await detail::whenAllOf(std::move(all));
                done.settle(true);
            }(std::move(cleanups), finished),
            "terminal clean-ups");
    }
    m_controller->clear();
    if (!waits) {
        co_return;
    }
    auto timer = m_instance.scheduler().singleShot(kBatchCleanupMs, [finished]() mutable { finished.settle(false); });
    // Nothing after this wait touches a member, because the page may be gone by then.
    const bool inTime = co_await finished.wait();
    timer.cancel();
    if (!inTime) {
        log::warn(kLogTarget, "[TerminalTabPage] Session cleanup timed out for batch close");
    }
}

Task<void> TerminalTabPage::closeWindowFromConnection()
{
    auto alive = std::weak_ptr<bool>(m_alive);
    co_await closeAllTabs();
    if (!alive.expired()) {
        closeWindow();
    }
}

// The result tells the frame whether the window may close. One tab asks through the audit dialog,
// two or more ask for confirmation if the option is on, and an empty window closes without a
// question.
Task<bool> TerminalTabPage::handleWindowCloseButton()
{
    auto alive = std::weak_ptr<bool>(m_alive);
    const int count = m_controller->length();
    if (count == 1) {
        const std::string key = m_controller->state().tabs.front().key;
        const bool cancelled = co_await desktopTryShowTabAuditDialogCloseCancelled(m_instance, key, *m_controller);
        if (cancelled || alive.expired()) {
            co_return false;
        }
    }
    // Reached with one tab that was not cancelled, or with none.
    if (count < 2) {
        co_await closeAllTabs();
        co_return true;
    }
    bool close = true;
    if (helpers::option2bool(kConfirmClosingTabs, localOption(m_instance, kConfirmClosingTabs))) {
        close = co_await closeConfirmDialog(m_instance);
        if (alive.expired()) {
            co_return false;
        }
    }
    if (close) {
        // If the user declines, the tabs stay untouched and false is returned.
        co_await closeAllTabs();
    }
    co_return close;
}

// Runs after a tab was removed, so a length of 0 means that it was the last one.
void TerminalTabPage::onRemoveId()
{
    if (m_controller->length() == 0) {
        closeWindow();
    }
}

void TerminalTabPage::closeWindow()
{
    m_instance.host().multiWindow().close(m_windowId);
}

// The user can change the permission unless settings are disabled or the option is fixed. If the
// core gives no value, settings count as enabled.
bool TerminalTabPage::canConfigureTerminalClipboardPermission()
{
    const bool disabled = callCore(m_instance, [](auto& core) { return core.isDisableSettings(); }).value_or(false);
    return !disabled && !isOptionFixed(m_instance, kClipboardOption);
}

bool TerminalTabPage::canHandleTerminalClipboardWriteRequest()
{
    return terminal::canHandleTerminalClipboardWriteRequest(canConfigureTerminalClipboardPermission(),
                                                            localOption(m_instance, kClipboardOption));
}

// Tells whether a write from this tab may go ahead now. The option has to allow handling it, the
// peer's connection must be open, and both the tab and its terminal model must still exist.
bool TerminalTabPage::canWriteTerminalClipboard(const TerminalClipboardSource& source)
{
    if (!canHandleTerminalClipboardWriteRequest()) {
        return false;
    }
    auto root = TerminalConnectionManager::of(m_instance).getExistingConnection(source.peerId);
    if (!root || root->closed) {
        return false;
    }
    // A missing entry counts as granted; just an explicit false refuses the write.
    if (auto granted = root->permissions.find("clipboard"); granted != root->permissions.end() && !granted->second) {
        return false;
    }
    return m_controller->widget(source.tabKey) && root->hasTerminalModel(source.terminalId);
}

// The coordinator decides whether this write becomes a request, and a notice is shown only when it
// hands one back.
void TerminalTabPage::handleTerminalClipboardWriteBlocked(const TerminalClipboardSource& source, const QString& text)
{
    const std::string value = localOption(m_instance, kClipboardOption);
    auto request = m_clipboardNotices.recordBlocked(
        [this](const TerminalClipboardSource& s) { return canWriteTerminalClipboard(s); }, value, source,
        text.toStdString());
    if (request) {
        showTerminalClipboardNotice();
    }
}

// A write that went through makes the pending notice of the same tab pointless; notices from other
// tabs stay.
void TerminalTabPage::handleTerminalClipboardWriteSucceeded(const TerminalClipboardSource& source)
{
    if (m_clipboardNotices.currentForSource(source)) {
        closeTerminalClipboardNotice();
    }
}

void TerminalTabPage::showTerminalClipboardNotice()
{
    auto alive = std::weak_ptr<bool>(m_alive);
    auto* notice = new TerminalClipboardNotice(
        m_instance, m_clipboardNotices, [this] { handleTerminalClipboardNegativeAction(); },
        [this] { handleTerminalClipboardPositiveAction(); });
    // The returned function closes the notice from here. The callback runs when the notice has
    // gone, whatever closed it, and resets both the stored function and the coordinator.
    m_clipboardNoticeClose = showPinnedNotice(m_instance, notice, [this, alive] {
        // The notice went, by its buttons, a closed tab or the window.
        if (!alive.expired()) {
            m_clipboardNoticeClose = nullptr;
            m_clipboardNotices.clear();
        }
    });
}

// Claiming hands out the request, and without one the click does nothing. The claim is given back
// when the write has ended.
void TerminalTabPage::handleTerminalClipboardPositiveAction()
{
    if (auto request = m_clipboardNotices.claimCurrentAction()) {
        m_instance.spawn(completeTerminalClipboardWrite(std::move(*request)), "completing a clipboard write");
    }
}

Task<void> TerminalTabPage::completeTerminalClipboardWrite(NoticeCoordinator::Request request)
{
    auto alive = std::weak_ptr<bool>(m_alive);
    // Stays empty when the request does not ask for permission, so no option is stored.
    std::function<Task<void>()> storeAllowed;
    if (request.asksPermission) {
        storeAllowed = [&instance = m_instance]() -> Task<void> {
            auto stored = callCore(instance, [](auto& core) { return core.mainSetLocalOption(kClipboardOption, "Y"); });
            auto result = co_await std::move(stored);
            if (!result) {
                // A failed save is turned into an exception, which ends in the catch below:
                // written stays false and the notice stays open.
                throw std::runtime_error(result.error().message);
            }
        };
    }
    // Asked again at the moment of the click.
    std::function<bool()> canWrite = [this, alive, source = request.source] {
        return !alive.expired() && canWriteTerminalClipboard(source);
    };
    bool written = false;
    try {
        // The ui:: is needed: without it the name would find this member function, which hides the
        // free one.
        auto write = ui::completeTerminalClipboardWrite(m_instance, std::move(canWrite),
                                                        QString::fromStdString(request.text), std::move(storeAllowed));
        written = co_await std::move(write);
    } catch (const std::exception& e) {
        log::warn(kLogTarget,
                  std::string("[TerminalTabPage] Failed to complete terminal clipboard write: ") + e.what());
    }
    if (alive.expired()) {
        co_return;
    }
    // Given back after a failure too, so the buttons of the notice that is still open can be used
    // again.
    m_clipboardNotices.releaseAction();
    if (written) {
        closeTerminalClipboardNotice();
    }
}

void TerminalTabPage::handleTerminalClipboardNegativeAction()
{
    auto request = m_clipboardNotices.claimCurrentAction();
    if (!request) {
        return;
    }
    // When the notice asked for permission, a refusal is stored before it closes. Otherwise there
    // is nothing to store.
    if (request->asksPermission) {
        m_instance.spawn(declineTerminalClipboardWrite(), "declining a clipboard write");
        return;
    }
    // The action stays claimed until the notice closed and cleared the coordinator.
    closeTerminalClipboardNotice();
}

Task<void> TerminalTabPage::declineTerminalClipboardWrite()
{
    auto alive = std::weak_ptr<bool>(m_alive);
    auto stored = callCore(m_instance, [](auto& core) { return core.mainSetLocalOption(kClipboardOption, "N"); });
    auto result = co_await std::move(stored);
    if (alive.expired()) {
        co_return;
    }
    if (!result) {
        log::warn(kLogTarget,
                  "[TerminalTabPage] Failed to save terminal clipboard permission: " + result.error().message);
        // The choice was not saved, so the notice stays open and the claim is given back for
        // another try.
        m_clipboardNotices.releaseAction();
        co_return;
    }
    m_clipboardNotices.releaseAction();
    closeTerminalClipboardNotice();
}

// Starts the closing; the notice's own callback then clears the coordinator. If beginClose()
// refuses, nothing happens.
void TerminalTabPage::closeTerminalClipboardNotice()
{
    if (!m_clipboardNotices.beginClose()) {
        return;
    }
    // With no notice to close, no callback would clear the coordinator, so it is done here.
    if (!m_clipboardNoticeClose) {
        log::warn(kLogTarget, "[TerminalTabPage] Clipboard notice controller is missing");
        m_clipboardNotices.clear();
        return;
    }
    // Called through a copy, because the callback sets m_clipboardNoticeClose to null while the
    // notice closes, which would destroy the function during its own call.
    auto close = m_clipboardNoticeClose;
    close();
}

// A notice that belongs to another tab stays open.
void TerminalTabPage::closeTerminalClipboardNoticeForTab(const std::string& tabKey)
{
    const auto& current = m_clipboardNotices.current();
    if (current && current->source.tabKey == tabKey) {
        closeTerminalClipboardNotice();
    }
}

// Drops the request and the notice without asking beginClose(), for the moments when the page or
// all its tabs go. The member is emptied before the call, so the callback finds nothing left to
// reset.
void TerminalTabPage::clearClipboardNotice()
{
    m_clipboardNotices.clear();
    if (auto close = std::exchange(m_clipboardNoticeClose, nullptr)) {
        close();
    }
}

} // namespace ui
