#pragma once

// The scripted account server (fake_api/server.py, python3) on 127.0.0.1 for the App's request
// tests: started once per suite, reset before each test, stopped with the object. Its control
// endpoints are asked with a small blocking client, so no event loop is needed to script it.

#include <nlohmann/json.hpp>

#include <QProcess>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ui::testing {

class FakeApiServer
{
public:
    using Json = nlohmann::ordered_json;

    struct Tls
    {
        std::filesystem::path certificate;
        std::filesystem::path key;
    };

    // Fails the running test, naming the package, when python3 is missing.
    explicit FakeApiServer(std::optional<Tls> tls = std::nullopt);
    ~FakeApiServer();
    FakeApiServer(const FakeApiServer&) = delete;
    FakeApiServer& operator=(const FakeApiServer&) = delete;

    bool running() const { return m_port != 0; }
    // "http://127.0.0.1:<port>" (https with TLS).
    std::string url() const;
    int port() const { return m_port; }

    // Plain servers only: the control endpoints.
    void reset();
    Json requests();
    // The requests of one path, in arrival order.
    Json requestsTo(const std::string& path);
    void scenario(const Json& rule);
    Json state();
    void setState(const Json& values);

    // A blocking request without TLS: the status and the body.
    std::pair<int, std::string> send(const std::string& method, const std::string& path, const std::string& body = {});

private:
    QProcess m_process;
    int m_port = 0;
    bool m_tls = false;
};

} // namespace ui::testing
