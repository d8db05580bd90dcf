/*
 * Interprets the updater's answers and events: download progress, the start of a download, the
 * result of extracting, and whether an address may be used. Progress builds up in a
 * `DownloadState` that the caller keeps between polls, so sizes and the failure count carry over
 * from one answer to the next. Problems come back as text in the results.
 */
#include "download_data.h"

#include <download_url.h>
#include <redact.h>
#include <url/url.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kErrorPrefix = "error:";

// Texts that the core's own JSON carried are valid UTF-8; anything else is replaced, never thrown.
std::string dumped(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string textOf(const Json& value)
{
    // A string comes back without its quotes, any other value as its JSON text: 42 gives "42".
    return value.is_string() ? value.get<std::string>() : dumped(value);
}

// Why the answer cannot be read, or none; the sizes it carried are taken on the way, up to the
// first wrongly typed one.
std::optional<std::string> takeSizes(DownloadState& state, const Json& answer, std::string& error)
{
    if (answer.is_discarded()) {
        return "not JSON";
    }
    if (!answer.is_object()) {
        return std::string("a JSON ") + answer.type_name() + ", not an object";
    }
    for (const auto& [key, value] : answer.items()) {
        if (key == "total_size") {
            // A total of another type is skipped without counting as unreadable, and the earlier
            // total stays.
            if (value.is_number_integer()) {
                state.totalSize = value.get<std::int64_t>();
            }
        } else if (key == "downloaded_size") {
            // Ends the reading here: {"total_size":100,"downloaded_size":"40"} has already stored
            // the total of 100, but the downloaded size keeps its old value.
            if (!value.is_number_integer()) {
                return "downloaded_size is a " + std::string(value.type_name()) + ", not an integer";
            }
            state.downloadedSize = value.get<std::int64_t>();
        } else if (key == "error" && !value.is_null()) {
            error = textOf(value);
        }
    }
    return std::nullopt;
}

} // namespace

PollResult readDownloadData(DownloadState& state, std::string_view answer)
{
    PollResult result;
    // This answer is plain text and not JSON, so it is caught before parsing and fails at once,
    // without adding to the failure count.
    if (answer.starts_with(kErrorPrefix)) {
        result.kind = PollResult::Kind::failed;
        result.error = std::string(answer.substr(kErrorPrefix.size()));
        return result;
    }
    std::string error;
    if (auto unreadable = takeSizes(state, Json::parse(answer, nullptr, false), error)) {
        ++state.failureCount;
        result.unreadable = *unreadable;
        // Up to the tolerated number an unreadable answer is only reported in `unreadable`; the
        // first one beyond it becomes the error that fails the download.
        if (state.failureCount > DownloadState::kToleratedFailures) {
            error = *unreadable;
        }
    }
    if (!error.empty()) {
        result.kind = PollResult::Kind::failed;
        result.error = std::move(error);
        return result;
    }
    // Without a known total the download cannot count as complete. With a total of 100, a
    // downloaded size of 100 or more completes it.
    if (state.totalSize && state.downloadedSize >= *state.totalSize) {
        result.kind = PollResult::Kind::complete;
    }
    return result;
}

DownloadStarted readDownloadNewVersion(const Json& event)
{
    DownloadStarted started;
    // An "id" decides for a started download, even if the event has an "error" too.
    if (auto id = event.find("id"); id != event.end()) {
        started.id = textOf(*id);
        return started;
    }
    auto error = event.find("error");
    // With neither key present, the whole event becomes the error text, so the caller still has
    // something to show.
    started.error = error != event.end() ? textOf(*error) : dumped(event);
    return started;
}

std::string readExtractError(const Json& event)
{
    auto err = event.find("err");
    // A missing or null "err" gives the empty string, which stands for no error.
    return err == event.end() || err->is_null() ? std::string() : textOf(*err);
}

std::optional<std::string> refuseDownloadAddress(std::string_view address)
{
    if (libtarnwick::updater::download_url_allowed(address)) {
        return std::nullopt;
    }
    // The log shows where the address points, never a user, password, query or fragment in it.
    auto url = qel_common::url::parse(address);
    // Text that does not parse has no parts to remove, so it goes through `redactText()` instead.
    if (!url) {
        return "refused download address (not a URL: " + redactText(address) + ")";
    }
    url->username.clear();
    url->password.clear();
    url->query.reset();
    url->fragment.reset();
    return "refused download address " + url->serialize();
}

} // namespace ui
