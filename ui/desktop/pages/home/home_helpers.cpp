/*
 * Turns raw home page data into what is shown: a peer ID from typed or linked text, names for
 * peers, a peer list from JSON, and one footer notice. parseConnectInput picks the candidate text
 * and strips white space last, and isCodeComplete measures that result. peerSubtitle depends on
 * peerName, so both must format an ID alike. currentNotice walks its rules from top to bottom and
 * returns at the first that applies, so their order is the priority. Results depend on the
 * arguments and, for notices, on the probes and translator called.
 */
#include "home_helpers.h"

#include <icon_set.h>
#include <input_formatters.h>
#include <uri_split.h>

#include <QRegularExpression>

#include <set>

namespace ui {
namespace {

QString withoutWhiteSpace(const QString& text)
{
    // The Unicode class, so tabs, line breaks and no-break spaces go as well as blanks.
    static const QRegularExpression space(QStringLiteral("\\s"), QRegularExpression::UseUnicodePropertiesOption);
    // remove() edits the string in place, so it works on a copy of the const argument.
    return QString(text).remove(space).trimmed();
}

QString idFromLink(const QString& trimmed)
{
    // Text that does not split as a URI is returned whole, so the caller still strips its blanks.
    const auto parts = splitUri(trimmed);
    if (!parts) {
        return trimmed;
    }
    if (auto id = parts->queryValue(QStringLiteral("id")); id && !id->isEmpty()) {
        return *id;
    }
    // Searching from the back skips blank segments: ".../new/987654321/" gives "987654321".
    for (auto it = parts->segments.crbegin(); it != parts->segments.crend(); ++it) {
        if (!it->trimmed().isEmpty()) {
            return *it;
        }
    }
    return parts->host.isEmpty() ? trimmed : parts->host;
}

} // namespace

QString parseConnectInput(const QString& text)
{
    const QString trimmed = text.trimmed();
    // White space goes after the link is split, so blanks decoded from a query go too:
    // "id=12+34%2056" ends as "123456".
    return withoutWhiteSpace(trimmed.contains(QLatin1String("://")) ? idFromLink(trimmed) : trimmed);
}

bool isCodeComplete(const QString& text)
{
    return parseConnectInput(text).size() == 9;
}

QString peerName(const Peer& peer)
{
    const QString alias = QString::fromStdString(peer.alias).trimmed();
    if (!alias.isEmpty()) {
        return alias;
    }
    const QString user = QString::fromStdString(peer.username).trimmed();
    QString host = QString::fromStdString(peer.hostname).trimmed();
    // The suffix goes before the emptiness tests below, so a host that is just ".local" counts as
    // missing and the user name stands alone.
    if (host.endsWith(QLatin1String(".local"), Qt::CaseInsensitive)) {
        host.chop(6);
    }
    if (!user.isEmpty() && !host.isEmpty()) {
        return user + u'@' + host;
    }
    if (!host.isEmpty()) {
        return host;
    }
    return user.isEmpty() ? formatID(QString::fromStdString(peer.id)) : user;
}

QString peerSubtitle(const Peer& peer)
{
    const QString formatted = formatID(QString::fromStdString(peer.id));
    return peerName(peer) == formatted ? QString() : formatted;
}

std::variant<std::vector<Peer>, std::string> decodeRecentPeers(const std::string& text, const std::string& ownId)
{
    // The false argument turns off exceptions: malformed text gives a discarded value to test for.
    const auto list = nlohmann::ordered_json::parse(text, nullptr, false);
    if (list.is_discarded()) {
        return std::string("not JSON");
    }
    if (!list.is_array()) {
        return std::string("not a list");
    }
    std::vector<Peer> peers;
    peers.reserve(list.size());
    for (const auto& entry : list) {
        if (!entry.is_object()) {
            continue;
        }
        auto peer = Peer::fromJson(entry);
        // One undecodable object fails the whole list, and the peers gathered so far are dropped.
        if (!peer) {
            return std::move(peer.error());
        }
        if (peer->id != ownId) {
            peers.push_back(std::move(*peer));
        }
    }
    return peers;
}

std::vector<std::string> onlineQueryIds(const std::vector<Peer>& recent, const std::vector<Peer>& devices)
{
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const auto* list : {&recent, &devices}) {
        for (const auto& peer : *list) {
            if (seen.insert(peer.id).second) {
                ids.push_back(peer.id);
            }
        }
    }
    return ids;
}

std::optional<HomeNotice> currentNotice(const NoticeInputs& in, const Translator& tr)
{
    // Calling an empty std::function would throw, so an unset probe takes the given default; each
    // default below is the answer that raises no notice.
    auto ask = [](const std::function<bool()>& question, bool otherwise) { return question ? question() : otherwise; };
    if (!in.lastError.empty()) {
        return HomeNotice{icons::kError, tr(QString::fromStdString(in.lastError)), {}, NoticeAction::None};
    }
    if (in.outgoingOnly) {
        return std::nullopt;
    }
    if (in.serviceStopped) {
        return HomeNotice{icons::kInfo, tr("varno-service-stopped"), tr("Start"), NoticeAction::StartService};
    }
    if (in.serverNotReady) {
        return HomeNotice{icons::kError, tr("varno-no-server"), {}, NoticeAction::None};
    }
    // All three permissions are asked even after one is missing, because the count needs the
    // total.
    std::vector<HomeNotice> missing;
    auto restart = [&](const char* key) {
        return HomeNotice{icons::kInfo, tr(key), tr("Restart"), NoticeAction::Restart};
    };
    if (!ask(in.canScreenRecording, true)) {
        missing.push_back(in.screenRecordingRestart
                              ? restart("varno-restart-screen-recording")
                              : HomeNotice{icons::kInfo, tr("varno-allow-screen-recording"), tr("Open settings"),
                                           NoticeAction::OpenScreenRecording});
    }
    if (!ask(in.processTrusted, true)) {
        missing.push_back(HomeNotice{icons::kInfo, tr("varno-allow-accessibility"), tr("Open settings"),
                                     NoticeAction::OpenAccessibility});
    }
    if (!ask(in.canInputMonitoring, true)) {
        missing.push_back(in.inputMonitoringRestart
                              ? restart("varno-restart-input-monitoring")
                              : HomeNotice{icons::kInfo, tr("varno-allow-input-monitoring"), tr("Open settings"),
                                           NoticeAction::RequestInputMonitoring});
    }
    if (!missing.empty()) {
        HomeNotice first = missing.front();
        if (missing.size() > 1) {
            // The translator receives the number already filled in, for example "(1 of {2})" for
            // two missing permissions.
            first.text += u' ' + tr(QStringLiteral("(1 of {%1})").arg(missing.size()));
        }
        return first;
    }
    // The daemon probe runs only when the installed probe answered true.
    if (ask(in.installed, false) && !ask(in.daemonInstalled, true)) {
        return HomeNotice{icons::kInfo, tr("varno-install-mac-service"), tr("Install"), NoticeAction::InstallDaemon};
    }
    return std::nullopt;
}

} // namespace ui
