#pragma once

// One incoming connection to this machine as the core describes it: who connects, the kind of
// session, what it may do and whether it is authorised, ended or in a voice call. The JSON form is
// strict: a required key that is missing, null or of another type fails the record.

#include <rx.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

enum class ClientType
{
    remote,
    file,
    camera,
    terminal,
    portForward,
};

class Client
{
public:
    using Json = nlohmann::ordered_json;

    std::int32_t id = 0;
    bool authorized = false;
    bool isFileTransfer = false;
    bool isViewCamera = false;
    bool isTerminal = false;
    std::string portForward;
    std::string name;
    std::string avatar;
    std::string peerId;
    bool keyboard = false;
    bool clipboard = false;
    bool audio = false;
    bool file = false;
    bool restart = false;
    bool recording = false;
    bool blockInput = false;
    bool privacyMode = false;
    bool disconnected = false;
    bool fromSwitch = false;
    bool inVoiceCall = false;
    bool incomingVoiceCall = false;
    // Unread chat messages and transfer-log entries of this connection; not in the JSON. Shared so
    // that a view watching it keeps it while the record is replaced.
    std::shared_ptr<Rx<int>> unreadChatMessageCount = std::make_shared<Rx<int>>(0);

    // Throws std::invalid_argument naming the first bad key; the callers catch it.
    static Client fromJson(const Json& json);
    // The 21 keys in their fixed order; the unread counter is not written.
    Json toJson() const;

    ClientType type() const;
};

// A connection id given as decimal text; throws std::invalid_argument otherwise.
std::int32_t parseConnectionId(const std::string& text);

} // namespace ui
