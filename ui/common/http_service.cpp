/*
 * Sends one HTTP request by one of two routes and brings both back to the same result type. The
 * route is asked for first, on each request, from a local option and then the proxy status. The
 * direct route runs a network client of its own, suspends until the reply finishes and turns it
 * into a response, with a limit on time and on size. The other route hands the request to the core
 * and waits for its reply on the instance's scheduler. The short http functions at the end just
 * fill in the method.
 */
#include "http_service.h"

#include <option_rules.h>
#include <platform_ffi.h>
#include <redact.h>
#include <ui_log.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <zlib.h>

#include <coroutine>
#include <memory>

namespace ui {

namespace {

constexpr const char* kLogTarget = "http_service";

qel_common::Error exceptionOf(const std::string& message)
{
    return qel_common::make_error(qel_common::ErrorKind::Other, "Exception: " + message);
}

bool sameName(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Undoes a gzip or deflate encoding (zlib or raw); none when the bytes do not decode or grow
// past the limit.
std::optional<std::string> inflateBody(const std::string& bytes, bool gzip)
{
    // Zero initialisation matters: null allocator fields make zlib use its own.
    z_stream stream{};
    // The window argument also selects the wrapper. With MAX_WBITS at 15, 31 accepts gzip alone,
    // and 47 detects a zlib or gzip header by itself.
    if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : 32 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
        // Checked after each chunk, so a small body that expands enormously is given up at most
        // 16384 bytes past the limit. The status set here just ends the loop and fails the final
        // check, even if the stream ended in this very chunk.
        if (out.size() > kMaxResponseBytes) {
            status = Z_MEM_ERROR;
        }
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            break;
        }
    }
    inflateEnd(&stream);
    // Only a stream that reached its end marker counts. Empty or truncated input stops with
    // Z_BUF_ERROR and damaged input with Z_DATA_ERROR, and both give none.
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
}

// Resumes the task on the instance's scheduler once the reply finished, never inside Qt's
// signal and never on a frame that is gone.
struct ReplyFinished
{
    Scheduler& scheduler;
    QNetworkReply* reply;
    // The queued callback holds a weak pointer to this flag. When the frame is destroyed, this
    // awaiter goes with it and the callback finds nothing to resume.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ReplyFinished(Scheduler& s, QNetworkReply* r)
        : scheduler(s)
        , reply(r)
    {}
    // Copies would share the flag, and the first one destroyed would mark the waiting one as dead.
    ReplyFinished(const ReplyFinished&) = delete;
    ReplyFinished& operator=(const ReplyFinished&) = delete;
    ~ReplyFinished() { *alive = false; }

    // A reply that has already finished does not emit its signal again, so suspending on it would
    // wait forever.
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        QObject::connect(
            reply, &QNetworkReply::finished, reply,
            [&onto = scheduler, handle, weak = std::weak_ptr<bool>(alive)] {
                onto.post([handle, weak] {
                    if (auto living = weak.lock(); living && *living) {
                        handle.resume();
                    }
                });
            },
            Qt::SingleShotConnection);
    }
    void await_resume() const {}
};

QByteArray verbOf(HttpMethod method)
{
    switch (method) {
    case HttpMethod::get:
        return "GET";
    case HttpMethod::post:
        return "POST";
    case HttpMethod::put:
        return "PUT";
    case HttpMethod::delete_:
        return "DELETE";
    }
    // Reached only by a value that matches no case above.
    return "GET";
}

