/*
 * Works out what a card shows for one peer and what a connection started from it carries. The
 * content is computed at once from the peer, the tab and the window's session root; if there is no
 * root, the key badge stays off and the tag colours come from the tag text. The card layout and
 * the username option live in the instance's registry and are made at first use. Connecting is a
 * task that may wait for the core to store an alias, then hands the connection itself to the
 * instance and ends.
 */
#include "peer_card.h"

#include "peer_card_failure.h"

#include <algorithm>

#include <connect_routing.h>
#include <ffi.h>
#include <input_formatters.h>
#include <platform_ffi.h>
#include <text_helpers.h>
#include <translate_options.h>

namespace ui {
namespace {

struct HideUsername
{
    bool hide = false;
};

} // namespace

Rx<PeerUiType>& peerCardUiType(UiInstance& instance)
{
    return instance.registry().permanent<Rx<PeerUiType>>(
        "peerCardUiType", [] { return std::make_shared<Rx<PeerUiType>>(PeerUiType::grid); });
}

bool hidePeerCardUsername(UiInstance& instance)
{
    return instance.registry()
        .permanent<HideUsername>("hide-username-on-card",
                                 [&instance] {
                                     auto value = callCore(instance, [](auto& core) {
                                         return core.mainGetBuildinOption("hide-username-on-card");
                                     });
                                     // Only exactly "Y" hides the name. A failed read counts as
                                     // not hidden, and that answer is kept like any other.
                                     return std::make_shared<HideUsername>(HideUsername{value && *value == "Y"});
                                 })
        .hide;
}

std::vector<std::string> frontN(const std::vector<std::string>& tags)
{
    if (tags.size() <= kMaxTagDots) {
        return tags;
    }
    return {tags.begin(), tags.begin() + kMaxTagDots};
}

PeerCardContent peerCardContent(UiInstance& instance, const Peer& peer, PeerTabIndex tab)
{
    PeerCardContent content;
    content.title = peer.alias.empty() ? formatID(QString::fromStdString(peer.id)) : QString::fromStdString(peer.alias);
    if (hidePeerCardUsername(instance)) {
        content.userLine = QString::fromStdString(peer.hostname);
    } else {
        // The "@" joins two non-empty parts only: "anna" and "pc1" give "anna@pc1", while "anna"
        // without a host stays "anna".
        const bool both = !peer.username.empty() && !peer.hostname.empty();
        content.userLine = QString::fromStdString(peer.username + (both ? "@" : "") + peer.hostname);
    }
    if ((tab == PeerTabIndex::ab || tab == PeerTabIndex::group) && !peer.note.empty()) {
        content.note = QString::fromStdString(peer.note);
    }
    content.avatarColor = str2color(QString::fromStdString(peer.id + peer.platform), 0x7F);
    FFI* root = globalFFI(instance);
    // Looks at the window's current tab, not at the `tab` passed in, which decides the note above.
    content.keyBadge = root && root->peerTabModel.isCurrentTab(PeerTabIndex::ab) &&
                       !root->abModel.current().isPersonal() && !peer.password.empty();
    const std::size_t dots = std::min(peer.tags.size(), kMaxTagDots);
    content.tagColors.reserve(dots);
    for (std::size_t i = 0; i < dots; ++i) {
        const auto& tag = peer.tags[i];
        content.tagColors.push_back(root ? QColor::fromRgba(root->abModel.getCurrentAbTagColor(tag))
                                         : str2color2(QString::fromStdString(tag)));
    }
    return content;
}

QString peerCardTooltip(UiInstance& instance, const Peer& peer)
{
    if (peer.tags.empty()) {
        return {};
    }
    std::string joined;
    for (const auto& tag : peer.tags) {
        joined += (joined.empty() ? "" : ", ") + tag;
    }
    return QString::fromStdString(translate(instance, "Tags") + ": " + joined);
}

// The task can be suspended at the core calls, so it holds the peer by shared pointer and the
// flags by value. `instance` is only a reference and must outlive the task.
Task<void> connectInPeerTab(UiInstance& instance, std::shared_ptr<Peer> peer, PeerTabIndex tab, ConnectFlags flags)
{
    ConnectOptions options;
    options.isFileTransfer = flags.isFileTransfer;
    options.isTcpTunneling = flags.isTcpTunneling;
    options.isTerminal = flags.isTerminal;
    options.isViewCamera = flags.isViewCamera;
    // These values stand for every tab but the address book; there they change only if a non-empty
    // shared password is found below.
    options.password = std::string();
    options.isSharedPassword = false;
    const std::string id = peer->id;
    if (tab == PeerTabIndex::ab) {
        if (!peer->alias.empty()) {
            auto stored = co_await callCore(instance, [&](auto& core) { return core.mainGetPeerOption(id, "alias"); });
            if (!succeeded(stored, "connect")) {
                co_return;
            }
            // Only an empty alias is filled in: one the core already holds wins over the book's.
            if (stored->empty()) {
                const std::string alias = peer->alias;
                auto written =
                    co_await callCore(instance, [&](auto& core) { return core.mainSetPeerAlias(id, alias); });
                if (!succeeded(written, "connect")) {
                    co_return;
                }
            }
        }
        // Asked for after the waits above, so the book that is current now decides, not the one
        // from the start of the task.
        FFI* root = globalFFI(instance);
        if (root && !root->abModel.current().isPersonal()) {
            std::optional<std::string> password;
            // The peer's own password goes before the book's default. If the chosen one is empty,
            // the options keep their initial values.
            if (!peer->password.empty()) {
                password = peer->password;
            } else {
                password = root->abModel.getdefaultSharedPassword();
            }
            if (password && !password->empty()) {
                options.password = *password;
                options.isSharedPassword = true;
            }
        }
    }
    instance.spawn(connect(instance, id, std::move(options)), "connect");
}

} // namespace ui
