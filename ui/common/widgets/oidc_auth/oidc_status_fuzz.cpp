// The core's progress answers, the server's login options and provider icons, of any shape: none
// crashes a reader, and a sign-in URL of another scheme than http or https never reaches the
// opener.

#include "oidc_auth_data.h"

#include <url/url.h>
#include <url_opener.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto result = ui::readOidcAuthResult(text);
    if (result && *result && !(*result)->url.empty()) {
        ui::RecordingUrlOpener opener;
        (void)opener.open((*result)->url);
        for (const std::string& opened : opener.opened) {
            auto parsed = qel_common::url::parse(opened);
            if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) {
                std::abort();
            }
        }
    }

    auto json = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!json.is_discarded() && json.is_array()) {
        auto ops = ui::configOpsFromOptions(json.get<std::vector<nlohmann::ordered_json>>());
        if (ops && ops->size() != json.size()) {
            std::abort();
        }
    }

    auto icon = ui::boundedSvgIcon(text);
    if (icon && std::size_t(icon->size()) > ui::kMaxIconBytes) {
        std::abort();
    }
    return 0;
}
