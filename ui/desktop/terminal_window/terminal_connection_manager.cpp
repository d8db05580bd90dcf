/*
 * Hands out one counted session root per peer and closes it when its last user lets go. A request
 * either raises the count of the live root or starts a new one, stores it and registers it under
 * the peer's tag; a release walks the same steps back. The peer map says which root is current,
 * while the count map is keyed by the root itself, so the two can disagree about a peer whose root
 * was replaced. Each request needs one matching release with the root it returned.
 */
#include "terminal_connection_manager.h"

#include <ui_log.h>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::terminal_window";
constexpr std::string_view kPrefix = "[TerminalConnectionManager] ";

// Registering and removing must build the same tag, or a closed root would stay in the registry.
std::string terminalTag(const std::string& peerId)
{
    return sessionRootTag(helpers::ConnType::Terminal, peerId);
}

} // namespace

std::shared_ptr<TerminalConnectionManager> TerminalConnectionManager::shared(UiInstance& instance)
{
    auto& registry = instance.registry();
    registry.permanent<TerminalConnectionManager>(
        "", [&instance] { return std::make_shared<TerminalConnectionManager>(instance); });
    return registry.find<TerminalConnectionManager>();
}

// The password, relay and token arguments matter only when a new root is started; a live root is
// returned as it is and they are ignored.
std::shared_ptr<FFI> TerminalConnectionManager::getConnection(const std::string& peerId,
                                                              std::optional<std::string> password,
                                                              std::optional<bool> isSharedPassword,
                                                              std::optional<bool> forceRelay,
                                                              std::optional<std::string> connToken)
{
    auto stored = getExistingConnection(peerId);
    // A closed root is not reused. The new one takes its place under the peer, while the old one
    // keeps its own count until its pages release it.
    if (stored && !stored->closed) {
        const int count = ++m_refCounts[stored.get()];
        log::info(kLogTarget, std::string(kPrefix) + "Reusing existing connection for peer " + peerId +
                                  ". Reference count: " + std::to_string(count));
        return stored;
    }
    log::info(kLogTarget, std::string(kPrefix) + "Creating new terminal connection for peer " + peerId);
    auto root = FFI::create(m_instance);
    SessionStart start;
    start.session.password = std::move(password);
    start.session.isSharedPassword = isSharedPassword;
    start.session.forceRelay = forceRelay;
    start.connToken = std::move(connToken);
    start.isTerminal = true;
    // A failed start is logged but the root is still stored, counted and returned, so the caller
    // releases it like any other.
    if (auto started = root->start(peerId, std::move(start)); !started) {
        // The root's own boxes report a failed connection; the tab still holds the root.
        log::warn(kLogTarget, std::string(kPrefix) + "Starting the session failed: " + started.error().message);
    }
    m_connections[peerId] = root;
    // The key is a raw pointer. It stays valid because the pages that count on a root hold it
    // until they release it.
    m_refCounts[root.get()] = 1;
    m_instance.registry().put<FFI>(terminalTag(peerId), root);
    log::info(kLogTarget, std::string(kPrefix) +
                              "New connection created. Total connections: " + std::to_string(m_connections.size()));
    return root;
}

// With two tabs, the first release takes the count from 2 to 1 and returns; the second finds 1,
// forgets the root and closes it.
void TerminalConnectionManager::releaseConnection(const std::string& peerId, const std::shared_ptr<FFI>& root)
{
    auto counted = root ? m_refCounts.find(root.get()) : m_refCounts.end();
    const int count = counted == m_refCounts.end() ? 0 : counted->second;
    log::info(kLogTarget, std::string(kPrefix) + "Releasing connection for peer " + peerId +
                              ". Current ref count: " + std::to_string(count));
    if (count > 1) {
        counted->second = count - 1;
        log::info(kLogTarget,
                  std::string(kPrefix) + "Connection still in use. New ref count: " + std::to_string(count - 1));
        return;
    }
    // A null root, or one whose last release has already run, has no count. Returning here keeps
    // it from being closed again.
    if (counted == m_refCounts.end()) {
        return;
    }
    log::info(kLogTarget, std::string(kPrefix) + "Closing connection for peer " + peerId + " (last reference)");
    m_refCounts.erase(counted);
    // The peer may already have a newer root. Comparing before erasing, here and in the registry
    // below, keeps a late release of the old root from removing the new one.
    if (auto stored = m_connections.find(peerId); stored != m_connections.end() && stored->second == root) {
        m_connections.erase(stored);
    }
    auto& registry = m_instance.registry();
    if (registry.find<FFI>(terminalTag(peerId)) == root) {
        registry.remove<FFI>(terminalTag(peerId));
    }
    // The task holds the root until its close completed.
    m_instance.spawn([](std::shared_ptr<FFI> closing) -> Task<void> { co_await closing->close(); }(root),
                     "closing a terminal session");
}

std::shared_ptr<FFI> TerminalConnectionManager::getExistingConnection(const std::string& peerId) const
{
    auto it = m_connections.find(peerId);
    return it == m_connections.end() ? nullptr : it->second;
}

bool TerminalConnectionManager::hasConnection(const std::string& peerId) const
{
    auto root = getExistingConnection(peerId);
    return root && !root->closed;
}

// Pages on a replaced root are not included: with two pages on the old root and one on the new,
// this gives 1.
int TerminalConnectionManager::getTerminalCount(const std::string& peerId) const
{
    auto root = getExistingConnection(peerId);
    if (!root) {
        return 0;
    }
    auto it = m_refCounts.find(root.get());
    return it == m_refCounts.end() ? 0 : it->second;
}

} // namespace ui
