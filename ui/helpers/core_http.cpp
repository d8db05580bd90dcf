/*
 * Sends HTTP requests through the core and turns its polled text answer into an HttpResponse.
 * Requests for the same URL text run one at a time across the process, since the core's status is
 * asked for by URL alone. A request takes its URL's turn, is handed to the core, polls until
 * something other than a single space comes, and settles its result once. Settling passes the turn
 * to the next in line, and a time limit settles a request whose reply does not come.
 */
#include "core_http.h"

#include "ui_log.h"

#include <redact.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace helpers {

namespace {

using bridge::BridgeError;
using bridge::Pending;

constexpr const char* kLogTarget = "http_service";

BridgeError httpFailure(std::string message)
{
    return BridgeError{"HTTP", std::move(message), bridge::Value::null()};
}

// Process-wide turns per URL text: the first request runs, the others wait in arrival order.
class UrlTurns
{
public:
    void take(const std::string& url, std::function<void()> start, std::function<void()> enqueue)
    {
        std::unique_lock lock(m_mutex);
        // A key in the map means that the turn is taken, even while its queue is empty, so one
        // try_emplace both tests for the turn and claims it.
        auto [it, free] = m_waiting.try_emplace(url);
        if (free) {
            // Unlocked first, as a request that ends inside start() calls release(), which takes
            // the same mutex.
            lock.unlock();
            start();
            return;
        }
        it->second.push_back(std::move(enqueue));
    }

    void release(const std::string& url)
    {
        std::function<void()> next;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_waiting.find(url);
            if (it == m_waiting.end()) {
                return;
            }
            // With no one waiting the key goes, which is what makes the turn free again; otherwise
            // it stays and the turn passes straight to the next.
            if (it->second.empty()) {
                m_waiting.erase(it);
                return;
            }
            next = std::move(it->second.front());
            it->second.pop_front();
        }
        // Called outside the lock: a waiting request whose instance is gone calls release() again
        // from here.
        next();
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::deque<std::function<void()>>> m_waiting;
};

UrlTurns& turns()
{
    static UrlTurns instance;
    return instance;
}

// One request's turn. It is given back once, at the final answer or when it runs out, or when
// the request is dropped with its UI instance.
struct Attempt
{
    Attempt(std::string requestUrl, bridge::Resolver<HttpResponse> settle)
        : url(std::move(requestUrl))
        , resolver(std::move(settle))
    {}
    // Two copies would each give the same turn back.
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    ~Attempt()
    {
        if (turnHeld) {
            turns().release(url);
        }
    }

    void finish(const Result<HttpResponse, BridgeError>& outcome)
    {
        if (finished) {
            return;
        }
        // Set before settling, so a late answer or the time limit finds the flag and does nothing.
        finished = true;
        resolver.settle(outcome);
        if (turnHeld) {
            // Cleared so that the destructor does not release a turn that may by then belong to
            // another request.
            turnHeld = false;
            turns().release(url);
        }
    }

