/*
 * Translates a parsed link into command-line arguments, and arguments into a session request.
 * urlLinkToCmdArgs splits the link with linkParts, chooses an option and a peer id from authority
 * and path, then appends what the query adds. walkArgs reads such a list, or one typed by hand,
 * from left to right. The two share only the option spellings, so a new session option has to be
 * added to both tables.
 */
#include "link_args.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace ui {
namespace {

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower on a negative char is undefined.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The first match wins when a name repeats. Names must be passed in lower case, and the pointer is
// valid only while parts lives.
const std::string* param(const LinkParts& parts, const std::string& name)
{
    for (const auto& [key, value] : parts.query) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// True for an empty path as well.
bool onlySlashes(const std::string& path)
{
    return std::all_of(path.begin(), path.end(), [](char c) { return c == '/'; });
}

} // namespace

std::vector<std::pair<std::string, std::string>> searchParams(const std::string& query)
{
    std::vector<std::pair<std::string, std::string>> result;
    const auto decode = [](std::string text) {
        // Plus signs are replaced before percent-decoding, so an encoded plus survives: "p%2Bw+x"
        // becomes "p+w x".
        std::replace(text.begin(), text.end(), '+', ' ');
        return qel_common::url::percent_decode(text);
    };
    std::size_t start = 0;
    while (start <= query.size()) {
        // Without a further '&' the end is the text's size, and start then moves one past it,
        // which ends the loop.
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string piece = query.substr(start, end - start);
        // Empty pieces are dropped, so "a=1&&b" gives a=1 and b with an empty value. "=z" is kept
        // with an empty name.
        if (!piece.empty()) {
            const auto eq = piece.find('=');
            result.emplace_back(decode(piece.substr(0, eq)),
                                eq == std::string::npos ? std::string() : decode(piece.substr(eq + 1)));
        }
        start = end + 1;
    }
    return result;
}

LinkParts linkParts(const qel_common::url::Url& url)
{
    LinkParts parts;
    parts.authority = url.host ? url.host->serialize() : std::string();
    parts.path = url.path_text();
    if (url.query) {
        for (auto& [key, value] : searchParams(*url.query)) {
            // Lower-casing here lets param find "KEY" as "key"; values keep their case.
            parts.query.emplace_back(lower(key), std::move(value));
        }
    }
    return parts;
}

std::optional<std::vector<std::string>> urlLinkToCmdArgs(const qel_common::url::Url& url)
{
    static const char* const kSessionAuthorities[] = {"connect",      "play", "file-transfer", "view-camera",
                                                      "port-forward", "rdp",  "terminal",      "terminal-admin"};
    const LinkParts parts = linkParts(url);
    const std::string& authority = parts.authority;
    const std::string& path = parts.path;
    std::string option;
    std::string id;
    if (authority.empty() && onlySlashes(path)) {
        // An empty list differs from nullopt: it is a valid result that asks for no session.
        return std::vector<std::string>{};
    }
    if (authority == "connection" && path.starts_with("/new/")) {
        option = "--connect";
        // Skips the five characters of "/new/", so "/new/123" gives "123".
        id = path.substr(5);
    } else if (authority == "config" || authority == "password") {
        // Must come before the peer-id branch, which would otherwise take a bare "config" as a
        // peer to connect to.
        return std::nullopt;
    } else if (std::find(std::begin(kSessionAuthorities), std::end(kSessionAuthorities), authority) !=
               std::end(kSessionAuthorities)) {
        // An empty path or a lone "/" holds no peer id.
        if (path.size() <= 1) {
            return std::nullopt;
        }
        option = "--" + authority;
        id = path.substr(1);
    } else if (authority.size() > 2 && (path.size() <= 1 || path == "/r" || path.starts_with("/r@"))) {
        option = "--connect";
        // The authority itself is the peer id here, with a "/r" or "/r@server" suffix kept as part
        // of it. A lone "/" is dropped.
        id = authority + (path.size() > 1 ? path : std::string());
    } else {
        return std::nullopt;
    }
    if (const auto* key = param(parts, "key")) {
        // The key travels inside the id, not as an option of its own: "42" with key=abc becomes
        // "42?key=abc".
        id += "?key=" + *key;
    }
    std::vector<std::string> args{option, id};
    if (const auto* password = param(parts, "password")) {
        args.insert(args.end(), {"--password", *password});
    }
    if (const auto* uuid = param(parts, "switch_uuid")) {
        args.insert(args.end(), {"--switch_uuid", *uuid});
    }
    // Presence alone counts, so "relay=" also turns it on.
    if (param(parts, "relay")) {
        args.push_back("--relay");
    }
    return args;
}

SessionRequest walkArgs(const std::vector<std::string>& args)
{
    // Both terminal options map to one kind; terminalAdmin tells them apart.
    static const std::map<std::string, UriLinkType> kSessionOptions = {
        {"--connect", UriLinkType::remoteDesktop},      {"--play", UriLinkType::remoteDesktop},
        {"--file-transfer", UriLinkType::fileTransfer}, {"--view-camera", UriLinkType::viewCamera},
        {"--port-forward", UriLinkType::portForward},   {"--rdp", UriLinkType::rdp},
        {"--terminal", UriLinkType::terminal},          {"--terminal-admin", UriLinkType::terminal},
    };
    SessionRequest request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (auto session = kSessionOptions.find(arg); session != kSessionOptions.end()) {
            if (hasValue) {
                request.kind = session->second;
                // Advancing i consumes the value, so it is not read as an option: {"--connect",
                // "--relay"} gives the id "--relay" and no forced relay.
                request.id = args[++i];
                // Assigned with every session option that has a value, so a later "--connect"
                // clears an earlier "--terminal-admin".
                request.terminalAdmin = arg == "--terminal-admin";
            }
        } else if (arg == "--password") {
            if (hasValue) {
                request.password = args[++i];
            }
        } else if (arg == "--switch_uuid") {
            if (hasValue) {
                request.switchUuid = args[++i];
            }
        } else if (arg == "--relay") {
            request.forceRelay = true;
        }
    }
    return request;
}

} // namespace ui
