#include "webrtc/ice_servers.h"

#include "constants.h"
#include "log.h"
#include "url/url.h"
#include "utf8.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace qel_common::webrtc {

namespace {

constexpr std::string_view kTarget = "qel_common::webrtc";
constexpr std::uint16_t kDefaultPort = 3478;

std::string_view trim(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Decimal digits after at most one "+", 0 to 65535.
std::optional<std::uint16_t> port_number(std::string_view text)
{
    // from_chars accepts no plus sign, so one is removed here; a second makes the parse fail.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // Five digits hold every valid port, so longer text is refused even when zero-padded, such as
    // "000080".
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking the end pointer rejects trailing text: "80x" parses as 80 but stops early.
    if (ec != std::errc{} || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

struct HostPort
{
    std::string host;
    std::uint16_t port = kDefaultPort;
};

// "stun:host:port" and its bracketed IPv6 form, read from the URL's opaque path.
std::optional<HostPort> host_port_of_path(std::string_view path, std::string_view piece)
{
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty()) {
        return std::nullopt;
    }
    if (path.starts_with('[')) {
        const auto close = path.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // The brackets stay in the host, so the port appended later cannot be confused with the
        // address.
        HostPort out{std::string(path.substr(0, close + 1)), kDefaultPort};
        const auto rest = path.substr(close + 1);
        if (rest.starts_with(':')) {
            out.port = port_number(rest.substr(1)).value_or(kDefaultPort);
        }
        return out;
    }
    // Without brackets, "::1:3478" does not show where the address ends and the port begins.
    const auto colons = std::count(path.begin(), path.end(), ':');
    if (colons >= 2) {
        log::warn(kTarget, "Ignoring ICE server " + std::string(piece) + ": bracket IPv6 literals as [addr]:port");
        return std::nullopt;
    }
    const auto colon = path.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return HostPort{std::string(path), kDefaultPort};
    }
    const auto port = port_number(path.substr(colon + 1));
    if (!port) {
        log::warn(kTarget, "Ignoring ICE server " + std::string(piece) + ": invalid port");
        return std::nullopt;
    }
    return HostPort{std::string(path.substr(0, colon)), *port};
}

std::string decoded(std::string_view text)
{
    return utf8::to_lossy(url::percent_decode(text));
}

} // namespace

std::vector<IceServer> parse_ice_servers(std::string_view text)
{
    std::vector<IceServer> servers;
    bool stun_seen = false;
    while (true) {
        const auto comma = text.find(',');
        const auto piece = trim(text.substr(0, comma));
        if (auto parsed = url::parse(piece); parsed) {
            const auto& scheme = parsed->scheme;
            const bool turn = scheme == "turn" || scheme == "turns";
            std::optional<HostPort> where;
            if (!turn && scheme != "stun" && scheme != "stuns") {
                where = std::nullopt;
            } else if (parsed->host) {
                where = HostPort{parsed->host->serialize(), parsed->port.value_or(kDefaultPort)};
            } else {
                where = host_port_of_path(parsed->path_text(), piece);
            }
            if (where) {
                const auto username = decoded(parsed->username);
                const auto password = decoded(parsed->password);
                const auto address = scheme + ":" + where->host + ":" + std::to_string(where->port);
                if (turn && (username.empty() || password.empty())) {
                    log::warn(kTarget, "Ignoring TURN server without credentials: " + address + " (use " + scheme +
                                           "://user:pass@host:port)");
                } else {
                    // Set only for an entry that is kept, so a TURN-only list still receives the
                    // default STUN servers.
                    stun_seen = stun_seen || !turn;
                    servers.push_back(IceServer{{address}, username, password});
                }
            }
        }
        // Must come before the prefix is removed: npos + 1 wraps to 0, which would process the
        // last piece forever.
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (!stun_seen) {
        IceServer defaults;
        for (const auto entry : DEFAULT_STUN_LIST) {
            defaults.urls.emplace_back(entry);
        }
        // All defaults share one entry, placed ahead of the configured servers.
        servers.insert(servers.begin(), std::move(defaults));
    }
    return servers;
}

std::vector<std::string> default_stun_servers()
{
    std::vector<std::string> out;
    for (const auto entry : DEFAULT_STUN_LIST) {
        // The colon is part of the match, so "stuns:" entries are skipped; "stun:host:3478"
        // becomes "host:3478".
        if (entry.starts_with("stun:")) {
            out.emplace_back(entry.substr(5));
        }
    }
    return out;
}

} // namespace qel_common::webrtc
