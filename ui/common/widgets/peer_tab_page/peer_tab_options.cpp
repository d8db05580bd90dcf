/*
 * Sends option writes to the core as spawned tasks and turns the stored layout text into a
 * PeerUiType.
 */
#include "peer_tab_options.h"

#include <fire_core.h>
#include <translate_options.h>

#include <algorithm>
#include <cctype>

namespace ui {

void storeLocalUiOption(UiInstance& instance, const std::string& key, const std::string& value)
{
    // Key and value are captured by copy because the call may run after this function has
    // returned.
    instance.spawn(fireCore(instance, "setLocalUiOption " + key,
                            [key, value](auto& core) { return core.setLocalUiOption(key, value); }),
                   "setLocalUiOption");
}

void storeLocalOption(UiInstance& instance, const std::string& key, const std::string& value)
{
    instance.spawn(fireCore(instance, "mainSetLocalOption " + key,
                            [key, value](auto& core) { return core.mainSetLocalOption(key, value); }),
                   "mainSetLocalOption");
}

std::optional<PeerUiType> peerUiTypeFromOption(std::string_view text)
{
    // The sign is stripped for the digit check alone; the comparisons below use the whole text. So
    // "1" is tile, but "+1", "01" and "7" are list, and "-" gives nothing.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    if (text == "0") {
        return PeerUiType::grid;
    }
    if (text == "1") {
        return PeerUiType::tile;
    }
    return PeerUiType::list;
}

} // namespace ui
