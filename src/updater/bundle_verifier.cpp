/*
 * Decides whether a staged bundle is accepted, from codesign's exit status and error output.
 * BundleVerifier::verify first has the signature checked, then compares the teams of the installed
 * and the staged bundle. Both come from team_identifier, which passes codesign's display text to
 * the line parser. The installed bundle sets the expected team, so no team is fixed in the code.
 */
#include "bundle_verifier.h"

#include "tool_text.h"
#include "utf8.h"

namespace libtarnwick::updater {
namespace {

constexpr std::string_view kTeamLine = "TeamIdentifier=";
constexpr std::string_view kNotSet = "not set";

} // namespace

std::optional<std::string> team_identifier_from_display(std::string_view display_output)
{
    // The views below point into this string, so it must outlive the loop.
    const std::string text = qel_common::utf8::to_lossy(display_output);
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Without a newline the line above took everything left, and the empty view ends the loop
        // after it.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (line.substr(0, kTeamLine.size()) != kTeamLine) {
            continue;
        }
        const auto team = trim_whitespace(line.substr(kTeamLine.size()));
        // The first matching line decides even when it names no team; a later one is not
        // consulted.
        if (team.empty() || team == kNotSet) {
            return std::nullopt;
        }
        return std::string(team);
    }
    return std::nullopt;
}

BundleVerifier::BundleVerifier(ToolRunner& runner, std::filesystem::path codesign)
    : runner_(runner)
    , codesign_(std::move(codesign))
{}

std::optional<std::string> BundleVerifier::team_identifier(const std::filesystem::path& bundle)
{
    // A tool that cannot run, a failed exit and a display without a team all come back as none, so
    // callers cannot tell them apart.
    auto shown = runner_.run(codesign_, {"-d", "--verbose=2", bundle.string()});
    if (!shown || !exited_successfully(shown->wait_status)) {
        return std::nullopt;
    }
    return team_identifier_from_display(shown->err);
}

qel_common::Result<void> BundleVerifier::verify(const std::filesystem::path& staged,
                                                const std::filesystem::path& installed)
{
    using qel_common::ErrorKind;
    using qel_common::make_error;
    const std::string failed = "[root-update] staged bundle signature check failed: ";
    auto checked = runner_.run(codesign_, {"--verify", "--deep", "--strict", staged.string()});
    if (!checked) {
        return make_error(checked.error().kind, failed + checked.error().text);
    }
    if (!exited_successfully(checked->wait_status)) {
        return make_error(ErrorKind::PermissionDenied, failed + lossy_trimmed(checked->err));
    }
    const auto expected = team_identifier(installed);
    // Must come before the comparison: two empty optionals are equal, so two bundles without a
    // team would otherwise match.
    if (!expected) {
        return make_error(ErrorKind::NotFound, "[root-update] installed bundle team identifier unavailable");
    }
    const auto found = team_identifier(staged);
    // An empty optional differs from one with a value, so a staged bundle without a team fails
    // here too.
    if (found != expected) {
        return make_error(ErrorKind::PermissionDenied,
                          "[root-update] staged bundle team identifier mismatch: expected " + *expected + ", found " +
                              found.value_or(std::string(kNotSet)));
    }
    return {};
}

} // namespace libtarnwick::updater
