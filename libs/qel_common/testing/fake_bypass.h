#pragma once

// A VPN-bypass hook with scripted answers: the decisions worker_run gives in turn (none once the
// list is used up), and what forget answers in turn (false once used up). Records the pins and
// the destinations asked about.

#include "vpn_bypass/vpn_bypass.h"

#include <deque>
#include <mutex>
#include <vector>

namespace qel_common::testing {

class FakeBypass final : public vpn_bypass::BypassHook
{
public:
    void add_decision(std::optional<vpn_bypass::BypassChoice> choice);
    void add_forget_answer(bool removed);

    boost::asio::awaitable<std::optional<vpn_bypass::BypassChoice>>
    worker_run(boost::asio::ip::tcp::endpoint destination) override;
    void pin(const vpn_bypass::BypassChoice& choice, int socket, const boost::asio::ip::tcp::endpoint& local) override;
    bool forget(const boost::asio::ip::tcp::endpoint& destination) override;

    std::vector<std::string> pins() const;
    int decisions_asked() const;
    // The destination of each decision asked, in turn.
    std::vector<boost::asio::ip::tcp::endpoint> destinations() const;
    int forgets_asked() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::optional<vpn_bypass::BypassChoice>> decisions_;
    std::deque<bool> forget_answers_;
    std::vector<std::string> pins_;
    std::vector<boost::asio::ip::tcp::endpoint> destinations_;
    int decisions_asked_ = 0;
    int forgets_asked_ = 0;
};

} // namespace qel_common::testing
