/*
 * Signs a switch grant with the device key and posts it to the API server, at most twice.
 * register_switch_grant hands the answer body to read_switch_grant_answer, and the variant it
 * returns decides whether the task ends quietly, logs a failure or goes round again with the
 * server's time. The id and verifier stay the same between rounds, while the timestamp and the
 * signature over it change. The key copy lives in the coroutine frame across the request, and a
 * process-wide watcher behind a mutex is told when it is made and wiped.
 */
#include "switch_grant.h"

#include "api_request.h"
#include "clock.h"
#include "config/config.h"
#include "config/option_scopes.h"
#include "config/ui_options_cache.h"
#include "constants.h"
#include "log.h"
#include "process_state.h"
#include "public_service.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <array>
#include <limits>
#include <mutex>
#include <string_view>

namespace libtarnwick::common {
namespace {

constexpr std::string_view kTarget = "libtarnwick::qels_http::sync";
constexpr int kAttempts = 2;

std::mutex watcher_mutex;
std::function<void(bool)> key_copy_watcher;

// Initialized for its side effect: the process-state reset then drops a watcher that a test left
// behind.
const bool kResetRegistered = qel_common::process_state::register_reset([] { set_key_copy_watcher(nullptr); });

void tell_watcher(bool wiped)
{
    // Called on a copy after the lock is released, so a watcher may itself call
    // set_key_copy_watcher without deadlocking on the mutex.
    std::function<void(bool)> watcher;
    {
        std::lock_guard lock(watcher_mutex);
        watcher = key_copy_watcher;
    }
    if (watcher) {
        watcher(wiped);
    }
}

// The task's copy of the 64-byte secret key, zeroed however the task ends (a destroyed
// coroutine frame included).
struct KeyBuffer
{
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> bytes{};
    KeyBuffer() { tell_watcher(false); }
    // Copying is deleted because a second buffer would be another copy of the key in memory.
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;
    ~KeyBuffer()
    {
        // sodium_memzero is not optimized away, as a plain memset on a dying object may be.
        sodium_memzero(bytes.data(), bytes.size());
        tell_watcher(sodium_is_zero(bytes.data(), bytes.size()) == 1);
    }
};

std::string base64(std::span<const std::uint8_t> bytes)
{
    // The macro's length counts the terminating zero: 64 signature bytes need 89, and 88
    // characters remain.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back(); // the terminating zero
    return out;
}

std::string sha256_base64(std::string_view text)
{
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return base64(digest);
}

std::string unix_seconds_text()
{
    const auto millis = qel_common::system_now_millis();
    return millis < 0 ? "0" : std::to_string(millis / 1000);
}

// The text is appended as it is, so the caller supplies the separator, as in ": no device key".
void fail(const std::string& what)
{
    qel_common::log::error(kTarget, "Failed to register switch grant" + what);
}

} // namespace

SwitchGrantAnswer read_switch_grant_answer(std::string_view text)
{
    nlohmann::json answer;
    try {
        answer = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        // A syntax error, or a number too large for any type (out_of_range), both from the server.
        return SwitchGrantRefused{": invalid response: " + std::string(error.what())};
    }
    // For anything but an object this is end(), and the test below checks is_object() first, so it
    // is not dereferenced then.
    const auto accepted = answer.is_object() ? answer.find("accepted") : answer.end();
    if (!answer.is_object() || accepted == answer.end() || !accepted->is_boolean()) {
        return SwitchGrantRefused{": missing accepted response"};
    }
    if (accepted->get<bool>()) {
        return SwitchGrantAccepted{};
    }
    // Only a whole number that fits a signed 64-bit value is a time to retry with.
    const auto server_time = answer.find("server_time");
    // The parser keeps non-negative integers as unsigned, so 9223372036854775808 counts as an
    // integer and would wrap in the signed read below. A negative time such as -5 passes, while
    // 1.5 is refused.
    if (server_time == answer.end() || !server_time->is_number_integer() ||
        (server_time->is_number_unsigned() &&
         server_time->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        return SwitchGrantRefused{": rejected by server"};
    }
    return SwitchGrantRetryAt{server_time->get<std::int64_t>()};
}

boost::asio::awaitable<void> register_switch_grant(std::string switch_code)
{
    const auto base = api_server_url(qel_common::config::ui_cached_option("api-server"),
                                     qel_common::config::ui_cached_option("custom-rendezvous-server"));
    if (base.empty() || is_public_service_host(base)) {
        co_return;
    }
    // Two hashes: the code's digest as base64 text goes behind the label, and that string is
    // hashed again.
    const auto verifier = sha256_base64(std::string(qel_common::SWITCH_VERIFIER_LABEL) + sha256_base64(switch_code));
    auto timestamp = unix_seconds_text();
    const auto id = qel_common::config::get_id();
    auto pair = qel_common::config::get_key_pair();
    // crypto_sign_detached takes no key length and reads 64 bytes, so a shorter key must stop
    // here.
    if (pair.secret_key.size() != crypto_sign_SECRETKEYBYTES) {
        sodium_memzero(pair.secret_key.data(), pair.secret_key.size());
        fail(": no device key");
        co_return;
    }
    // Being a local of the coroutine, it is wiped at each co_return below and also when the frame
    // is destroyed during the request.
    KeyBuffer key;
    std::copy(pair.secret_key.begin(), pair.secret_key.end(), key.bytes.begin());
    sodium_memzero(pair.secret_key.data(), pair.secret_key.size());
    const auto url = base + "/api/switch-grant";

    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Rebuilt in each round because the timestamp is signed. The zero bytes mark where the id
        // and the verifier end, so characters cannot move from one field to the next under the
        // same signature.
        std::string message(qel_common::SWITCH_GRANT_SIGNATURE_LABEL);
        message += id;
        message += '\0';
        message += verifier;
        message += '\0';
        message += timestamp;
        std::array<std::uint8_t, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), key.bytes.data());
        // nlohmann::ordered_json keeps the members in the order the server reads them.
        nlohmann::ordered_json body;
        body["id"] = id;
        body["signature"] = base64(signature);
        body["switch_code_verifier"] = verifier;
        body["timestamp"] = timestamp;

        auto text = co_await post_api_request(url, body.dump(), "");
        // A failed request is not repeated; the second round is kept for an answer with a server
        // time.
        if (!text) {
            fail(": " + text.error().text);
            co_return;
        }
        const auto answer = read_switch_grant_answer(*text);
        if (const auto* failure = std::get_if<SwitchGrantRefused>(&answer)) {
            fail(failure->reason);
            co_return;
        }
        if (std::holds_alternative<SwitchGrantAccepted>(answer)) {
            co_return;
        }
        // Tested before the warning, so the last round does not announce a retry that will not
        // happen.
        if (attempt + 1 == kAttempts) {
            fail(" after retrying with server time");
            co_return;
        }
        qel_common::log::warn(kTarget, "Switch grant timestamp rejected, retrying with server time");
        // The other two alternatives have returned above, so this get cannot throw.
        timestamp = std::to_string(std::get<SwitchGrantRetryAt>(answer).server_time);
    }
}

void set_key_copy_watcher(std::function<void(bool wiped_to_zero)> watcher)
{
    std::lock_guard lock(watcher_mutex);
    key_copy_watcher = std::move(watcher);
}

} // namespace libtarnwick::common
