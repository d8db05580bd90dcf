/*
 * Supplies the system-call side of the bypass and the slots through which it can be swapped. An
 * accessor such as `probe_connector()` returns what its slot holds and builds the system version
 * on first use; a setter overwrites the slot, and null there means "build again when next asked".
 * The three slots share one mutex, held only while a slot is read or written and not during a
 * system call. The system connector takes its pinner from `socket_pinner()`, so a replaced pinner
 * also affects real probes.
 */
#include "vpn_bypass/bypass_seams.h"

#include "clock.h"
#include "process_state.h"
#include "system_error.h"
#include "unique_fd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace qel_common::vpn_bypass {

namespace asio = boost::asio;

namespace {

// Takes the code as an argument because the probe has two sources for it: `errno` after a failed
// call, and the value read from SO_ERROR after a connect that failed later.
Error errno_error(int code)
{
    return make_error(ErrorKind::Other, std::strerror(code));
}

class SystemRouteProbe final : public RouteProbe
{
public:
    std::optional<asio::ip::address_v4> local_address_towards(asio::ip::address_v4 destination) override
    {
        const UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!fd) {
            return std::nullopt;
        }
        sockaddr_in any{};
        any.sin_family = AF_INET;
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
            return std::nullopt;
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(9);
        target.sin_addr.s_addr = htonl(destination.to_uint());
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            return std::nullopt;
        }
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.ss_family != AF_INET) {
            return std::nullopt;
        }
        return asio::ip::address_v4(ntohl(reinterpret_cast<const sockaddr_in*>(&local)->sin_addr.s_addr));
    }
};

class SystemSocketPinner final : public SocketPinner
{
public:
    Result<void> pin(int socket, const BypassChoice& choice) override
    {
        // The option takes the name with an explicit length, so the terminating zero is not
        // counted. `choice.index` plays no part here.
        if (::setsockopt(socket, SOL_SOCKET, SO_BINDTODEVICE, choice.name.c_str(),
                         static_cast<socklen_t>(choice.name.size())) != 0) {
            return errno_error(errno);
        }
        return {};
    }
};

class SystemProbeConnector final : public ProbeConnector
{
public:
    Result<void> connect(const BypassChoice& choice, const asio::ip::tcp::endpoint& server,
                         std::chrono::milliseconds timeout) override
    {
        const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) {
            return errno_error(errno);
        }
        // Pinning has to come before the connect: the first packet leaves during that call, and an
        // unpinned socket would test the system's route instead of the candidate. A failed pin
        // therefore ends the probe.
        if (auto pinned = socket_pinner()->pin(fd.get(), choice); !pinned) {
            return pinned;
        }
        // Non-blocking mode lets `poll` enforce the caller's timeout; a blocking connect would
        // wait as long as the kernel's own retries last.
        const int flags = ::fcntl(fd.get(), F_GETFL);
        if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
            return errno_error(errno);
        }
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(server.port());
        // The server must be an IPv4 endpoint, since `to_v4()` throws for an IPv6 address.
        target.sin_addr.s_addr = htonl(server.address().to_v4().to_uint());
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
            return {};
        }
        // EINPROGRESS is the normal answer of a non-blocking connect; other codes are immediate
        // failures, for instance when there is no route.
        if (errno != EINPROGRESS) {
            return errno_error(errno);
        }
        // The deadline is fixed once, so interrupted waits do not add up: with a timeout of 3 s
        // and a signal after 1 s, the next `poll` gets about 2000 ms. The cast drops fractions, so
        // 0.4 ms left counts as 0 and times out.
        const auto deadline = clock()->steady_now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock()->steady_now());
            if (left.count() <= 0) {
                return make_error(ErrorKind::TimedOut, "connection timed out");
            }
            pollfd waiting{fd.get(), POLLOUT, 0};
            const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0) {
                return errno_error(errno);
            }
            if (ready == 0) {
                return make_error(ErrorKind::TimedOut, "connection timed out");
            }
            // Writability alone does not mean success, because a refused connect also wakes
            // `poll`. SO_ERROR holds the outcome, with 0 for no error.
            int pending = 0;
            socklen_t length = sizeof pending;
            if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
                return errno_error(errno);
            }
            if (pending != 0) {
                return errno_error(pending);
            }
            if ((waiting.revents & POLLHUP) != 0) {
                return make_error(ErrorKind::Other, "no error set after POLLHUP");
            }
            return {};
        }
    }
};

struct Seams
{
    // Guards the three pointers below, not the objects they point to.
    std::mutex mutex;
    std::shared_ptr<RouteProbe> route;
    std::shared_ptr<SocketPinner> pinner;
    std::shared_ptr<ProbeConnector> probe;
};

Seams& seams()
{
    static Seams instance;
    return instance;
}

template <class Interface, class System>
std::shared_ptr<Interface> current(std::shared_ptr<Interface>& slot)
{
    // The caller gets its own shared pointer, so an object replaced while in use lives until that
    // caller lets go of it.
    std::lock_guard lock(seams().mutex);
    if (!slot) {
        slot = std::make_shared<System>();
    }
    return slot;
}

template <class Interface>
void replace(std::shared_ptr<Interface>& slot, std::shared_ptr<Interface> replacement)
{
    // If the slot was the last owner, the old object is destroyed under this lock, so its
    // destructor must not call back into the accessors or setters.
    std::lock_guard lock(seams().mutex);
    slot = std::move(replacement);
}

// The variable exists for its initializer, which registers the callback at program start. The
// callback empties the slots, and the next accessor call builds a fresh system object.
const bool g_reset_registered = process_state::register_reset([] {
    set_route_probe(nullptr);
    set_socket_pinner(nullptr);
    set_probe_connector(nullptr);
});

} // namespace

std::shared_ptr<RouteProbe> route_probe()
{
    return current<RouteProbe, SystemRouteProbe>(seams().route);
}

std::shared_ptr<SocketPinner> socket_pinner()
{
    return current<SocketPinner, SystemSocketPinner>(seams().pinner);
}

std::shared_ptr<ProbeConnector> probe_connector()
{
    return current<ProbeConnector, SystemProbeConnector>(seams().probe);
}

void set_route_probe(std::shared_ptr<RouteProbe> replacement)
{
    replace(seams().route, std::move(replacement));
}

void set_socket_pinner(std::shared_ptr<SocketPinner> replacement)
{
    replace(seams().pinner, std::move(replacement));
}

void set_probe_connector(std::shared_ptr<ProbeConnector> replacement)
{
    replace(seams().probe, std::move(replacement));
}

} // namespace qel_common::vpn_bypass
