/*
 * Runs HTTP requests on one background thread and lets callers poll for the outcome by URL. start
 * queues a Request and records an Entry for its URL; the thread's loop in run takes the queue
 * over, add sets up the transfer, the two callbacks fill the Request, and finish puts the final
 * JSON text into the Entry, where status picks it up. m_mutex guards the entries, the queue and
 * the generation counter, while m_running belongs to the thread alone.
 */
#include "http_engine.h"

#include "control.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace standin_core {

namespace http {

namespace {

// 64 × 1,048,576 = 67,108,864 bytes; a body of exactly that size still passes.
constexpr std::size_t kMaxBody = 64u << 20;
constexpr long kRequestLimitMs = 120'000;

struct Request
{
    std::string url;
    std::string method;
    std::optional<std::string> body;
    std::string headerJson;
    std::uint64_t generation = 0;
    // Filled on the engine's thread.
    std::string responseBody;
    nlohmann::ordered_json responseHeaders = nlohmann::ordered_json::object();
    curl_slist* headers = nullptr;
    bool tooLarge = false;
};

struct Entry
{
    std::uint64_t generation = 0;
    bool done = false;
    std::optional<std::string> final;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* request = static_cast<Request*>(user);
    const std::size_t n = size * count;
    // Returning fewer bytes than were offered makes curl abort the transfer. tooLarge is kept as
    // well, so finish drops the partial body.
    if (request->responseBody.size() + n > kMaxBody) {
        request->tooLarge = true;
        return 0;
    }
    request->responseBody.append(data, n);
    return n;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* request = static_cast<Request*>(user);
    const std::string line(data, size * count);
    // Each response begins with its own status line, an interim one included, so the headers
    // gathered so far are dropped and only those of the last response remain.
    if (line.starts_with("HTTP/")) {
        request->responseHeaders = nlohmann::ordered_json::object();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        // For a blank value find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // text is erased as wanted.
        value.erase(value.find_last_not_of("\r\n \t") + 1);
        // Names are in lower case by now, so a header sent twice, in whatever case, keeps its last
        // value.
        request->responseHeaders[name] = value;
    }
    return size * count;
}

class Engine
{
public:
    Engine()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        // Started last, as run uses m_multi from its first round.
        m_thread = std::thread([this] { run(); });
        m_thread.detach();
    }

    void start(std::unique_ptr<Request> request)
    {
        {
            std::lock_guard lock(m_mutex);
            // The generation tells two requests for one URL apart. If a second start replaces
            // entry 1 with entry 2, the first transfer still runs to its end, but finish sees 1
            // against 2 and leaves the new entry alone.
            request->generation = ++m_generation;
            m_entries[request->url] = Entry{request->generation, false, std::nullopt};
            m_incoming.push_back(std::move(request));
        }
        // Ends the thread's wait in curl_multi_poll; without it a new request could sit for up to
        // 100 ms.
        curl_multi_wakeup(m_multi);
    }

    std::optional<std::string> status(const std::string& url)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(url);
        if (it == m_entries.end()) {
            return std::nullopt;
        }
        if (!it->second.done) {
            return std::string(" ");
        }
        // A failed request is done with no final text, so it answers none just once and is
        // forgotten like a successful one.
        auto final = std::move(it->second.final);
        m_entries.erase(it);
        return final;
    }

