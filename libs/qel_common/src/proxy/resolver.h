#pragma once

// Name resolution for the connect paths. The process uses Asio's asynchronous resolver, which
// never blocks the runtime's thread; tests install a resolver with fixed answers.

#include "result.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel_common::proxy {

class Resolver
{
public:
    virtual ~Resolver() = default;
    // Every address of host and port, in the resolver's order; an empty list is no error.
    virtual boost::asio::awaitable<Result<std::vector<boost::asio::ip::tcp::endpoint>>> resolve(std::string host,
                                                                                                std::uint16_t port) = 0;
};

// The resolver in use; nullptr restores the system one.
std::shared_ptr<Resolver> resolver();
void set_resolver(std::shared_ptr<Resolver> replacement);

// IP literals are never resolved: "192.0.2.1", "2001:db8::1" (no brackets).
std::optional<boost::asio::ip::address> ip_literal(const std::string& host);

} // namespace qel_common::proxy
