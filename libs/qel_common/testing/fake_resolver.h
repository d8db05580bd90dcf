#pragma once

// A resolver with fixed answers: host -> addresses (the port of each is the one asked for), or an
// error. Records every question.

#include "proxy/resolver.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qel_common::testing {

class FakeResolver final : public proxy::Resolver
{
public:
    void add(const std::string& host, std::vector<std::string> addresses);
    void fail(const std::string& host, Error error);

    boost::asio::awaitable<Result<std::vector<boost::asio::ip::tcp::endpoint>>> resolve(std::string host,
                                                                                        std::uint16_t port) override;

    std::vector<std::pair<std::string, std::uint16_t>> questions() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> answers_;
    std::map<std::string, Error> failures_;
    std::vector<std::pair<std::string, std::uint16_t>> questions_;
};

} // namespace qel_common::testing
