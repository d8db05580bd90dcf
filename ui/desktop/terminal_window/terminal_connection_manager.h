#pragma once

// The shared session roots of a terminal window: every tab of one peer uses one root started with
// the terminal flag. The first tab of a peer makes it, each further tab counts on it, and the last
// release closes it. Each root carries its own count, so a page that still holds a root that was
// replaced (it closed by itself) releases that root and never the one that replaced it. One per
// window (the instance's registry); GUI thread.

#include <ffi.h>
#include <ui_instance.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class TerminalConnectionManager
{
public:
    explicit TerminalConnectionManager(UiInstance& instance)
        : m_instance(instance)
    {}

    // The window's manager, made on first use; pages hold it, so their releases reach it even
    // while the instance is torn down.
    static std::shared_ptr<TerminalConnectionManager> shared(UiInstance& instance);
    static TerminalConnectionManager& of(UiInstance& instance) { return *shared(instance); }

    std::shared_ptr<FFI> getConnection(const std::string& peerId, std::optional<std::string> password,
                                       std::optional<bool> isSharedPassword, std::optional<bool> forceRelay,
                                       std::optional<std::string> connToken);
    // Lowers the count of `root`, the root the page got; its last release closes it.
    void releaseConnection(const std::string& peerId, const std::shared_ptr<FFI>& root);
    // The stored root, closed or not, without counting.
    std::shared_ptr<FFI> getExistingConnection(const std::string& peerId) const;
    // A root is stored for the peer and it is not closed.
    bool hasConnection(const std::string& peerId) const;
    // The count of the peer's stored root; 0 without one.
    int getTerminalCount(const std::string& peerId) const;

private:
    UiInstance& m_instance;
    std::map<std::string, std::shared_ptr<FFI>> m_connections;
    // Per root, not per peer: a replaced root keeps counting its own pages.
    std::map<const FFI*, int> m_refCounts;
};

} // namespace ui
