#pragma once

// The action menus of the five card kinds (recent, favourite, discovered, address book, group):
// built anew each time one opens, so the favourites, the stored password, the relay option, the
// book's write access and "Exist in" are read at that moment. Every entry closes the menu and
// starts its work as a task of the window.

#include <menu_entries.h>
#include <peer.h>
#include <peer_tab_model.h>
#include <task.h>
#include <ui_instance.h>

#include <QMargins>
#include <QPoint>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace ui {

class BasePeerCard : public std::enable_shared_from_this<BasePeerCard>
{
public:
    // The kind of `tab`'s list.
    static std::shared_ptr<BasePeerCard> make(UiInstance& instance, std::shared_ptr<Peer> peer, PeerTabIndex tab);
    virtual ~BasePeerCard() = default;

    static constexpr QMargins kMenuPadding{12, 0, 3, 0};
    static MenuConfig menuConfig();

    // The kind's entries, with what they read now.
    virtual Task<MenuEntries> buildMenuItems() = 0;
    // Opens the menu of the entries at `position` (global) over `context`, elevation 8.
    Task<void> showPeerMenu(QWidget& context, QPoint position);

    const std::shared_ptr<Peer>& peer() const { return m_peer; }
    PeerTabIndex tab() const { return m_tab; }

protected:
    BasePeerCard(UiInstance& instance, std::shared_ptr<Peer> peer, PeerTabIndex tab);

    // The list's reload after a local rename; false when it failed.
    virtual Task<bool> update();
    // The name a rename starts from; none when the read failed.
    virtual Task<std::optional<std::string>> getAlias();
    // What "Remove from Favorites" reloads after storing the list.
    virtual Task<bool> favoritesReload();

    std::shared_ptr<MenuEntryBase> connectAction();
    std::shared_ptr<MenuEntryBase> transferFileAction();
    std::shared_ptr<MenuEntryBase> viewCameraAction();
    std::shared_ptr<MenuEntryBase> terminalAction();
    std::shared_ptr<MenuEntryBase> terminalRunAsAdminAction();
    std::shared_ptr<MenuEntryBase> tcpTunnelingAction();
    std::shared_ptr<MenuEntryBase> forceAlwaysRelayAction();
    std::shared_ptr<MenuEntryBase> wolAction();
    std::shared_ptr<MenuEntryBase> renameAction();
    std::shared_ptr<MenuEntryBase> unrememberPasswordAction();
    std::shared_ptr<MenuEntryBase> addFavAction();
    std::shared_ptr<MenuEntryBase> rmFavAction();
    std::shared_ptr<MenuEntryBase> addToAb();
    std::shared_ptr<MenuEntryBase> removeAction();

    // The connect entries up to the relay switch, the same in every kind.
    void addConnectEntries(MenuEntries& entries);
    // Remove when the id is among the favourites, else Add; false when they could not be read.
    Task<bool> addFavEntry(MenuEntries& entries);
    bool signedIn() const;
    // Runs `work` as a task of the window; the card lives until it ends.
    void start(Task<void> work, const char* what);

    UiInstance& m_instance;
    std::shared_ptr<Peer> m_peer;
    PeerTabIndex m_tab;

private:
    std::shared_ptr<MenuEntryBase> connectCommonAction(std::string label, bool isFileTransfer, bool isTcpTunneling,
                                                       bool isTerminal, bool isTerminalRunAsAdmin, bool isViewCamera);
    Task<void> rename(std::string newName, std::string oldName);
    Task<void> forgetPassword();
    Task<void> addFavorite();
    Task<void> removeFavorite();
    Task<void> remove();
};

} // namespace ui
