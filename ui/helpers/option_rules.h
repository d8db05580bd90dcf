#pragma once

// How the UI reads and writes boolean options, and the key of a window's saved frame.

#include <string>
#include <string_view>

namespace helpers {

// "enable-" keys are true unless "N"; "allow-" keys and "stop-service", "direct-server",
// "force-always-relay" only for "Y"; any other key unless "N".
bool option2bool(std::string_view key, std::string_view value);

// The value that writes `on` for the key; a custom client writes the explicit default words.
std::string bool2option(std::string_view key, bool on, bool isCustom);

// "Y" and "N" in a custom client, "" otherwise.
std::string defaultOptionYes(bool isCustom);
std::string defaultOptionNo(bool isCustom);

// A user-default check box: "Y" when ticked; unticked "N" for "enable-file-copy-paste" and
// defaultOptionNo for the others.
std::string userDefaultCheckBoxValue(std::string_view key, bool ticked, bool isCustom);

// "wm_", then "incoming_", "outgoing_" or nothing; incoming is asked first. The window type's
// name follows it.
std::string windowFramePrefix(bool incomingOnly, bool outgoingOnly);

} // namespace helpers
