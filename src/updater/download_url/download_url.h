#pragma once

// From a release page's URL to the URL of its macOS disk image, and the allowlist that accepts
// only the product's own release assets over HTTPS on the release host.

#include <string>
#include <string_view>

namespace libtarnwick::updater {

inline constexpr std::string_view kArchitectureWord = "x86_64";

struct DownloadTarget
{
    std::string version;
    std::string url;
};

// Every "tag" becomes "download"; the version is what follows the last "/"; the URL gets
// "/tarnwick-" + version + "-x86_64.dmg" appended. Never fails.
DownloadTarget make_download_url(std::string_view release_url);

// "https://" + release host + "/tarnwick/tarnwick/releases/download/" + tag + "/" + a safe
// file name, and nothing else: no user, password, port, query or fragment; exactly six path
// segments as the URL parser normalises them.
bool download_url_allowed(std::string_view url, std::string_view release_host);
bool download_url_allowed(std::string_view url);

// Not empty, no "/", "\" or ":", not "." or "..".
bool is_safe_file_name(std::string_view name);

} // namespace libtarnwick::updater
