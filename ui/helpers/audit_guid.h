#pragma once

// The audit identifier of a connection: asked from the audit server, at most 6 times with pauses
// of 1, 1, 2, 2 and 3 s, and stored in the core with sessionSetAuditGuid for the note dialog.

#include "conn_type.h"
#include "pending.h"
#include "tarnwick_impl.h"

#include <result.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace helpers {

using qel_common::Result;

struct HttpGetAnswer
{
    std::int64_t status = 0;
    std::string body;
};

// The UI's HTTP service, as the query needs it.
class HttpGetter
{
public:
    virtual ~HttpGetter() = default;
    virtual bridge::Pending<HttpGetAnswer> get(std::string url, std::map<std::string, std::string> headers) = 0;
};

// A-Z, a-z, 0-9, "-", ".", "_" and "~" stay; every other byte is "%" and two upper-case hex digits.
std::string percentEncode(std::string_view text);

// server + "?id=" + peer id + "&session_id=" + connection session id + "&conn_type=" + number.
std::string auditQueryUrl(std::string_view server, std::string_view peerId, std::string_view connSessionId,
                          ConnType connType);

// Never fails: every failure is logged and ends the query. `headers` are the signed-in user's;
// "Content-Type": "application/json" is added. The api and its instance outlive the query.
bridge::Pending<void> queryAuditGuid(bridge::TarnwickImpl& api, bridge::SessionId sessionId, std::string peerId,
                                     ConnType connType, std::map<std::string, std::string> headers, HttpGetter& http);

} // namespace helpers
