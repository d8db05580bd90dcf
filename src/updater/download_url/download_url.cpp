/*
 * Turns a release page's URL into an image URL by text replacement and decides which URLs may be
 * downloaded. The rewriting checks nothing, so its result still has to pass download_url_allowed.
 * That check needs both the raw text and the parsed URL to agree with the rules, and leaves the
 * last segment to is_safe_file_name.
 */
#include "download_url.h"

#include "release_asset_host.h"
#include "url/url.h"

#include <array>

namespace libtarnwick::updater {

DownloadTarget make_download_url(std::string_view release_url)
{
    std::string url;
    url.reserve(release_url.size() + 16);
    for (std::size_t i = 0; i < release_url.size();) {
        if (release_url.substr(i, 3) == "tag") {
            url += "download";
            i += 3;
        } else {
            url += release_url[i++];
        }
    }
    const auto slash = url.rfind('/');
    // Cut from the rewritten text, so the tag "1.0-tag" gives the version "1.0-download".
    std::string version = slash == std::string::npos ? url : url.substr(slash + 1);
    url += "/tarnwick-" + version + "-" + std::string(kArchitectureWord) + ".dmg";
    return {std::move(version), std::move(url)};
}

bool is_safe_file_name(std::string_view name)
{
    if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos) {
        return false;
    }
    return name != "." && name != "..";
}

bool download_url_allowed(std::string_view text, std::string_view release_host)
{
    auto parsed = qel_common::url::parse(text);
    if (!parsed) {
        return false;
    }
    const std::string prefix = "https://" + std::string(release_host) + "/";
    if (!text.starts_with(prefix)) {
        return false;
    }
    const auto& url = *parsed;
    if (url.scheme != "https" || !url.host || url.host->kind != qel_common::url::Host::Kind::Domain ||
        url.host->text != release_host) {
        return false;
    }
    if (!url.username.empty() || !url.password.empty() || url.port || url.query || url.fragment ||
        url.has_opaque_path()) {
        return false;
    }
    // The opaque-path check above makes this std::get valid; on an opaque path it would throw.
    const auto& segments = std::get<std::vector<std::string>>(url.path);
    constexpr std::array<std::string_view, 4> kRepositoryPath = {"tarnwick", "tarnwick", "releases", "download"};
    if (segments.size() != 6) {
        return false;
    }
    for (std::size_t i = 0; i < kRepositoryPath.size(); ++i) {
        if (segments[i] != kRepositoryPath[i]) {
            return false;
        }
    }
    return !segments[4].empty() && is_safe_file_name(segments[5]);
}

bool download_url_allowed(std::string_view url)
{
    return download_url_allowed(url, kReleaseAssetHost);
}

} // namespace libtarnwick::updater
