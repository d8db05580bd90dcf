/*
 * Asks the audit server for a connection's GUID and stores it in the core. A coroutine reads the
 * conditions from the core, stops quietly if one rules the question out, then sends up to six GET
 * requests until an answer holds a non-empty JSON text. The public wrapper logs the coroutine's
 * error and settles its own result as a success. The api and the HTTP getter are used by reference
 * across suspensions, so both must outlive the query.
 */
#include "audit_guid.h"

#include "option_rules.h"
#include "ui_log.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>

namespace helpers {

namespace {

constexpr const char* kLogTarget = "audit";
constexpr int kAttempts = 6;
// After attempts 1 to 5.
constexpr std::array<std::chrono::seconds, kAttempts - 1> kPauses{std::chrono::seconds(1), std::chrono::seconds(1),
                                                                  std::chrono::seconds(2), std::chrono::seconds(2),
                                                                  std::chrono::seconds(3)};

void print(const std::string& line)
{
    ui::log::info(kLogTarget, line);
}

// Why a body gave no GUID, for the log. The good result is a std::string, so the failure has its
// own type to keep the two apart.
struct NotAGuid
{
    std::string why;
};

// The GUID of a 200 answer: a non-empty JSON text. Empty when there is none yet; a failure when
// the body is not a JSON text at all.
Result<std::string, NotAGuid> guidOf(const std::string& body)
{
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        return NotAGuid{"the answer is not JSON"};
    }
    // Both null and an empty text come back as an empty string, which the caller takes as not
    // ready yet and asks again.
    if (json.is_null()) {
        return std::string();
    }
    if (!json.is_string()) {
        return NotAGuid{"the answer is not a JSON text"};
    }
    return json.get<std::string>();
}

// The peer id and headers are taken by value so that they live in the coroutine's frame through
// the pauses. A core failure ends the query with its error, whereas a condition that is not met
// ends it with success.
bridge::Pending<void> query(bridge::TarnwickImpl& api, bridge::SessionId sessionId, std::string peerId,
                            ConnType connType, std::map<std::string, std::string> headers, HttpGetter& http)
{
    auto disabled = api.isDisableAccount();
    if (!disabled) {
        co_return disabled.error();
    }
    auto server = api.sessionGetAuditServerSync(sessionId, "conn/active");
    if (!server) {
        co_return server.error();
    }
    auto allow = api.mainGetLocalOption("allow-ask-for-note");
    if (!allow) {
        co_return allow.error();
    }
    if (*disabled || server->empty() || !option2bool("allow-ask-for-note", *allow)) {
        co_return {};
    }
    auto cached = api.sessionGetAuditGuid(sessionId);
    if (!cached) {
        co_return cached.error();
    }
    if (!cached->empty()) {
        print("Get cached audit GUID");
        co_return {};
    }
    // This second answer replaces the first and is the server that the requests below go to.
    server = api.sessionGetAuditServerSync(sessionId, "conn/active");
    if (!server) {
        co_return server.error();
    }
    if (server->empty()) {
        co_return {};
    }
    const auto first = api.sessionGetConnSessionId(sessionId);
    if (!first) {
        co_return first.error();
    }
    headers["Content-Type"] = "application/json";
    bridge::Executor& executor = api.platform().instance().executor();
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        // Read again for each attempt, because the id may change during a pause, and the GUID
        // would then be asked for another connection.
        const auto current = api.sessionGetConnSessionId(sessionId);
        if (!current) {
            co_return current.error();
        }
        if (*current != *first) {
            print("connSessionId changed, stopping audit GUID query");
            co_return {};
        }
        const std::string url = auditQueryUrl(*server, peerId, *current, connType);
        print("Querying audit GUID, attempt " + std::to_string(attempt) + "/" + std::to_string(kAttempts));
        auto answer = co_await http.get(url, headers);
        if (!answer) {
            print("Error querying audit GUID (attempt " + std::to_string(attempt) + "): " + answer.error().message);
        } else if (answer->status != 200) {
            // A status other than 200 is final, while a failed request or an unusable body uses up
            // one attempt and is tried again.
            print("Failed to query audit GUID. Status: " + std::to_string(answer->status) + ", Body: " + answer->body);
            co_return {};
        } else if (auto guid = guidOf(answer->body); !guid) {
            print("Error querying audit GUID (attempt " + std::to_string(attempt) + "): " + guid.error().why);
        } else if (!guid->empty()) {
            (void)api.sessionSetAuditGuid(sessionId, *guid);
            print("Successfully retrieved audit GUID");
            co_return {};
        }
        // The sixth attempt has no pause after it: kPauses holds five entries, and index 5 would
        // be past its end.
        if (attempt < kAttempts) {
            (void)co_await bridge::delay(executor, kPauses[static_cast<std::size_t>(attempt - 1)]);
        }
    }
    print("Failed to retrieve audit GUID after " + std::to_string(kAttempts) + " attempts");
    co_return {};
}

} // namespace

std::string percentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Through unsigned char, since a negative char would give a negative index into kHex. The
        // byte 0xC3 becomes "%C3", and "&" (0x26) becomes "%26".
        const auto b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                          b == '.' || b == '_' || b == '~';
        if (keep) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

std::string auditQueryUrl(std::string_view server, std::string_view peerId, std::string_view connSessionId,
                          ConnType connType)
{
    return std::string(server) + "?id=" + percentEncode(peerId) + "&session_id=" + percentEncode(connSessionId) +
           "&conn_type=" + std::to_string(auditConnType(connType));
}

bridge::Pending<void> queryAuditGuid(bridge::TarnwickImpl& api, bridge::SessionId sessionId, std::string peerId,
                                     ConnType connType, std::map<std::string, std::string> headers, HttpGetter& http)
{
    auto run = query(api, sessionId, std::move(peerId), connType, std::move(headers), http);
    auto [done, resolver] = bridge::makePending<void>();
    // Both outcomes settle the result the caller holds, so it cannot tell a stored GUID from a
    // query that gave up.
    run.then([resolver](const Result<void, bridge::BridgeError>& outcome) {
        if (!outcome) {
            print("Error in _queryAuditGuid: " + outcome.error().message);
        }
        resolver.settle({});
    });
    return done;
}

} // namespace helpers
