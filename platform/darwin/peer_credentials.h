#pragma once

// Who is on the other end of a Unix-domain socket. On a Mac getpeereid and LOCAL_PEERPID;
// on Linux both come from SO_PEERCRED.

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::darwin {

class PeerCredentials
{
public:
    virtual ~PeerCredentials() = default;
    virtual std::optional<std::uint32_t> socket_peer_uid(int fd) = 0;
    // Known only when the query succeeds and the pid is above 0.
    virtual std::optional<std::int32_t> socket_peer_pid(int fd) = 0;
};

// The process-wide instance: the Linux implementation unless a test installed a fake.
PeerCredentials& peer_credentials();
void set_peer_credentials(std::shared_ptr<PeerCredentials> replacement);

} // namespace platform::darwin
