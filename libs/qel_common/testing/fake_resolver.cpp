/*
 * Looks a host up in two maps, first the failures and then the addresses, after noting the
 * question. One mutex guards the maps and the record, and no coroutine suspends while holding it.
 */
#include "fake_resolver.h"

namespace qel_common::testing {

namespace asio = boost::asio;

void FakeResolver::add(const std::string& host, std::vector<std::string> addresses)
{
    std::lock_guard lock(mutex_);
    answers_[host] = std::move(addresses);
}

void FakeResolver::fail(const std::string& host, Error error)
{
    std::lock_guard lock(mutex_);
    failures_[host] = std::move(error);
}

asio::awaitable<Result<std::vector<asio::ip::tcp::endpoint>>> FakeResolver::resolve(std::string host,
                                                                                    std::uint16_t port)
{
    std::vector<asio::ip::tcp::endpoint> endpoints;
    {
        std::lock_guard lock(mutex_);
        questions_.emplace_back(host, port);
        // A failure wins over addresses for the same host, and a later add() does not clear it.
        if (const auto failure = failures_.find(host); failure != failures_.end()) {
            co_return failure->second;
        }
        // An unknown host is no error: it resolves to an empty list, as does a host added without
        // addresses.
        if (const auto answer = answers_.find(host); answer != answers_.end()) {
            for (const auto& address : answer->second) {
                // make_address throws on text that is not an IP literal, so host names cannot
                // stand in for addresses here.
                endpoints.emplace_back(asio::ip::make_address(address), port);
            }
        }
    }
    co_return endpoints;
}

std::vector<std::pair<std::string, std::uint16_t>> FakeResolver::questions() const
{
    std::lock_guard lock(mutex_);
    return questions_;
}

} // namespace qel_common::testing
