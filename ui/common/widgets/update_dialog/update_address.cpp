/*
 * Rewrites a release address by locating its path and copying it segment by segment, with
 * everything before and after the path taken over unchanged. The version is then read from the end
 * of the rewritten address.
 */
#include "update_address.h"

namespace ui {

std::string downloadAddressOf(std::string_view releaseAddress)
{
    // A scheme ends at a ":" before any "/", "?" or "#"; an authority follows it as "//"; the path
    // starts after the authority and ends at the query or the fragment.
    std::size_t pathStart = 0;
    const auto colon = releaseAddress.find(':');
    const auto delimiter = releaseAddress.find_first_of("/?#");
    // A ":" after the first delimiter is no scheme: in "a/b:c" the path starts at 0.
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter)) {
        pathStart = colon + 1;
    }
    if (releaseAddress.substr(pathStart).starts_with("//")) {
        pathStart = releaseAddress.find_first_of("/?#", pathStart + 2);
        // An authority without a "/" after it has no path, so there is no segment to change.
        if (pathStart == std::string_view::npos || releaseAddress[pathStart] != '/') {
            return std::string(releaseAddress);
        }
    }
    std::size_t pathEnd = releaseAddress.find_first_of("?#", pathStart);
    if (pathEnd == std::string_view::npos) {
        pathEnd = releaseAddress.size();
    }
    std::string out(releaseAddress.substr(0, pathStart));
    std::size_t at = pathStart;
    while (at <= pathEnd) {
        std::size_t slash = releaseAddress.find('/', at);
        // A "/" inside the query or fragment is no separator; the last segment ends at pathEnd.
        if (slash == std::string_view::npos || slash > pathEnd) {
            slash = pathEnd;
        }
        const auto segment = releaseAddress.substr(at, slash - at);
        out += segment == "tag" ? std::string_view("download") : segment;
        if (slash == pathEnd) {
            break;
        }
        out += '/';
        at = slash + 1;
    }
    out += releaseAddress.substr(pathEnd);
    return out;
}

std::string releaseVersionOf(std::string_view downloadAddress)
{
    // A trailing "/" gives an empty version.
    const auto slash = downloadAddress.rfind('/');
    return std::string(slash == std::string_view::npos ? downloadAddress : downloadAddress.substr(slash + 1));
}

} // namespace ui
