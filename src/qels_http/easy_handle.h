#pragma once

// One libcurl easy handle set up from a client's settings and a request, with the state its
// callbacks fill, and the classification of its outcome.

#include "http_client.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace libtarnwick::qels_http {

struct CurlEasyFree
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlSlistFree
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class EasyTransfer
{
public:
    // Every option set; a failure to set one is a failure of the request.
    static qel_common::Result<std::unique_ptr<EasyTransfer>, HttpFailure> make(const ClientSettings& settings,
                                                                               HttpRequest request);

    CURL* handle() const { return easy_.get(); }
    // The outcome once the library reports `code` for the transfer.
    HttpResult finish(CURLcode code);

private:
    EasyTransfer() = default;
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);

    std::unique_ptr<CURL, CurlEasyFree> easy_;
    std::unique_ptr<curl_slist, CurlSlistFree> headers_;
    std::unique_ptr<curl_slist, CurlSlistFree> connect_to_;
    // The sink's failure, which ended the transfer.
    std::optional<qel_common::Error> sink_error_;
    HttpRequest request_;
    std::string portable_pem_;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    HttpResponse response_;
    // The status of the head being read, and whether a final head (no redirect followed) ended.
    long head_status_ = 0;
    bool head_has_location_ = false;
    bool final_head_seen_ = false;
};

// Tests only: CURLOPT_CONNECT_TO entries ("host:443:127.0.0.1:PORT") for every handle, so a
// URL without a port reaches a loopback peer; empty (the default) sets none. Reset with the
// process state.
void set_connect_to_override(std::vector<std::string> entries);

// Once per process, before any handle (curl_global_init is not thread-safe).
void ensure_curl_initialised();

} // namespace libtarnwick::qels_http
