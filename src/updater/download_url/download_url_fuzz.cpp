// make_download_url and download_url_allowed on any text: an accepted URL always parses into
// six path segments whose last is a safe file name, whether the text came through
// make_download_url or was given as it is.

#include "download_url.h"
#include "url/url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check_accepted(const std::string& url)
{
    using namespace libtarnwick::updater;
    if (!download_url_allowed(url)) {
        return;
    }
    const auto parsed = qel_common::url::parse(url);
    if (!parsed || parsed->has_opaque_path()) {
        std::abort();
    }
    const auto& segments = std::get<std::vector<std::string>>(parsed->path);
    if (segments.size() != 6 || !is_safe_file_name(segments[5]) || segments[4].empty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto target = libtarnwick::updater::make_download_url(text);
    if (!target.url.ends_with("/tarnwick-" + target.version + "-x86_64.dmg")) {
        std::abort();
    }
    check_accepted(target.url);
    check_accepted(text);
    return 0;
}
