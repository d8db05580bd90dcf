#pragma once

// Keeps the machine from sleeping while some holder wants it. Every window of the process may
// hold it; it is on while one holder does.

namespace host {

class KeepAwake
{
public:
    virtual ~KeepAwake() = default;

    virtual void acquire() = 0;
    // A release without a matching acquire is ignored.
    virtual void release() = 0;
    virtual bool isOn() const = 0;
};

} // namespace host
