/*
 * Runs the pull cycle and the id and tag lookups shared by the kinds of book. pullAb guards a pull
 * and leaves the request to the kind's pullAbImpl, whose answer becomes `initialized`; views can
 * follow it through abLoading and pullError. The lookups scan the lists from the front, and
 * removeNonExistentTags filters through tagContainBy.
 */
#include "base_ab.h"

#include <redact.h>
#include <ui_log.h>

#include <algorithm>

namespace ui {

namespace {

constexpr const char* kLogTarget = "ab_model";

} // namespace

BaseAb::BaseAb(UiInstance& instance, std::weak_ptr<AbModel*> model)
    : m_instance(instance)
    , m_model(std::move(model))
{}

Task<void> BaseAb::pullAb(bool quiet)
{
    // A second call ends at once; it does not wait for the running pull.
    if (pulling) {
        co_return;
    }
    auto self = shared_from_this();
    pulling = true;
    if (!quiet) {
        abLoading.set(true);
        pullError.set({});
    }
    initialized = false;
    log::info(kLogTarget, "pull ab \"" + name() + "\"");
    initialized = co_await pullAbImpl(quiet);
    abLoading.set(false);
    pulling = false;
}

bool BaseAb::isPersonal() const
{
    const std::string own = name();
    return own == kPersonalAddressBookName || own == kLegacyAddressBookName;
}

bool BaseAb::tagContainBy(const std::string& tag) const
{
    const auto& all = tags.get();
    return std::find(all.begin(), all.end(), tag) != all.end();
}

void BaseAb::removeNonExistentTags(AbJson& peer) const
{
    if (!peer.is_object()) {
        return;
    }
    auto it = peer.find("tags");
    if (it == peer.end()) {
        return;
    }
    // Taken out first, so a value that is no array, or an array holding a non-text, leaves the
    // peer without "tags".
    AbJson given = std::move(*it);
    peer.erase("tags");
    if (!given.is_array()) {
        return;
    }
    AbJson kept = AbJson::array();
    for (const auto& tag : given) {
        if (!tag.is_string()) {
            log::info(kLogTarget, "removeNonExistentTags: a tag is not a text");
            return;
        }
        if (tagContainBy(tag.get<std::string>())) {
            kept.push_back(tag);
        }
    }
    peer["tags"] = std::move(kept);
}

std::shared_ptr<Peer> BaseAb::findPeer(const std::string& id) const
{
    for (const auto& peer : peers.get()) {
        if (peer->id == id) {
            return peer;
        }
    }
    return nullptr;
}

} // namespace ui
