#pragma once

// What a peer card shows, worked out from the peer, the card's tab and the window-wide models,
// and the connect every card and card menu starts. The painting is peer_card_delegate.h's; the
// menus are peer_card_menus.h's.

#include <peer.h>
#include <peer_tab_model.h>
#include <rx.h>
#include <task.h>
#include <ui_instance.h>

#include <QColor>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// The card layout of every peer view of the window; the tab page sets it, the views follow it.
Rx<PeerUiType>& peerCardUiType(UiInstance& instance);

// The built-in option "hide-username-on-card", read once per window at first use.
bool hidePeerCardUsername(UiInstance& instance);

// At most 25 tags get a dot.
inline constexpr std::size_t kMaxTagDots = 25;
std::vector<std::string> frontN(const std::vector<std::string>& tags);

struct PeerCardContent
{
    QString title;
    QString userLine;
    // Empty unless the card is on the address-book or group tab.
    QString note;
    QColor avatarColor;
    // A shared password is stored for the peer in the book shown on the address-book tab.
    bool keyBadge = false;
    std::vector<QColor> tagColors;
};

PeerCardContent peerCardContent(UiInstance& instance, const Peer& peer, PeerTabIndex tab);
// The whole card's tooltip: "Tags: a, b, …" with every tag, or empty. Apart from the content,
// which every paint asks for, as it needs a translation.
QString peerCardTooltip(UiInstance& instance, const Peer& peer);

struct ConnectFlags
{
    bool isFileTransfer = false;
    bool isTcpTunneling = false;
    bool isTerminal = false;
    bool isViewCamera = false;
};

// Copies the book's alias into the peer options when they hold none and picks the shared
// password on the address-book tab, then starts the connection without waiting for it. A failed
// core call ends it there, logged.
Task<void> connectInPeerTab(UiInstance& instance, std::shared_ptr<Peer> peer, PeerTabIndex tab,
                            ConnectFlags flags = {});

} // namespace ui
