/*
 * Makes device ids in three ways: from a network hardware address, at random, or from the host
 * name when a builtin setting asks for that. auto_id falls back to generate_numeric_id when the
 * host name can't be had. Both numeric forms lie between 100000000 and 999999999, which is just
 * what is_valid_id accepts.
 */
#include "config.h"
#include "log.h"
#include "option_maps.h"
#include "password_security/sodium_ready.h"
#include "platform_services.h"

#include <sodium.h>

#include <algorithm>

namespace qel_common::config {
namespace {

constexpr std::string_view kTarget = "qel_common::config";
constexpr std::uint64_t kIdSpan = 900000000;
constexpr std::uint64_t kIdBase = 100000000;

} // namespace

bool is_valid_id(std::string_view id)
{
    return id.size() == 9 && id.front() != '0' &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> auto_id()
{
    if (builtin_settings().get("allow-hostname-as-id") == "Y") {
        auto host = platform_services()->host_name();
        if (host) {
            std::replace(host->begin(), host->end(), ' ', '-');
            return std::move(*host);
        }
        log::warn(kTarget, "Failed to get hostname, \"" + host.error().text + "\", fallback to auto id");
    }
    return generate_numeric_id();
}

std::optional<std::string> generate_numeric_id()
{
    const auto entries = platform_services()->link_entries();
    if (!entries) {
        return std::nullopt;
    }
    for (const auto& entry : *entries) {
        const auto& mac = entry.address;
        // An all-zero address is skipped because every machine showing one would get the same id,
        // 100000000.
        if (mac.size() != 6 || std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; })) {
            continue;
        }
        // The first byte ends up most significant: 00:00:00:00:01:02 gives 258, hence the id
        // 100000258.
        std::uint64_t number = 0;
        for (const auto byte : mac) {
            number = number << 8 | byte;
        }
        auto id = std::to_string(number % kIdSpan + kIdBase);
        log::info(kTarget, "Generated id " + id);
        return id;
    }
    return std::nullopt;
}

std::string random_numeric_id()
{
    password_security::ensure_sodium();
    // The bound is exclusive, so the largest id is 999999999.
    return std::to_string(kIdBase + randombytes_uniform(static_cast<std::uint32_t>(kIdSpan)));
}

} // namespace qel_common::config
