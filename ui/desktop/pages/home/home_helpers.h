#pragma once

// The home page's rules that need no widgets: what the connect field's text means, a peer's
// name and subtitle, the decode of the core's recent-peer list, the ids an online query asks
// for, and the one notice the footer shows.

#include <peer.h>

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ui {

// A typed code or a pasted link as a peer ID: a link gives its "id" parameter, else its last
// non-empty path segment, else its host; every white-space character goes. Never fails.
QString parseConnectInput(const QString& text);
// The parsed text is exactly nine characters long (a length test, not a digit test).
bool isCodeComplete(const QString& text);

// The trimmed alias; else user@host (a ".local" host suffix cut, any case), host or user; else
// the formatted ID.
QString peerName(const Peer& peer);
// The formatted ID, or empty when the name already is that.
QString peerSubtitle(const Peer& peer);

// The core's recent-peer answer: objects in order, non-objects skipped, the own ID dropped.
// Fails (the caller keeps its list) on text that is not a JSON list or a wrongly typed entry.
std::variant<std::vector<Peer>, std::string> decodeRecentPeers(const std::string& text, const std::string& ownId);

// The ids of the recent peers and then the devices, each once, in first-seen order.
std::vector<std::string> onlineQueryIds(const std::vector<Peer>& recent, const std::vector<Peer>& devices);

// What the footer's button does.
enum class NoticeAction
{
    None,
    StartService,
    OpenScreenRecording,
    OpenAccessibility,
    RequestInputMonitoring,
    Restart,
    InstallDaemon,
};

struct HomeNotice
{
    char32_t icon = 0;
    QString text;
    // Empty when the notice has no button.
    QString actionLabel;
    NoticeAction action = NoticeAction::None;
    bool operator==(const HomeNotice&) const = default;
};

// The core's permission and install answers, each asked only when a rule reaches it.
struct PermissionProbes
{
    std::function<bool()> canScreenRecording, processTrusted, canInputMonitoring, installed, daemonInstalled;
};

// The state's fields the notice reads, and the core's answers, asked only when their rule is
// reached (the permissions without a prompt).
struct NoticeInputs : PermissionProbes
{
    std::string lastError;
    bool outgoingOnly = false;
    bool serviceStopped = false;
    bool serverNotReady = false;
    bool screenRecordingRestart = false;
    bool inputMonitoringRestart = false;
};

using Translator = std::function<QString(const QString& key)>;

// The first rule that applies: the core's error, the stopped service, the unreachable server,
// the missing permissions (the first of n > 1 counted "(1 of {n})"), the missing daemon.
std::optional<HomeNotice> currentNotice(const NoticeInputs& in, const Translator& tr);

} // namespace ui
