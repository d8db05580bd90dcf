#pragma once

// The fields of a "terminal_response" event as the peer sends them, read leniently: each reader
// falls back (id 0, exit code 0, success false) after a log line.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace ui {

// "terminal_id": an int, or a text that parses as one; outside the core's 32-bit ids it is 0.
std::int64_t getTerminalIdFromEvt(const nlohmann::ordered_json& event);
std::int64_t getExitCodeFromEvt(const nlohmann::ordered_json& event);
// "success": a bool, or a text that is "true" in any case.
bool getSuccessFromEvt(const nlohmann::ordered_json& event);

// The type of a field as the log lines name it ("int", "String", "bool", …), and its text form.
std::string terminalEventTypeName(const nlohmann::ordered_json& value);
std::string terminalEventText(const nlohmann::ordered_json& value);

// What the session root hands a registered terminal's events to, and disposes when it closes.
class TerminalResponseHandler
{
public:
    virtual ~TerminalResponseHandler() = default;
    virtual void handleTerminalResponse(const nlohmann::ordered_json& event) = 0;
    // Peer information arrived: the session's boxes go and the terminal opens (again).
    virtual void onReady() = 0;
    // Idempotent.
    virtual void dispose() = 0;
};

} // namespace ui
