/*
 * Builds the mailbox from the executor, closes the ports tied to that mailbox on destruction, and
 * uses one flag to refuse a second platform until the first is released.
 */
#include "bridge_instance.h"

namespace bridge {

BridgeInstance::BridgeInstance(std::shared_ptr<Executor> executor)
    : m_mailbox(std::make_shared<InstanceMailbox>(std::move(executor)))
{}

BridgeInstance::~BridgeInstance()
{
    ports::closeAll(m_mailbox.get());
}

bool BridgeInstance::claimPlatform()
{
    if (m_hasPlatform) {
        return false;
    }
    m_hasPlatform = true;
    return true;
}

void BridgeInstance::releasePlatform()
{
    m_hasPlatform = false;
}

} // namespace bridge
