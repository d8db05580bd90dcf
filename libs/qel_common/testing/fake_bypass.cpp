/*
 * Plays scripted answers back to the code under test. Tests fill two queues, worker_run and forget
 * take from the front of their own queue, and the getters return copies of what was asked. One
 * mutex guards it all, so script, calls and checks may come from different threads.
 */
#include "fake_bypass.h"

namespace qel_common::testing {

namespace asio = boost::asio;

void FakeBypass::add_decision(std::optional<vpn_bypass::BypassChoice> choice)
{
    std::lock_guard lock(mutex_);
    decisions_.push_back(std::move(choice));
}

void FakeBypass::add_forget_answer(bool removed)
{
    std::lock_guard lock(mutex_);
    forget_answers_.push_back(removed);
}

asio::awaitable<std::optional<vpn_bypass::BypassChoice>> FakeBypass::worker_run(asio::ip::tcp::endpoint destination)
{
    std::optional<vpn_bypass::BypassChoice> choice;
    {
        // An awaitable starts only when awaited, so a call is counted then, not when worker_run is
        // called.
        std::lock_guard lock(mutex_);
        ++decisions_asked_;
        destinations_.push_back(destination);
        if (!decisions_.empty()) {
            choice = decisions_.front();
            decisions_.pop_front();
        }
    }
    co_return choice;
}

void FakeBypass::pin(const vpn_bypass::BypassChoice& choice, int, const asio::ip::tcp::endpoint&)
{
    std::lock_guard lock(mutex_);
    pins_.push_back(choice.name);
}

bool FakeBypass::forget(const asio::ip::tcp::endpoint&)
{
    std::lock_guard lock(mutex_);
    // Counted before the queue is looked at, so calls without a scripted answer count too.
    ++forgets_asked_;
    if (forget_answers_.empty()) {
        return false;
    }
    const bool removed = forget_answers_.front();
    forget_answers_.pop_front();
    return removed;
}

std::vector<std::string> FakeBypass::pins() const
{
    std::lock_guard lock(mutex_);
    return pins_;
}

int FakeBypass::decisions_asked() const
{
    std::lock_guard lock(mutex_);
    return decisions_asked_;
}

std::vector<asio::ip::tcp::endpoint> FakeBypass::destinations() const
{
    std::lock_guard lock(mutex_);
    return destinations_;
}

int FakeBypass::forgets_asked() const
{
    std::lock_guard lock(mutex_);
    return forgets_asked_;
}

} // namespace qel_common::testing
