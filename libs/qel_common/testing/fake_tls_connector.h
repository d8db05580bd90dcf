#pragma once

// Wraps a real TLS connector: counts its attempts, records what each was asked, and on chosen
// attempts fails (as a certificate failure or another one), never completes, reports a
// connector that cannot be made or runs the portable stack over a failing configuration builder.

#include "tls/tls_connector.h"

#include <map>
#include <mutex>
#include <vector>

namespace qel_common::testing {

class FakeTlsConnector final : public tls::TlsConnector
{
public:
    enum class Outcome
    {
        Pass,        // hand over to the real connector
        Certificate, // fail as a certificate-verification failure
        Other,       // fail otherwise
        Hang,        // never complete (until cancelled)
        Unavailable, // fail as a connector that cannot be made
        // the portable stack with a configuration builder that fails (kBrokenConfiguration)
        BrokenConfiguration,
    };
    static constexpr std::string_view kUnavailable = "TLS connector unavailable";
    static constexpr std::string_view kBrokenConfiguration = "no trust anchors";
    struct Call
    {
        std::string server_name;
        bool unchecked;
        boost::asio::ip::tcp::endpoint local; // the handshake socket's own address
    };

    explicit FakeTlsConnector(std::shared_ptr<tls::TlsConnector> real);

    // Attempt numbers start at 1; unlisted attempts pass.
    void script(int attempt, Outcome outcome);

    tls::TlsType type() const override { return real_->type(); }
    boost::asio::awaitable<Result<std::unique_ptr<tls::TlsStream>, tls::HandshakeError>>
    handshake(boost::asio::ip::tcp::socket socket, std::string server_name, bool unchecked) override;

    std::vector<Call> calls() const;

private:
    std::shared_ptr<tls::TlsConnector> real_;
    mutable std::mutex mutex_;
    std::map<int, Outcome> script_;
    std::vector<Call> calls_;
};

} // namespace qel_common::testing
