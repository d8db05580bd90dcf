/*
 * Keeps a list of shared peer records in step with two core events. A load event replaces the
 * records, taken from the owner's callback or decoded from the event's text, and carries the old
 * online flags over by id; an online event flips flags inside the existing records. Both paths set
 * the event kind before they notify, so a listener can tell which one happened. The handlers reach
 * the list through a weak pointer and do nothing once it is gone.
 */
#include "peers.h"

#include "peer_list_reader.h"

#include <platform_ffi.h>
#include <ui_log.h>

#include <QString>
#include <QStringList>

#include <map>

namespace ui {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kLogTarget = "peers";
constexpr const char* kOnlineEvent = "callback_query_onlines";

// Empty pieces are kept: "1,,2" gives three ids and "" gives one empty id, not an empty vector.
std::vector<std::string> splitIds(const std::string& text)
{
    std::vector<std::string> out;
    for (const auto& piece : QString::fromStdString(text).split(QLatin1Char(','))) {
        out.push_back(piece.toStdString());
    }
    return out;
}

} // namespace

// The parameters name and loadEvent are moved from in the initializer list and hide the members,
// so the body has to write this->name and this->loadEvent.
Peers::Peers(UiInstance& instance, std::string name, std::string loadEvent, GetInitPeers getInitPeers)
    : name(std::move(name))
    , loadEvent(std::move(loadEvent))
    , m_getInitPeers(std::move(getInitPeers))
    , m_self(std::make_shared<Peers*>(this))
{
    // An owned list is filled at once, without waiting for the first load event and without
    // emitting changed().
    if (m_getInitPeers) {
        peers.set(m_getInitPeers().value_or(PeerList{}));
    }
    auto& platform = platformFFI(instance);
    // The handlers capture this weak pointer and not the object. m_self dies with the list, after
    // which lock() yields nothing.
    std::weak_ptr<Peers*> self = m_self;
    platform.registerEventHandler(kOnlineEvent, this->name, [self](const Json& e) -> Task<void> {
        if (auto alive = self.lock()) {
            (*alive)->updateOnlineState(e);
        }
        co_return;
    });
    platform.registerEventHandler(this->loadEvent, this->name, [self](const Json& e) -> Task<void> {
        if (auto alive = self.lock()) {
            (*alive)->updatePeers(e);
        }
        co_return;
    });
}

PeerList Peers::decodePeers(const std::string& text)
{
    if (text.empty()) {
        return {};
    }
    // The narrower reader is tried first; when it gives no result, the general JSON parser below
    // decides and supplies the error text.
    if (auto plain = readPlainPeerList(text)) {
        return std::move(*plain);
    }
    // With exceptions switched off, malformed text comes back as a discarded value, which is
    // tested below.
    const Json json = Json::parse(text, nullptr, false);
    std::string error;
    PeerList out;
    if (json.is_discarded()) {
        error = "the peers are not JSON";
    } else if (!json.is_array()) {
        error = "the peers are not a list";
    } else {
        for (const auto& item : json) {
            auto peer = Peer::fromJson(item);
            if (!peer) {
                // One unreadable record drops the whole list: in [{"id":"1"},{"hostname":3}] the
                // valid first record is lost too.
                error = peer.error();
                break;
            }
            out.push_back(std::make_shared<Peer>(std::move(peer).value()));
        }
    }
    if (!error.empty()) {
        log::info(kLogTarget, "peers(): " + error);
        return {};
    }
    return out;
}

void Peers::updatePeers(const Json& e)
{
    PeerList next;
    if (m_getInitPeers) {
        next = m_getInitPeers().value_or(PeerList{});
    } else {
        auto text = e.find("peers");
        if (text == e.end() || !text->is_string()) {
            log::info(kLogTarget, name + ": a load event without a peers text");
            // Leaving here, before anything is assigned, keeps the old records, ids and event
            // kind.
            return;
        }
        next = decodePeers(text->get<std::string>());
    }
    // Online flags survive a reload by id; a later record of an id wins.
    std::map<std::string, bool> wasOnline;
    for (const auto& peer : peers.get()) {
        wasOnline[peer->id] = peer->online;
    }
    // This must run before the new list is stored, while the old flags are still known. An id that
    // was not listed before is set offline, whatever its record said.
    for (const auto& peer : next) {
        auto it = wasOnline.find(peer->id);
        peer->online = it != wasOnline.end() && it->second;
    }
    auto given = e.find("ids");
    if (given != e.end() && given->is_string()) {
        ids = splitIds(given->get<std::string>());
    } else {
        ids.clear();
    }
    event = UpdateEvent::load;
    // The elements are shared pointers, so equal means the very same record objects, as when an
    // owner returns an unchanged list, or two empty lists.
    if (next == peers.get()) {
        // The same records: a reload is announced all the same.
        peers.refresh();
    } else {
        peers.set(std::move(next));
    }
    Q_EMIT changed();
}

void Peers::updateOnlineState(const Json& e)
{
    auto onlines = e.find("onlines");
    auto offlines = e.find("offlines");
    if (onlines == e.end() || offlines == e.end() || !onlines->is_string() || !offlines->is_string()) {
        log::info(kLogTarget, name + ": an online event without onlines and offlines texts");
        return;
    }
    int count = 0;
    // The inner loop does not stop at the first match, so duplicates of an id change together.
    // Offlines are applied last: an id named in both texts ends offline.
    auto apply = [&](const std::string& text, bool online) {
        for (const auto& id : splitIds(text)) {
            for (const auto& peer : peers.get()) {
                if (peer->id == id && peer->online != online) {
                    peer->online = online;
                    ++count;
                }
            }
        }
    };
    apply(onlines->get<std::string>(), true);
    apply(offlines->get<std::string>(), false);
    if (count > 0) {
        event = UpdateEvent::online;
        peers.refresh();
        Q_EMIT changed();
    }
}

std::string toString(Peers::UpdateEvent event)
{
    return event == Peers::UpdateEvent::load ? "UpdateEvent.load" : "UpdateEvent.online";
}

} // namespace ui
