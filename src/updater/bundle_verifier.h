#pragma once

// The signature check of a staged bundle before anything of it runs: codesign must accept the
// seal, and the staged bundle must come from the installed bundle's team.

#include "result.h"
#include "tool_runner.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace libtarnwick::updater {

// The value of the first "TeamIdentifier=" line of `codesign -d --verbose=2` error output,
// trimmed; none when there is no such line or it says "not set" (ad hoc) or nothing.
std::optional<std::string> team_identifier_from_display(std::string_view display_output);

class BundleVerifier
{
public:
    BundleVerifier(ToolRunner& runner, std::filesystem::path codesign);

    // `codesign --verify --deep --strict` on the staged bundle, then the Team IDs of both.
    // Failures: "[root-update] staged bundle signature check failed: " + codesign's trimmed error
    // output (or the system's error when it cannot start), "[root-update] installed bundle team
    // identifier unavailable", "[root-update] staged bundle team identifier mismatch: expected " +
    // installed + ", found " + staged ("not set" when the staged bundle shows none).
    qel_common::Result<void> verify(const std::filesystem::path& staged, const std::filesystem::path& installed);

private:
    std::optional<std::string> team_identifier(const std::filesystem::path& bundle);

    ToolRunner& runner_;
    std::filesystem::path codesign_;
};

} // namespace libtarnwick::updater