    void forgetAll()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    void add(std::unique_ptr<Request> request)
    {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
        std::string verb = request->method;
        std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return std::toupper(c); });
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
        if (request->body) {
            // curl keeps this pointer and does not copy the bytes, so the Request must live until
            // finish; m_running holds it that long.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->body->data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request->body->size()));
        } else if (verb == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        }
        // Parsed without exceptions: text that is not a JSON object simply adds no headers.
        const auto headers = nlohmann::ordered_json::parse(request->headerJson, nullptr, false);
        // No "Expect: 100-continue" wait, and the length is curl's own.
        request->headers = curl_slist_append(request->headers, "Expect:");
        bool typed = false;
        if (headers.is_object()) {
            for (const auto& [name, value] : headers.items()) {
                if (!value.is_string()) {
                    continue;
                }
                std::string lower = name;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                if (lower == "content-length") {
                    continue;
                }
                typed = typed || lower == "content-type";
                if (lower == "accept-encoding") {
                    // Sent as given and undone here, as the core does.
                    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, value.get_ref<const std::string&>().c_str());
                    continue;
                }
                request->headers =
                    curl_slist_append(request->headers, (name + ": " + value.get<std::string>()).c_str());
            }
        }
        if (!typed) {
            // curl would add a form content type to a body; the caller's headers are all there is.
            request->headers = curl_slist_append(request->headers, "Content-Type:");
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, kRequestLimitMs);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
        curl_multi_add_handle(m_multi, easy);
        // Moving the unique_ptr leaves the Request where it is, so the raw pointers given to curl
        // above stay valid.
        m_running.push_back(std::move(request));
    }

    void finish(CURL* easy, CURLcode code)
    {
        Request* raw = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        std::optional<std::string> final;
        // An HTTP error such as 404 is a complete answer and is reported with its status. Only a
        // transport failure, a missing status or an oversized body leaves final empty.
        if (code == CURLE_OK && status > 0 && !raw->tooLarge) {
            // The replace handler swaps invalid UTF-8 in a body for a substitute character; the
            // default handler would throw on the engine's thread.
            final = nlohmann::ordered_json{{"status_code", status},
                                           {"headers", raw->responseHeaders},
                                           {"body", raw->responseBody}}
                        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        }
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find(raw->url);
            if (it != m_entries.end() && it->second.generation == raw->generation) {
                it->second.done = true;
                it->second.final = std::move(final);
            }
        }
        // The order matters: the handle leaves the multi before it is cleaned up, the header list
        // is freed once curl no longer uses it, and the Request goes last because raw is read
        // until then.
        curl_multi_remove_handle(m_multi, easy);
        curl_easy_cleanup(easy);
        curl_slist_free_all(raw->headers);
        std::erase_if(m_running, [raw](const auto& r) { return r.get() == raw; });
    }

    void run()
    {
        for (;;) {
            std::vector<std::unique_ptr<Request>> incoming;
            {
                // Held only for the swap, so callers of start and status do not wait for network
                // work.
                std::lock_guard lock(m_mutex);
                incoming.swap(m_incoming);
            }
            for (auto& request : incoming) {
                add(std::move(request));
            }
            int active = 0;
            curl_multi_perform(m_multi, &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg == CURLMSG_DONE) {
                    finish(message->easy_handle, message->data.result);
                }
            }
            // Wakes for socket activity, for a wakeup from start, or after 100 ms at the latest.
            curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
        }
    }

    std::mutex m_mutex;
    CURLM* m_multi = nullptr;
    std::thread m_thread;
    std::uint64_t m_generation = 0;
    std::map<std::string, Entry> m_entries;
    std::vector<std::unique_ptr<Request>> m_incoming;
    std::vector<std::unique_ptr<Request>> m_running;
};

std::atomic<bool>& switchedOn()
{
    static std::atomic<bool> on{false};
    return on;
}

// Never destroyed: its thread runs until the process ends.
Engine& engine()
{
    static Engine* instance = new Engine();
    return *instance;
}

} // namespace

bool enabled()
{
    return switchedOn().load();
}

void start(const std::string& url, const std::string& method, const std::optional<std::string>& body,
           const std::string& headerJson)
{
    auto request = std::make_unique<Request>();
    request->url = url;
    request->method = method;
    request->body = body;
    request->headerJson = headerJson;
    engine().start(std::move(request));
}

std::optional<std::string> status(const std::string& url)
{
    return engine().status(url);
}

void forgetAll()
{
    if (switchedOn().load()) {
        engine().forgetAll();
    }
}

} // namespace http

void setHttpEngine(bool on)
{
    http::switchedOn().store(on);
    if (!on) {
        http::forgetAll();
    }
}

} // namespace standin_core
