/*
 * Answers which uid and pid are at the other end of a Unix-domain socket from the kernel's
 * SO_PEERCRED record. Both queries share one helper and turn its failure into nullopt. The
 * implementation lives in a ServiceSlot, which builds it on first use and which the registered
 * reset clears.
 */
#include "peer_credentials.h"

#include "process_state.h"
#include "service_slot.h"

#include <sys/socket.h>

namespace platform::darwin {
namespace {

class LinuxPeerCredentials final : public PeerCredentials
{
public:
    std::optional<std::uint32_t> socket_peer_uid(int fd) override
    {
        ucred cred{};
        if (!read(fd, &cred)) {
            return std::nullopt;
        }
        return cred.uid;
    }
    std::optional<std::int32_t> socket_peer_pid(int fd) override
    {
        ucred cred{};
        if (!read(fd, &cred) || cred.pid <= 0) {
            return std::nullopt;
        }
        return cred.pid;
    }

private:
    static bool read(int fd, ucred* cred)
    {
        socklen_t length = sizeof *cred;
        // The kernel writes back how many bytes it filled, so a length other than a full ucred
        // also counts as failure.
        return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &length) == 0 && length == sizeof *cred;
    }
};

ServiceSlot<PeerCredentials, LinuxPeerCredentials>& slot()
{
    static ServiceSlot<PeerCredentials, LinuxPeerCredentials> instance;
    return instance;
}

const bool kResetRegistered = qel_common::process_state::register_reset([] { slot().reset(); });

} // namespace

PeerCredentials& peer_credentials()
{
    return slot().get();
}

void set_peer_credentials(std::shared_ptr<PeerCredentials> replacement)
{
    slot().set(std::move(replacement));
}

} // namespace platform::darwin
