/*
 * Turns the output of finished tool runs into a directory or version string, or into an error
 * worded for that step. The three public functions differ in whether an unsuccessful wait status
 * is refused first; each then hands standard output to one helper that decodes, trims and rejects
 * an empty result.
 */
#include "staging_tool_output.h"

#include "tool_text.h"

namespace libtarnwick::updater {

using qel_common::ErrorKind;
using qel_common::make_error;

namespace {

// The trimmed UTF-8 text of standard output, never empty.
qel_common::Result<std::string> trimmed_text(const ToolOutput& output, const std::string& not_utf8_prefix,
                                             const std::string& empty_text)
{
    // Decoding comes before trimming, so an index in the decoding error counts from the first raw
    // byte, leading whitespace included.
    auto text = decode_utf8(output.out);
    if (!text) {
        return make_error(ErrorKind::InvalidData, not_utf8_prefix + text.error().text);
    }
    const auto trimmed = trim_whitespace(*text);
    if (trimmed.empty()) {
        return make_error(ErrorKind::InvalidData, empty_text);
    }
    return std::string(trimmed);
}

} // namespace

qel_common::Result<std::string> staging_dir_from_mktemp(const ToolOutput& output)
{
    return trimmed_text(output, "[root-update] mktemp output error: ", "[root-update] Failed to create temp directory");
}

qel_common::Result<std::string> mount_dir_from_mktemp(const ToolOutput& output)
{
    const std::string failed = "Failed to create a private DMG mount directory";
    // Checked before the output is read, so a path printed by a failed run is never returned.
    if (!exited_successfully(output.wait_status)) {
        return make_error(ErrorKind::Other, failed);
    }
    return trimmed_text(output, "Invalid DMG mount directory: ", failed);
}

qel_common::Result<std::string> staged_version_from_output(const ToolOutput& output)
{
    if (!exited_successfully(output.wait_status)) {
        return make_error(ErrorKind::Other,
                          "[root-update] failed to read staged bundle version: " + lossy_trimmed(output.err));
    }
    return trimmed_text(
        output, "[root-update] staged bundle version is not UTF-8: ", "[root-update] staged bundle version is empty");
}

} // namespace libtarnwick::updater