Task<HttpResult> sendDirect(UiInstance& instance, std::string url, HttpMethod method, HttpHeaders headers,
                            std::optional<std::string> body)
{
    // Strict parsing of the encoded form rejects a malformed URL instead of repairing it, and
    // leaves escapes such as %2F in the path as the caller wrote them.
    const QUrl target = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!target.isValid()) {
        co_return exceptionOf("Invalid URL");
    }
    QNetworkRequest request(target);
    // A token never follows a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Stays false when the caller names no Accept-Encoding. Qt then negotiates and decodes by
    // itself, and the body must not be inflated a second time.
    bool encodingAsked = false;
    for (const auto& [name, value] : headers) {
        // Qt writes the body's length itself: the wire has exactly one.
        if (sameName(name, "Content-Length")) {
            continue;
        }
        encodingAsked = encodingAsked || sameName(name, "Accept-Encoding");
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    // The registered list replaces the default authorities for this request instead of adding to
    // them.
    if (auto trust = instance.registry().find<DirectRouteTrust>()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(trust->caCertificates);
        request.setSslConfiguration(tls);
    }

    // One client per request, gone with it.
    auto manager = std::make_unique<QNetworkAccessManager>();
    // This route is taken when the core reports no proxy, so Qt must not pick up one from the
    // application's settings either.
    manager->setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* reply = nullptr;
    // A get drops any body it was given. For the other methods an empty string is still a body and
    // is sent with length 0, while none sends no body. The custom request form is used because it
    // lets DELETE carry a body too.
    if (method == HttpMethod::get) {
        reply = manager->get(request);
    } else if (body) {
        reply = manager->sendCustomRequest(request, verbOf(method), QByteArray::fromStdString(*body));
    } else {
        reply = manager->sendCustomRequest(request, verbOf(method));
    }

    bool timedOut = false;
    bool tooLarge = false;
    QPointer<QNetworkReply> guarded(reply);
    // The limit is the whole request's: Qt's transfer timeout counts only silence.
    TimerHandle limit = instance.scheduler().singleShot(
        std::chrono::duration_cast<std::chrono::milliseconds>(kDirectRequestLimit).count(), [guarded, &timedOut] {
            // The reply may have finished while the resumption is still queued on the scheduler;
            // without this check a late timer would turn a complete answer into a timeout.
            if (guarded && !guarded->isFinished()) {
                timedOut = true;
                // Aborting makes the reply emit finished, which is what wakes the wait below.
                guarded->abort();
            }
        });
    // Total is -1 while the length is unknown, so the received count is checked as well. When the
    // server announces its length, an oversized answer is dropped at the first progress signal.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64 total) {
        if (received > qint64(kMaxResponseBytes) || total > qint64(kMaxResponseBytes)) {
            tooLarge = true;
            reply->abort();
        }
    });
    co_await ReplyFinished(instance.scheduler(), reply);
    // The timer's callback refers to timedOut in this frame, so it must not outlast the wait.
    limit.cancel();

    // Both flags come before the status: an aborted reply may already carry a 200 from its
    // headers, with just part of the body.
    if (timedOut) {
        co_return qel_common::make_error(qel_common::ErrorKind::TimedOut, kHttpTimedOut);
    }
    if (tooLarge) {
        co_return qel_common::make_error(qel_common::ErrorKind::InvalidData, kHttpResponseTooLarge);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer came, for example after a refused connection or a failed
    // TLS handshake. The reply's error is not consulted otherwise, which is why a 404 or 500
    // passes as an answer.
    if (!status.isValid()) {
        co_return qel_common::make_error(qel_common::ErrorKind::Other, reply->errorString().toStdString());
    }
    HttpResponse response;
    response.statusCode = status.toInt();
    const QVariant reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute);
    if (reason.isValid()) {
        response.reasonPhrase = reason.toString().toStdString();
    }
    std::string contentEncoding;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        // Names are stored in lower case, so lookups must use keys such as "content-type".
        response.headers[name.toLower().toStdString()] = value.toStdString();
        if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0) {
            contentEncoding = value.trimmed().toLower().toStdString();
        }
    }
    response.body = reply->readAll().toStdString();
    // Qt decodes only what it asked for itself; an encoding the caller asked for is ours.
    if (encodingAsked && (contentEncoding == "gzip" || contentEncoding == "deflate")) {
        auto plain = inflateBody(response.body, contentEncoding == "gzip");
        if (!plain) {
            co_return qel_common::make_error(qel_common::ErrorKind::InvalidData,
                                             "The HTTP response's " + contentEncoding + " body does not decode");
        }
        response.body = std::move(*plain);
    }
    co_return response;
}

Task<HttpResult> sendThroughTheCore(UiInstance& instance, std::string url, HttpMethod method, HttpHeaders headers,
                                    std::optional<std::string> body)
{
    // Without core functions the request fails here; it does not fall back to the direct route,
    // which would ignore the configured choice.
    bridge::TarnwickImpl* core = platformFFI(instance).core();
    if (!core) {
        log::warn(kLogTarget, "no core functions in this process: the request is not sent");
        co_return exceptionOf(helpers::kHttpRequestFailed);
    }
    auto answer =
        co_await awaitReply(instance.scheduler(), helpers::sendThroughCore(*core, std::move(url), method,
                                                                           std::move(headers), std::move(body)));
    if (!answer) {
        co_return exceptionOf(answer.error().message);
    }
    co_return std::move(answer).value();
}

} // namespace

Task<bool> HttpService::usesCoreRoute(UiInstance& instance)
{
    const std::string key = "enable-ui-http-on-core";
    auto option = callCore(instance, [&key](bridge::TarnwickImpl& core) { return core.mainGetLocalOption(key); });
    // An option that cannot be read counts as an empty one. When the option already selects the
    // core, the proxy is not asked about.
    if (helpers::option2bool(key, option ? option.value() : std::string())) {
        co_return true;
    }
    auto proxy = co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainGetProxyStatus(); });
    // A failed proxy query counts as no proxy and leads to the direct route.
    co_return proxy&& proxy.value();
}

Task<HttpResult> HttpService::sendRequest(UiInstance& instance, std::string url, HttpMethod method,
                                          std::optional<HttpHeaders> headers, std::optional<std::string> body)
{
    // Only a missing map gets the default; an empty map is still a map and adds no header.
    HttpHeaders sent = headers ? std::move(*headers) : HttpHeaders{{"Content-Type", "application/json"}};
    if (co_await usesCoreRoute(instance)) {
        co_return co_await sendThroughTheCore(instance, std::move(url), method, std::move(sent), std::move(body));
    }
    co_return co_await sendDirect(instance, std::move(url), method, std::move(sent), std::move(body));
}

namespace http {

// These wrappers are not coroutines themselves: they move their arguments into sendRequest's frame
// and return its task.
Task<HttpResult> get(UiInstance& instance, std::string url, std::optional<HttpHeaders> headers)
{
    return HttpService::sendRequest(instance, std::move(url), HttpMethod::get, std::move(headers));
}

Task<HttpResult> post(UiInstance& instance, std::string url, std::optional<HttpHeaders> headers,
                      std::optional<std::string> body)
{
    return HttpService::sendRequest(instance, std::move(url), HttpMethod::post, std::move(headers), std::move(body));
}

Task<HttpResult> put(UiInstance& instance, std::string url, HttpHeaders headers, std::string body)
{
    return HttpService::sendRequest(instance, std::move(url), HttpMethod::put, std::move(headers), std::move(body));
}

Task<HttpResult> delete_(UiInstance& instance, std::string url, std::optional<HttpHeaders> headers,
                         std::optional<std::string> body)
{
    return HttpService::sendRequest(instance, std::move(url), HttpMethod::delete_, std::move(headers), std::move(body));
}

} // namespace http

} // namespace ui
