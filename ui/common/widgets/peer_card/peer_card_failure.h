#pragma once

// The cards' actions stop at a failed step: no later step, no toast, one warn line naming the
// entry. Shared by the card's connect and its menu entries.

#include <core_result.h>
#include <ui_log.h>

#include <string>
#include <string_view>

namespace ui {

inline constexpr std::string_view kPeerCardLogTarget = "peer_card";

template <class T>
bool succeeded(const CoreResult<T>& result, std::string_view entry)
{
    if (!result) {
        log::warn(kPeerCardLogTarget, std::string(entry) + " failed: " + result.error().message);
    }
    return bool(result);
}

inline bool succeeded(bool modelAnswer, std::string_view entry)
{
    if (!modelAnswer) {
        log::warn(kPeerCardLogTarget, std::string(entry) + " failed");
    }
    return modelAnswer;
}

} // namespace ui
