// The readers of what the core answers the install and update pages and the update progress:
// install options, the installed build, build descriptions, one poll's answer and the two
// download events. Nothing crashes, and no download is asked for an address the allowlist refuses.

#include <describe_build.h>
#include <download_data.h>
#include <download_url.h>
#include <install_options.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto options = ui::readInstallOptions(text);
    const std::string words = ui::installOptionsText(options.options);
    if (!words.empty() && words.front() != ' ') {
        std::abort();
    }
    (void)ui::readInstalledBuild(text);

    // Version and build date split at the first NUL.
    const auto nul = text.find('\0');
    (void)ui::describeBuild(text.substr(0, nul), nul == std::string_view::npos ? "" : text.substr(nul + 1));

    ui::DownloadState state;
    for (int poll = 0; poll < 5; ++poll) {
        const auto result = ui::readDownloadData(state, text);
        if (result.kind == ui::PollResult::Kind::complete &&
            (!state.totalSize || state.downloadedSize < *state.totalSize)) {
            std::abort();
        }
    }
    const auto event = nlohmann::ordered_json::parse(text, nullptr, false);
    if (event.is_object()) {
        (void)ui::readDownloadNewVersion(event);
        (void)ui::readExtractError(event);
    }
    if (!ui::refuseDownloadAddress(text) != libtarnwick::updater::download_url_allowed(text)) {
        std::abort();
    }
    return 0;
}
