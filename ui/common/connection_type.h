#pragma once

// The connection facts of one session: secure or not, direct or relayed, and the stream type.
// Each starts invalid until the session reports it.

#include <rx.h>

#include <string>

namespace ui {

class ConnectionType
{
public:
    static constexpr const char* kInvalid = "InvalidValueStr";

    void setSecure(bool on) { secure.set(on ? "secure" : "insecure"); }
    void setDirect(bool on) { direct.set(on ? "" : "_relay"); }
    void setStreamType(const std::string& type) { streamType.set(type); }
    bool isValid() const
    {
        return secure.get() != kInvalid && direct.get() != kInvalid && streamType.get() != kInvalid;
    }

    Rx<std::string> secure{kInvalid};
    Rx<std::string> direct{kInvalid};
    Rx<std::string> streamType{kInvalid};
};

} // namespace ui
