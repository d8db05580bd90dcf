#pragma once

// What the update progress reads from the core: the answers to "download-data-<id>", the two
// global events of a release download, and whether an address may be downloaded at all.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

// A download's sizes and the answers that could not be read, counted over the whole download.
struct DownloadState
{
    static constexpr int kToleratedFailures = 3;

    std::optional<std::int64_t> totalSize;
    std::int64_t downloadedSize = 0;
    int failureCount = 0;
};

struct PollResult
{
    enum class Kind
    {
        // Keep polling: the sizes (perhaps) moved.
        progress,
        // Downloaded reached the known total.
        complete,
        failed,
    };
    Kind kind = Kind::progress;
    // The error when failed.
    std::string error;
    // Why this answer could not be read (a tolerated failure or the one that failed).
    std::string unreadable;
};

// One poll's answer: "error:…" and a non-null "error" fail at once; an answer that is no JSON
// object or holds a wrongly typed value counts a failure, and the fourth one fails.
PollResult readDownloadData(DownloadState& state, std::string_view answer);

// "download-new-version": the downloader's id, or the error (its "error" text, else the whole
// event as text).
struct DownloadStarted
{
    std::optional<std::string> id;
    std::string error;
};
DownloadStarted readDownloadNewVersion(const nlohmann::ordered_json& event);

// "extract-update-dmg": the unpacking error, empty when the image was unpacked.
std::string readExtractError(const nlohmann::ordered_json& event);

// The address the core is asked to download, and later to install, passes the daemon updater's
// own allowlist; none when it may be asked for, else the refusal's log text (no secret in it).
std::optional<std::string> refuseDownloadAddress(std::string_view address);

} // namespace ui
