/*
 * Stands in for the route lookup, socket pinning and probing of the VPN bypass. Tests set the
 * answers first, the code under test calls the overrides, and the recorded calls are read back as
 * copies. Each fake has its own mutex.
 */
#include "fake_bypass_seams.h"

#include "clock.h"

namespace qel_common::testing {

namespace asio = boost::asio;

void FakeRouteProbe::set_local(std::optional<asio::ip::address_v4> local)
{
    std::lock_guard lock(mutex_);
    local_ = local;
}

std::optional<asio::ip::address_v4> FakeRouteProbe::local_address_towards(asio::ip::address_v4)
{
    std::lock_guard lock(mutex_);
    return local_;
}

void FakeSocketPinner::fail_with(std::optional<Error> error)
{
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
}

Result<void> FakeSocketPinner::pin(int, const vpn_bypass::BypassChoice& choice)
{
    std::lock_guard lock(mutex_);
    // Recorded before the scripted error is checked, so pins() lists failed attempts as well.
    pins_.push_back(choice.name);
    if (error_) {
        return *error_;
    }
    return {};
}

std::vector<std::string> FakeSocketPinner::pins() const
{
    std::lock_guard lock(mutex_);
    return pins_;
}

void FakeProbeConnector::answer(const std::string& name, Result<void> outcome, std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    // Replaces an earlier answer for the same name. Answers are not used up by a probe.
    answers_.insert_or_assign(name, std::pair{std::move(outcome), delay});
}

Result<void> FakeProbeConnector::connect(const vpn_bypass::BypassChoice& choice, const asio::ip::tcp::endpoint& server,
                                         std::chrono::milliseconds timeout)
{
    Result<void> outcome;
    std::chrono::milliseconds delay{};
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({choice.name, server, timeout});
        if (const auto found = answers_.find(choice.name); found != answers_.end()) {
            outcome = found->second.first;
            delay = found->second.second;
        }
    }
    // Sleeps after the lock is released, so calls() and other probes are not held up meanwhile.
    if (delay.count() > 0) {
        clock()->sleep_for(delay);
    }
    return outcome;
}

std::vector<FakeProbeConnector::Call> FakeProbeConnector::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace qel_common::testing