    std::string url;
    bridge::Resolver<HttpResponse> resolver;
    bool turnHeld = false;
    bool finished = false;
};

Pending<HttpResponse> runRequest(bridge::TarnwickImpl& api, std::shared_ptr<Attempt> attempt, HttpMethod method,
                                 std::optional<std::string> body, std::string headerJson)
{
    auto sent = api.mainHttpRequest(attempt->url, std::string(methodName(method)), body, headerJson);
    if (!sent) {
        co_return sent.error();
    }
    if (auto handedOver = co_await *sent; !handedOver) {
        co_return handedOver.error();
    }
    bridge::Executor& executor = api.platform().instance().executor();
    for (;;) {
        // The time limit may have settled the attempt during the delay. Leaving here stops the
        // polling; the value returned reaches a finish() that ignores it.
        if (attempt->finished) {
            co_return httpFailure(kHttpRequestFailed);
        }
        auto asked = api.mainGetHttpStatus(attempt->url);
        if (!asked) {
            co_return asked.error();
        }
        auto status = co_await *asked;
        if (!status) {
            co_return status.error();
        }
        // No value at all means a failed request, unlike the single space, which means the answer
        // is still to come.
        if (!*status) {
            co_return httpFailure(kHttpRequestFailed);
        }
        if (**status != " ") {
            auto response = parseHttpResponse(**status);
            if (!response) {
                co_return httpFailure(response.error());
            }
            co_return *response;
        }
        (void)co_await bridge::delay(executor, kHttpPollInterval);
    }
}

void startRequest(bridge::TarnwickImpl& api, const std::shared_ptr<Attempt>& attempt, HttpMethod method,
                  std::optional<std::string> body, std::string headerJson)
{
    // Set only when the request starts, so one dropped while waiting gives back no turn it did not
    // have. The limit below also counts from here, not from when the request was queued.
    attempt->turnHeld = true;
    // The bound covers replies that never come; a weak hold lets a dropped request go.
    api.platform().instance().executor().postAfter(
        std::chrono::duration_cast<std::chrono::milliseconds>(kHttpTurnLimit),
        [weak = std::weak_ptr<Attempt>(attempt)] {
            if (auto a = weak.lock()) {
                a->finish(httpFailure(kHttpRequestFailed));
            }
        });
    runRequest(api, attempt, method, std::move(body), std::move(headerJson)).then([attempt](const auto& outcome) {
        attempt->finish(outcome);
    });
}

std::string headerText(const std::optional<std::map<std::string, std::string>>& headers)
{
    // Without headers the text is {"Content-Type":"application/json"}; an empty map gives {} and
    // no default.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (!headers) {
        object["Content-Type"] = "application/json";
    } else {
        for (const auto& [name, value] : *headers) {
            object[name] = value;
        }
    }
    // Bytes that are not valid UTF-8 become the replacement character, where dump() would
    // otherwise throw.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

std::string_view methodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::get:
        return "get";
    case HttpMethod::post:
        return "post";
    case HttpMethod::put:
        return "put";
    case HttpMethod::delete_:
        return "delete";
    }
    return "get";
}

Pending<HttpResponse> sendThroughCore(bridge::TarnwickImpl& api, std::string url, HttpMethod method,
                                      std::optional<std::map<std::string, std::string>> headers,
                                      std::optional<std::string> body)
{
    auto [pending, resolver] = bridge::makePending<HttpResponse>();
    // Shared by the start closure, the polling coroutine and its callback, so the attempt lives
    // until the last of them is gone.
    auto attempt = std::make_shared<Attempt>(url, resolver);
    auto start = [&api, attempt, method, body, headerJson = headerText(headers)] {
        startRequest(api, attempt, method, body, headerJson);
    };
    // A waiting request starts on its own instance's executor; one whose instance is gone passes
    // its turn on at once.
    auto enqueue = [mailbox = std::weak_ptr<bridge::InstanceMailbox>(api.platform().instance().mailbox()), start, url] {
        // Posted, not called, because release() may run on behalf of a request from another
        // instance.
        if (auto owner = mailbox.lock()) {
            owner->executor().post(start);
        } else {
            turns().release(url);
        }
    };
    turns().take(url, start, enqueue);
    return pending;
}

Result<HttpResponse, std::string> parseHttpResponse(std::string_view text)
{
    // The text is shown as it came, but for its secrets: an answer that did not parse may still
    // carry a token or a password.
    auto fail = [&](const std::string& error) -> Result<HttpResponse, std::string> {
        const std::string shown = ui::redactText(text);
        ui::log::info(kLogTarget, "Failed to parse response\n" + shown + "\nError:\n" + error);
        return "Failed to parse response.\n" + shown;
    };
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return fail("the answer is not JSON");
    }
    if (!json.is_object()) {
        return fail("the answer is not an object");
    }
    const auto status = json.find("status_code");
    // Integers above 9223372036854775807 are refused because they do not fit the int64 read below;
    // 200.0 is a float and is refused too.
    if (status == json.end() || !status->is_number_integer() ||
        (status->is_number_unsigned() && status->get<std::uint64_t>() > std::uint64_t{INT64_MAX})) {
        return fail("status_code is missing or not an integer");
    }
    const auto headers = json.find("headers");
    if (headers == json.end() || !headers->is_object()) {
        return fail("headers is missing or not an object");
    }
    const auto body = json.find("body");
    if (body == json.end() || !body->is_string()) {
        return fail("body is missing or not a text");
    }
    HttpResponse response;
    response.statusCode = status->get<std::int64_t>();
    for (const auto& [name, value] : headers->items()) {
        // A single header that is not a text fails the whole response, not just that entry.
        if (!value.is_string()) {
            return fail("the header " + name + " is not a text");
        }
        response.headers[name] = value.get<std::string>();
    }
    response.body = body->get<std::string>();
    return response;
}

} // namespace helpers
