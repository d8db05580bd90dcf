/*
 * Passes links between processes over a per-user local socket. The sending process calls handOver,
 * which writes the link and disconnects; in the listening one, that disconnect triggers the read,
 * and deliver passes the text to every subscriber. Listening starts with the first subscribe
 * unless listen was called before.
 */
#include "local_deep_links.h"

#include <QLocalSocket>

#include <unistd.h>

namespace host {
namespace {

// A link is short; anything longer is not read further.
constexpr qint64 kMaxLinkBytes = 64 * 1024;
constexpr int kHandOverMs = 1000;

} // namespace

LocalDeepLinks::LocalDeepLinks()
{
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            // The link carries no length or end mark, so the sender's disconnect is what tells
            // that it is complete.
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
                const QByteArray text = socket->readAll().left(kMaxLinkBytes).trimmed();
                socket->deleteLater();
                // Blank text reaches the subscribers as nullopt, not as an empty string.
                deliver(text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString()));
            });
        }
    });
}

LocalDeepLinks::~LocalDeepLinks() = default;

QString LocalDeepLinks::serverName()
{
    return QStringLiteral("varno-links-%1").arg(::getuid());
}

bool LocalDeepLinks::handOver(const std::string& link)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(kHandOverMs)) {
        return false;
    }
    socket.write(QByteArray::fromStdString(link));
    socket.waitForBytesWritten(kHandOverMs);
    socket.disconnectFromServer();
    // The disconnect may already have finished if no bytes were pending; waiting is only for a
    // socket still closing.
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kHandOverMs);
    }
    return true;
}

bool LocalDeepLinks::listen()
{
    // Only this user may hand links over.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(serverName())) {
        return true;
    }
    // A name left by a host that ended without closing it.
    QLocalServer::removeServer(serverName());
    return m_server.listen(serverName());
}

ListenerHandle LocalDeepLinks::subscribe(OnLink onLink, OnError onError)
{
    // The first subscriber comes after the App made its application object, which sockets need.
    if (!m_server.isListening() && !listen() && onError) {
        onError("cannot listen on " + serverName().toStdString() + ": " + m_server.errorString().toStdString());
    }
    const int id = m_next++;
    (*m_subscribers)[id] = {std::move(onLink), std::move(onError)};
    // Held weakly, so a handle dropped after this object is gone does nothing.
    std::weak_ptr<std::map<int, std::pair<OnLink, OnError>>> weak = m_subscribers;
    return ListenerHandle([weak, id] {
        if (auto subscribers = weak.lock()) {
            subscribers->erase(id);
        }
    });
}

void LocalDeepLinks::deliver(const std::optional<std::string>& link)
{
    // Iterates over a copy because a callback may subscribe or drop a handle, which changes the
    // map. One removed during the loop still gets this link.
    const auto copy = *m_subscribers;
    for (const auto& [id, subscriber] : copy) {
        if (subscriber.first) {
            subscriber.first(link);
        }
    }
}

} // namespace host
