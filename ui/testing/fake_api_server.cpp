/*
 * Runs the scripted account server as a Python child process and talks to it over plain loopback
 * sockets. The constructor learns the port from the child's first output line; until then the port
 * is 0 and `running()` is false. Every control call goes through `send`, which opens a new
 * connection and blocks until the server closes it. Failures are reported to the running test
 * rather than thrown.
 */
#include "fake_api_server.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ui::testing {

// Each early return leaves the port at 0, so a test should assert `running()` before it sends
// anything.
FakeApiServer::FakeApiServer(std::optional<Tls> tls)
    : m_tls(tls.has_value())
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 is missing: install the Debian package python3 (scripts/install-deps)";
        return;
    }
    QStringList args{QStringLiteral(VARNO_FAKE_API_SCRIPT)};
    if (tls) {
        args << QStringLiteral("--cert") << QString::fromStdString(tls->certificate.string()) << QStringLiteral("--key")
             << QString::fromStdString(tls->key.string());
    }
    // Only stderr goes to the test's own output; stdout stays piped, because the port line is read
    // from it.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(python, args);
    if (!m_process.waitForStarted(10000)) {
        ADD_FAILURE() << "the fake account server did not start";
        return;
    }
    // The first line names the port.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        ADD_FAILURE() << "the fake account server said " << line.toStdString();
        return;
    }
    // "PORT 8123" gives 8123: the prefix with its space is five characters.
    m_port = line.mid(5).toInt();
}

FakeApiServer::~FakeApiServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

std::string FakeApiServer::url() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::pair<int, std::string> FakeApiServer::send(const std::string& method, const std::string& path,
                                                const std::string& body)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        ADD_FAILURE() << "the fake account server cannot be reached";
        return {0, {}};
    }
    // "Connection: close" matters here: the receive loop below stops only when the peer closes,
    // and does not look at the answer's Content-Length.
    const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        // The kernel may take only part of the request, hence the loop. MSG_NOSIGNAL turns a
        // closed peer into an error return, where SIGPIPE would end the test binary.
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += std::size_t(n);
    }
    std::string answer;
    char chunk[8192];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) {
        answer.append(chunk, std::size_t(n));
    }
    ::close(fd);
    if (answer.empty()) {
        // Closed without an answer (a stall the reset ended).
        return {0, {}};
    }
    const auto headerEnd = answer.find("\r\n\r\n");
    const auto space = answer.find(' ');
    if (headerEnd == std::string::npos || space == std::string::npos) {
        ADD_FAILURE() << "the fake account server answered " << answer;
        return {0, {}};
    }
    // In "HTTP/1.1 404 Not Found" the number after the first space is 404, and `atoi` stops at the
    // next space. The body starts after the four characters of the blank line.
    return {std::atoi(answer.c_str() + space + 1), answer.substr(headerEnd + 4)};
}

void FakeApiServer::reset()
{
    EXPECT_EQ(send("POST", "/__reset").first, 200);
}

FakeApiServer::Json FakeApiServer::requests()
{
    // With exceptions off, a body that is not JSON yields a discarded value instead of a throw.
    return Json::parse(send("GET", "/__requests").second, nullptr, false);
}

FakeApiServer::Json FakeApiServer::requestsTo(const std::string& path)
{
    Json out = Json::array();
    for (const auto& request : requests()) {
        if (request["path"] == path) {
            out.push_back(request);
        }
    }
    return out;
}

void FakeApiServer::scenario(const Json& rule)
{
    EXPECT_EQ(send("POST", "/__scenario", rule.dump()).first, 200);
}

FakeApiServer::Json FakeApiServer::state()
{
    return Json::parse(send("GET", "/__state").second, nullptr, false);
}

void FakeApiServer::setState(const Json& values)
{
    EXPECT_EQ(send("POST", "/__state", values.dump()).first, 200);
}

} // namespace ui::testing
