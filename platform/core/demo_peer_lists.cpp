/*
 * Answers the peer-list and online queries for the built-in demo by laying made-up peers after the
 * caller's own. demoPeerListCall picks the list by method name, postList appends the matching
 * entries of the parsed kDemoLists to a copy of the profile's peers, and the result leaves as a
 * StreamPost in posts rather than as the return value. A call it answers returns a null value; any
 * other returns no value, so the caller can try its own handlers.
 */
#include "demo_peer_lists.h"

#include <algorithm>
#include <set>
#include <string>

namespace standin_core {

namespace {

using Json = nlohmann::ordered_json;

// By list; "online" names the ids the online answers find online.
constexpr std::string_view kDemoLists = R"({
  "recent": [
    {"id": "318204557", "hostname": "Lenas-MacBook-Pro.local", "username": "lena", "platform": "Mac OS"},
    {"id": "220450981", "alias": "Build server", "hostname": "ci-runner-03", "username": "build", "platform": "Linux"},
    {"id": "664201337", "hostname": "RECEPTION", "username": "front desk", "platform": "Windows"},
    {"id": "306118425", "hostname": "pixel-8", "username": "", "platform": "Android"},
    {"id": "835002147", "hostname": "mira-thinkpad", "username": "mira", "platform": "Linux"},
    {"id": "590337218", "alias": "Dad's PC", "hostname": "DESKTOP-7Q2LK", "username": "peter", "platform": "Windows"}
  ],
  "fav": [
    {"id": "220450981", "alias": "Build server", "hostname": "ci-runner-03", "username": "build", "platform": "Linux"},
    {"id": "590337218", "alias": "Dad's PC", "hostname": "DESKTOP-7Q2LK", "username": "peter", "platform": "Windows"}
  ],
  "lan": [
    {"id": "664201337", "hostname": "RECEPTION", "username": "front desk", "platform": "Windows"},
    {"id": "908172635", "hostname": "LAB-PC-04", "username": "lab", "platform": "Windows"}
  ],
  "online": ["318204557", "220450981", "835002147", "908172635"]
})";

const Json& demoLists()
{
    // Parsed on the first call and kept, so later lookups share one read-only object.
    static const Json lists = Json::parse(kDemoLists);
    return lists;
}

void postList(const char* list, const char* event, const Json& profilePeers, std::vector<StreamPost>& posts)
{
    Json peers = profilePeers;
    for (const auto& peer : demoLists()[list]) {
        peers.push_back(peer);
    }
    // The peer array goes in as text, so a receiver parses twice: first the event, then its peers
    // field.
    posts.push_back({StreamPost::To::Argument, "main", Json{{"name", event}, {"peers", peers.dump()}}.dump()});
}

} // namespace

std::optional<CoreValue> demoPeerListCall(std::string_view method, const RecordedCall& call, const Json& profilePeers,
                                          std::vector<StreamPost>& posts)
{
    if (method == "mainLoadRecentPeers") {
        postList("recent", "load_recent_peers", profilePeers, posts);
    } else if (method == "mainLoadFavPeers") {
        postList("fav", "load_fav_peers", profilePeers, posts);
    } else if (method == "mainLoadLanPeers") {
        postList("lan", "load_lan_peers", profilePeers, posts);
    } else if (method == "queryOnlines") {
        std::set<std::string> online;
        for (const auto& peer : profilePeers) {
            online.insert(peer["id"].get<std::string>());
        }
        for (const auto& id : demoLists()["online"]) {
            online.insert(id.get<std::string>());
        }
        std::string onlines;
        std::string offlines;
        for (const auto& id : call.arguments.empty() ? std::vector<std::string>{} : call.arguments[0].texts) {
            // An id asked for twice is listed twice. In the demo, asking for 987654321 and
            // 664201337 puts the first into onlines through the profile's peers and the second
            // into offlines, since being on the LAN list does not make an id online.
            std::string& into = online.contains(id) ? onlines : offlines;
            into += (into.empty() ? "" : ",") + id;
        }
        posts.push_back(
            {StreamPost::To::Argument, "main",
             Json{{"name", "callback_query_onlines"}, {"onlines", onlines}, {"offlines", offlines}}.dump()});
    } else {
        return std::nullopt;
    }
    return CoreValue::null();
}

} // namespace standin_core
