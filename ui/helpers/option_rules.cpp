/*
 * Maps option keys to boolean meanings and back. The key decides which word counts: a key that is
 * on by default is off only for "N", a key that is off by default is on only for "Y". Reading and
 * writing rely on the same key groups, so a change to a group must suit both, or a written value
 * would read back wrong.
 */
#include "option_rules.h"

namespace helpers {

namespace {

// substr stops at the end of the text, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Keys that are off unless explicitly "Y".
bool isOffByDefault(std::string_view key)
{
    return startsWith(key, "allow-") || key == "stop-service" || key == "direct-server" || key == "force-always-relay";
}

// "enable-" keys that store both states explicitly.
bool isExplicitEnable(std::string_view key)
{
    return key == "enable-udp-punch" || key == "enable-ipv6-punch" || key == "enable-webrtc";
}

} // namespace

bool option2bool(std::string_view key, std::string_view value)
{
    if (startsWith(key, "enable-")) {
        return value != "N";
    }
    if (isOffByDefault(key)) {
        return value == "Y";
    }
    return value != "N";
}

std::string defaultOptionYes(bool isCustom)
{
    return isCustom ? "Y" : "";
}

std::string defaultOptionNo(bool isCustom)
{
    return isCustom ? "N" : "";
}

std::string bool2option(std::string_view key, bool on, bool isCustom)
{
    // Asked before the prefix test, which these keys would match too; an ordinary client would
    // then write an empty text for on instead of "Y".
    if (isExplicitEnable(key)) {
        return on ? "Y" : "N";
    }
    if (startsWith(key, "enable-")) {
        return on ? defaultOptionYes(isCustom) : "N";
    }
    if (isOffByDefault(key)) {
        return on ? "Y" : defaultOptionNo(isCustom);
    }
    return on ? "Y" : "N";
}

std::string userDefaultCheckBoxValue(std::string_view key, bool ticked, bool isCustom)
{
    if (ticked) {
        return "Y";
    }
    return key == "enable-file-copy-paste" ? "N" : defaultOptionNo(isCustom);
}

std::string windowFramePrefix(bool incomingOnly, bool outgoingOnly)
{
    if (incomingOnly) {
        return "wm_incoming_";
    }
    if (outgoingOnly) {
        return "wm_outgoing_";
    }
    return "wm_";
}

} // namespace helpers
