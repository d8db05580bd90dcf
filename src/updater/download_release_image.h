#pragma once

// The update download: a private root-only directory from mktemp, one HTTPS GET of the
// allowlisted image URL streamed into a new file through 8192-byte pieces. No total time-out
// (images are large); a connect time-out and a low-speed abort instead.

#include "result.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace libtarnwick::updater {

struct DownloadedImage
{
    std::filesystem::path directory;
    std::filesystem::path image;
};

struct DownloadLimits
{
    std::int64_t connect_ms = 18'000;
    // Slower than this many bytes per second for that many seconds ends the download.
    long low_speed_bytes_per_second = 1024;
    long low_speed_seconds = 60;
};

inline constexpr long kDownloadPieceBytes = 8192;

// Tests shorten them; the process-state reset restores these.
DownloadLimits download_limits();
void set_download_limits(DownloadLimits limits);

// Leaves directory and file in place on success; the caller removes the directory. A status
// outside 2xx, a file or body failure removes the directory; a failure before the response
// head or of the mode change leaves it for the stale-directory sweep.
qel_common::Result<DownloadedImage> download_release_image(const std::string& url);

// The status, a space and its canonical reason phrase ("404 Not Found"); HTTP/2 carries none.
std::string http_status_text(long status);

} // namespace libtarnwick::updater
