/*
 * Asks the release server for the latest version and keeps the URL of a newer release for the rest
 * of the process. The blocking and the plain entry point both end in check_software_version_at,
 * which sends the request, compares versions and updates the stored URL. That URL is shared state
 * behind a mutex, and empty text means that no update is known. A check that fails leaves the
 * earlier URL as it was; only a parsed answer changes it.
 */
#include "version_check.h"

#include "bypass_interface.h"
#include "config/option_scopes.h"
#include "fingerprint/fingerprint.h"
#include "global_events.h"
#include "http_client.h"
#include "json_output.h"
#include "process_state.h"
#include "release_host.h"
#include "runtime/block_on.h"
#include "system_info.h"
#include "version_number.h"
#include "version_response.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace libtarnwick::common {
namespace {

namespace asio = boost::asio;
using qel_common::tls::TlsType;

std::mutex g_url_mutex;
std::string g_software_update_url;

// Registered during static initialization, so a process state reset also forgets the URL. The
// initializer runs for its side effect.
const bool g_reset_registered = qel_common::process_state::register_reset([] { set_software_update_url({}); });

const std::vector<std::string> kFingerprintFacts = {
    "eol", "endianness", "brand", "speed_max", "cores", "physical_cores", "mem_total", "platform", "arch", "id", "addr",
};

} // namespace

std::string release_endpoint()
{
    return "https://" + std::string(kReleaseApiHost) + "/version/latest";
}

std::string software_update_url()
{
    // The copy is made while the lock is held, so the caller's string is independent of later
    // updates.
    std::lock_guard lock(g_url_mutex);
    return g_software_update_url;
}

void set_software_update_url(std::string url)
{
    std::lock_guard lock(g_url_mutex);
    g_software_update_url = std::move(url);
}

std::string_view last_url_segment(std::string_view url)
{
    const auto slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

std::string version_check_request_body()
{
    const auto fingerprint = qel_common::fingerprint::cached_device_fingerprint(kFingerprintFacts);
    // The JSON is put together by hand in a fixed field order. The OS version goes through
    // write_json_string, which supplies the quotes, so the literal before it ends at the colon.
    std::string out = R"({"os":"macos","os_version":)";
    ipc::write_json_string(out, platform::darwin::system_info().os_product_version());
    out += R"(,"arch":"x86_64","device_id":)";
    ipc::write_json_integer(fingerprint, out);
    out += R"(,"typ":"tarnwick-client"})";
    return out;
}

asio::awaitable<qel_common::Result<void>> check_software_version()
{
    co_return co_await check_software_version_at(release_endpoint());
}

qel_common::Result<void> check_software_version_blocking()
{
    // Failed checks come back as results; the catch is for exceptions, which are turned into an
    // error of the same type so that callers have one way to handle both.
    try {
        return qel_common::runtime::block_on(check_software_version());
    } catch (const std::exception& e) {
        return qel_common::make_error(qel_common::ErrorKind::Other,
                                      std::string("Failed to build the runtime of the version check: ") + e.what());
    }
}

asio::awaitable<qel_common::Result<void>> check_software_version_at(std::string endpoint)
{
    qels_http::HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = version_check_request_body();
    request.max_body_bytes = kMaxVersionResponseBytes;

    const auto tls_key = qels_http::url_for_tls(endpoint, qel_common::config::socks_settings());
    const auto cached = qel_common::tls::tls_type_for_url(tls_key);
    // A TLS type already recorded for this address is used as it is; without one, PortableTls is
    // tried first.
    TlsType tls = cached.value_or(TlsType::PortableTls);
    const auto interface = co_await qels_http::resolve_http_host(endpoint);

    auto client = co_await qels_http::build_http_client(tls, false, interface);
    auto result = co_await client.send(request);
    // The second attempt with SystemTls happens only for a request error and only when no type was
    // recorded. A recorded type that fails is not replaced here.
    if (!result && result.error().request_error && !cached) {
        tls = TlsType::SystemTls;
        client = co_await qels_http::build_http_client(tls, false, interface);
        result = co_await client.send(request);
    }
    if (!result) {
        co_return qel_common::make_error(qel_common::ErrorKind::Other, result.error().text);
    }
    // Recorded as soon as a request got through, before the body is judged, because a bad body
    // says nothing against the TLS type. If the second attempt won, tls is SystemTls here, and the
    // next check starts with it.
    qel_common::tls::record_tls_choice(tls_key, tls, false);
    // A cut body is rejected before parsing, since it holds only part of the answer.
    if (result->body_cut) {
        co_return qel_common::make_error(qel_common::ErrorKind::InvalidData,
                                         "Failed to decode version response: more than 1 MiB");
    }
    auto url = parse_version_response(result->body);
    if (!url) {
        co_return url.error();
    }
    // The version is read from the last part of the release URL. It must be strictly greater: an
    // equal or older release takes the other branch.
    if (version_to_number(last_url_segment(*url)) > version_to_number(kBuiltInVersion)) {
        const nlohmann::json event = {{"name", "check_software_update_finish"}, {"url", *url}};
        push_global_event("main", event.dump());
        // Moved only now because the event above needed its own copy of the URL.
        set_software_update_url(std::move(*url));
    } else {
        // Clears a URL that an earlier check may have stored.
        set_software_update_url({});
    }
    co_return qel_common::Result<void>{};
}

} // namespace libtarnwick::common
