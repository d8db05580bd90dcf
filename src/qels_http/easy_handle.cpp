/*
 * Builds a configured libcurl easy handle from client settings and a request, collects the
 * response through callbacks, and turns the final code into a response or a failure. make sets the
 * options, on_header and on_body run while the transfer is driven elsewhere, and finish is called
 * once after it ended. The transfer object owns what libcurl only points to: the request body, the
 * header lists, the certificate data and the error buffer. It must therefore outlive the handle's
 * work and stay at one address.
 */
#include "easy_handle.h"

#include "log.h"
#include "process_state.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace libtarnwick::qels_http {
namespace {

constexpr std::string_view kTarget = "libtarnwick::qels_http::http_client";

HttpFailure setup_failure(CURLcode code)
{
    return HttpFailure{std::string("Failed to set up the request: ") + curl_easy_strerror(code), false, false};
}

bool has_line_break_or_nul(std::string_view text)
{
    // The length is given because the set contains a NUL, at which a plain literal would end.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Errors after the final head (body, decoding, our own abort) and refusals of the request itself
// (bad URL, refused redirect) are not request errors.
bool after_head_or_refused(CURLcode code)
{
    switch (code) {
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_OUT_OF_MEMORY:
        return true;
    default:
        return false;
    }
}

// Connect overrides for the whole process. make reads them once per transfer, so a change affects
// only transfers made later.
std::mutex g_connect_to_mutex;
std::vector<std::string> g_connect_to;

const bool g_connect_to_reset = qel_common::process_state::register_reset([] {
    std::lock_guard lock(g_connect_to_mutex);
    g_connect_to.clear();
});

// Returns a copy, so the lock is not held while the list is built.
std::vector<std::string> connect_to_entries()
{
    std::lock_guard lock(g_connect_to_mutex);
    return g_connect_to;
}

} // namespace

void set_connect_to_override(std::vector<std::string> entries)
{
    std::lock_guard lock(g_connect_to_mutex);
    g_connect_to = std::move(entries);
}

void ensure_curl_initialised()
{
    static std::once_flag once;
    // Transfers can be made on several threads, and the global set-up must run once, before the
    // first handle.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

qel_common::Result<std::unique_ptr<EasyTransfer>, HttpFailure> EasyTransfer::make(const ClientSettings& settings,
                                                                                  HttpRequest request)
{
    ensure_curl_initialised();
    std::unique_ptr<EasyTransfer> transfer(new EasyTransfer());
    transfer->easy_.reset(curl_easy_init());
    if (!transfer->easy_) {
        return HttpFailure{"Failed to set up the request: out of memory", false, false};
    }
    // Moved in before options are set, because libcurl does not copy the POST body and reads it
    // from this member during the transfer.
    transfer->request_ = std::move(request);
    const auto& req = transfer->request_;
    CURL* easy = transfer->easy_.get();
    CURLcode code = CURLE_OK;
    // Keeps the first error and skips the options after it, so one check at the end covers them
    // all.
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) {
            code = curl_easy_setopt(easy, option, value);
        }
    };
    set(CURLOPT_ERRORBUFFER, transfer->error_buffer_);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_URL, req.url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects: at most 10, and never from https down to clear text.
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, 10L);
    set(CURLOPT_REDIR_PROTOCOLS_STR, req.url.starts_with("https:") ? "https" : "http,https");
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeouts.connect_ms));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeouts.total_ms));
    // The environment's proxies never apply: "" switches off http_proxy, ALL_PROXY and the rest,
    // and an empty no-proxy list keeps NO_PROXY from routing around a configured proxy.
    set(CURLOPT_PROXY, settings.proxy_url ? settings.proxy_url->c_str() : "");
    set(CURLOPT_NOPROXY, "");
    // A proxy's answer to CONNECT is no head of the response.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Credentials are set only as a pair; if either is empty, the proxy is used without them.
    if (settings.proxy_url && !settings.proxy_username.empty() && !settings.proxy_password.empty()) {
        set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
        set(CURLOPT_PROXYUSERNAME, settings.proxy_username.c_str());
        set(CURLOPT_PROXYPASSWORD, settings.proxy_password.c_str());
    }
    // With library_defaults set, the interface and the certificate options stay as libcurl has
    // them.
    if (!settings.library_defaults) {
        // The "if!" prefix makes libcurl take the text as an interface name only, not as a host
        // name or address.
        if (settings.interface) {
            const auto bound = "if!" + *settings.interface;
            set(CURLOPT_INTERFACE, bound.c_str());
        }
        if (settings.tls != TlsType::Plain) {
            // Only the choice's store: the library's default file and folder add nothing.
            set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
            set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
            if (settings.tls == TlsType::SystemTls) {
                set(CURLOPT_CAINFO, settings.system_ca_file.c_str());
                set(CURLOPT_PROXY_CAINFO, settings.system_ca_file.c_str());
            } else {
                // The blob is passed without a copy, so the bytes must stay in this member for as
                // long as the handle is used. The CA file options are cleared so that the blob is
                // the only source.
                transfer->portable_pem_ = settings.portable_pem;
                curl_blob blob{transfer->portable_pem_.data(), transfer->portable_pem_.size(), CURL_BLOB_NOCOPY};
                set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
                set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
                set(CURLOPT_CAINFO_BLOB, &blob);
                set(CURLOPT_PROXY_CAINFO_BLOB, &blob);
            }
            if (settings.accept_invalid) {
                set(CURLOPT_SSL_VERIFYPEER, 0L);
                set(CURLOPT_SSL_VERIFYHOST, 0L);
                set(CURLOPT_PROXY_SSL_VERIFYPEER, 0L);
                set(CURLOPT_PROXY_SSL_VERIFYHOST, 0L);
            }
        }
    }
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : req.headers) {
        // A line break would end the header early and start another one. Only that header is
        // dropped; the request still goes out.
        if (has_line_break_or_nul(name) || has_line_break_or_nul(value)) {
            // The name is cut at the first such character, so "X-A\r\nB" is logged as "X-A". The
            // value is left out of the log.
            const auto shown = name.substr(0, name.find_first_of(std::string_view("\r\n\0", 3)));
            qel_common::log::warn(kTarget, "Header not added, it holds a line break or NUL: " + shown);
            continue;
        }
        auto* appended = curl_slist_append(headers, (name + ": " + value).c_str());
        // A failed append leaves the old list as it was, and nothing owns that list yet, so it has
        // to be freed here.
        if (appended == nullptr) {
            curl_slist_free_all(headers);
            return HttpFailure{"Failed to set up the request: out of memory", false, false};
        }
        headers = appended;
    }
    // libcurl keeps only the pointer to the list, so the transfer owns it from here on.
    transfer->headers_.reset(headers);
    set(CURLOPT_HTTPHEADER, headers);
    if (const auto entries = connect_to_entries(); !entries.empty()) {
        curl_slist* connect_to = nullptr;
        for (const auto& entry : entries) {
            auto* appended = curl_slist_append(connect_to, entry.c_str());
            if (appended == nullptr) {
                curl_slist_free_all(connect_to);
                return HttpFailure{"Failed to set up the request: out of memory", false, false};
            }
            connect_to = appended;
        }
        transfer->connect_to_.reset(connect_to);
        set(CURLOPT_CONNECT_TO, connect_to);
    }
    if (req.buffer_bytes) {
        set(CURLOPT_BUFFERSIZE, *req.buffer_bytes);
    }
    if (req.low_speed) {
        set(CURLOPT_LOW_SPEED_LIMIT, req.low_speed->bytes_per_second);
        set(CURLOPT_LOW_SPEED_TIME, req.low_speed->seconds);
    }
    // HEAD needs the no-body option, because changing only the method word would leave libcurl
    // waiting for a body. For POST the size is set explicitly, so the body may contain NUL bytes.
    // GET is libcurl's default and needs nothing.
    if (req.method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (req.method == "POST") {
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
        set(CURLOPT_POSTFIELDS, req.body.data());
    } else if (req.method != "GET") {
        set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
    set(CURLOPT_WRITEFUNCTION, &EasyTransfer::on_body);
    set(CURLOPT_WRITEDATA, transfer.get());
    set(CURLOPT_HEADERFUNCTION, &EasyTransfer::on_header);
    set(CURLOPT_HEADERDATA, transfer.get());
    if (code != CURLE_OK) {
        return setup_failure(code);
    }
    return transfer;
}

// Hands each piece to the sink if there is one, otherwise gathers it in the response. Both
// refusals end the transfer with CURLE_WRITE_ERROR, so sink_error_ or body_cut must be set first
// for finish to tell them apart.
std::size_t EasyTransfer::on_body(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<EasyTransfer*>(self);
    const std::size_t bytes = size * count;
    if (transfer.request_.sink) {
        if (auto taken = transfer.request_.sink->on_piece(std::string_view(data, bytes)); !taken) {
            transfer.sink_error_ = taken.error();
            return CURL_WRITEFUNC_ERROR;
        }
        return bytes;
    }
    auto& body = transfer.response_.body;
    // With a limit of 1000 and 900 bytes held, a piece of 300 adds 100 and stops the transfer,
    // while a piece of 100 fits exactly and is not cut. The body never exceeds the limit, so the
    // subtraction cannot wrap.
    if (const auto limit = transfer.request_.max_body_bytes; limit && body.size() + bytes > *limit) {
        body.append(data, *limit - body.size());
        transfer.response_.body_cut = true;
        return CURL_WRITEFUNC_ERROR;
    }
    body.append(data, bytes);
    return bytes;
}

// Gets one header line per call, for each response in a chain of redirects. A status line starts a
// new head and a blank line ends it, which is when the head is judged.
std::size_t EasyTransfer::on_header(char* data, std::size_t size, std::size_t count, void* self)
{
    auto& transfer = *static_cast<EasyTransfer*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        const auto space = line.find(' ');
        // The number after the first space: "HTTP/1.1 302 Found" gives 302, and a line without a
        // space gives 0.
        transfer.head_status_ = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
        transfer.head_has_location_ = false;
    } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
        // Compared without regard to case, since HTTP/2 sends header names in lower case.
        transfer.head_has_location_ = true;
    } else if (line == "\r\n" || line == "\n") {
        const long status = transfer.head_status_;
        const bool interim = status >= 100 && status < 200;
        // A 302 with a location is only a step on the way, but a 302 without one is final, as is a
        // 304. Interim answers such as 100 are passed over too.
        const bool followed = transfer.head_has_location_ &&
                              (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
        if (!interim && !followed) {
            transfer.final_head_seen_ = true;
            if (transfer.request_.sink) {
                if (auto taken = transfer.request_.sink->on_final_head(status); !taken) {
                    transfer.sink_error_ = taken.error();
                    // Returning fewer bytes than were given makes libcurl stop the transfer; the
                    // reason is kept in sink_error_.
                    return 0;
                }
            }
        }
    }
    return size * count;
}

HttpResult EasyTransfer::finish(CURLcode code)
{
    // Tested first, because a sink's refusal would otherwise appear as a plain write error without
    // its own text.
    if (sink_error_) {
        return HttpFailure{sink_error_->text, false, false};
    }
    // A body cut at its limit ended in a write error of our own making, so it counts as a
    // response, marked by body_cut.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && response_.body_cut)) {
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &response_.status);
        const char* effective = nullptr;
        if (curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
            response_.effective_url = effective;
        }
        // Moves the response out, so a second call would not find it again.
        return std::move(response_);
    }
    HttpFailure failure;
    // The buffer holds the more detailed text when libcurl wrote one; otherwise the general text
    // for the code is used.
    failure.text = error_buffer_[0] != '\0' ? std::string(error_buffer_) : std::string(curl_easy_strerror(code));
    failure.certificate_error = code == CURLE_PEER_FAILED_VERIFICATION;
    // A timeout while connecting is a request error, but the same code after the final head is
    // not. http_connect_trial relies on this flag to decide whether another TLS choice is worth
    // trying.
    failure.request_error = !after_head_or_refused(code) && !final_head_seen_;
    return failure;
}

} // namespace libtarnwick::qels_http
