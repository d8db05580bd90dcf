#pragma once

// Whether updating may go on now: no user's application reports an active remote session.
// Behind an interface with a process-wide slot, so tests put in a fake.

#include <memory>

namespace libtarnwick::updater {

class SessionGate
{
public:
    virtual ~SessionGate() = default;
    // True: no remote session is active, the update may go on.
    virtual bool session_active_blocking() = 0;
};

// Asks every user of `gui_session_users` through the session check on a single-threaded
// runtime of its own; false when that runtime cannot be built or the check throws.
class SystemSessionGate final : public SessionGate
{
public:
    bool session_active_blocking() override;
};

SessionGate& session_gate();
// nullptr restores the real one.
void set_session_gate(std::shared_ptr<SessionGate> replacement);

// The slot's answer.
bool session_active_blocking();

} // namespace libtarnwick::updater
