#pragma once

// The bridge's context of one UI instance: its executor, its ports, and the one TarnwickPlatform
// it may hold. Destroying it closes its ports; their pending results never settle. It must
// outlive the TarnwickImpl made over it.

#include "executor.h"
#include "ports.h"

#include <memory>

namespace bridge {

class BridgeInstance
{
public:
    explicit BridgeInstance(std::shared_ptr<Executor> executor);
    ~BridgeInstance();
    BridgeInstance(const BridgeInstance&) = delete;
    BridgeInstance& operator=(const BridgeInstance&) = delete;

    Executor& executor() const { return m_mailbox->executor(); }
    const std::shared_ptr<InstanceMailbox>& mailbox() const { return m_mailbox; }

    // False when the instance already holds a platform.
    bool claimPlatform();
    void releasePlatform();

private:
    std::shared_ptr<InstanceMailbox> m_mailbox;
    bool m_hasPlatform = false;
};

} // namespace bridge
