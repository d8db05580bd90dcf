/*
 * Finds one MAC address for the device as text. The preferred path asks route for the default
 * interface and networksetup for that interface's address; when any step yields nothing usable,
 * the system's interface list is searched instead. The two paths differ in form: the first keeps
 * the letter case networksetup printed, the second writes upper case.
 */
#include "mac_address.h"

#include "utf8.h"

#include <algorithm>
#include <regex>
#include <span>

namespace qel_common::fingerprint {
namespace {

constexpr std::size_t kMaxInterfaceNameBytes = 15;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A failed run and output that is not valid UTF-8 both come back as nothing, so the caller handles
// them alike.
std::optional<std::string> run_utf8(const MacSources& sources, const std::filesystem::path& program,
                                    const std::vector<std::string>& args)
{
    auto output = sources.runner.run(program, args, sources.limits);
    if (!output || !utf8::is_valid(*output)) {
        return std::nullopt;
    }
    return std::move(*output);
}

} // namespace

std::optional<std::string> route_interface(std::string_view output)
{
    while (!output.empty()) {
        const auto end = output.find('\n');
        auto line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Any line containing the word will do, and the first one decides.
        if (line.find("interface") == std::string_view::npos) {
            continue;
        }
        // Walks back over trailing blanks, then to the start of the last word: "x interface y
        // utun3  " gives "utun3". The line contains the word searched for, so the result is never
        // empty.
        auto last = line.size();
        while (last > 0 && is_space(line[last - 1])) {
            --last;
        }
        auto first = last;
        while (first > 0 && !is_space(line[first - 1])) {
            --first;
        }
        return std::string(line.substr(first, last - first));
    }
    return std::nullopt;
}

bool is_plain_interface_name(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxInterfaceNameBytes && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

std::optional<std::string> networksetup_mac(std::string_view output)
{
    // Built on the first call and shared by later ones.
    static const std::regex pattern("[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}:[0-9a-f]{2}",
                                    std::regex::icase | std::regex::optimize);
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(output.begin(), output.end(), match, pattern)) {
        return std::nullopt;
    }
    // Copies the matched text, so the result does not depend on the caller's buffer.
    return match.str();
}

std::string interface_list_mac(const std::vector<platform::darwin::LinkEntry>& entries)
{
    // On a Mac the name and the address share one 12-byte field of the link-layer address;
    // the length rules keep to entries that fit it.
    constexpr std::size_t kLinkFieldBytes = 12;
    constexpr std::size_t kMaxNameBytes = 6;
    constexpr std::size_t kMacBytes = 6;
    for (const auto& entry : entries) {
        // For "en0" with six bytes the sum is 9 and the entry passes; "bridge0" reaches 13 and is
        // skipped. The size check also guarantees the six bytes taken below.
        if (entry.address.size() < kMacBytes || entry.name.size() + entry.address.size() >= kLinkFieldBytes ||
            entry.name.size() > kMaxNameBytes) {
            continue;
        }
        const auto mac = std::span(entry.address).first(kMacBytes);
        if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; })) {
            continue;
        }
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string text;
        for (std::size_t i = 0; i < mac.size(); ++i) {
            if (i > 0) {
                text += ':';
            }
            text += kDigits[mac[i] >> 4];
            text += kDigits[mac[i] & 0x0f];
        }
        return text;
    }
    return {};
}

std::string find_mac_address(const MacSources& sources)
{
    if (auto route = run_utf8(sources, sources.route, {"-n", "get", "default"})) {
        const auto name = route_interface(*route);
        // The name comes from another program's output, so its form is checked before it becomes
        // an argument.
        if (name && is_plain_interface_name(*name)) {
            if (auto setup = run_utf8(sources, sources.networksetup, {"-getmacaddress", *name})) {
                if (auto mac = networksetup_mac(*setup)) {
                    return *mac;
                }
            }
        }
    }
    // Reached from every failed step above; an unreadable list gives an empty text, as does one
    // with no fitting entry.
    auto entries = sources.link_entries();
    if (!entries) {
        return {};
    }
    return interface_list_mac(*entries);
}

} // namespace qel_common::fingerprint
