// The language list, the proxy record and the address split on any bytes: accepted languages are
// text pairs with unique codes in first-seen order; the split is a part of the address.

#include "settings_inputs.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto languages = ui::decodeLanguageList(text)) {
        std::set<std::string> codes;
        for (const auto& entry : *languages) {
            if (!codes.insert(entry.code).second) {
                std::abort();
            }
        }
    }
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        texts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    texts.push_back(text.substr(start));
    const auto proxy = ui::decodeProxySettings(texts);
    if (texts.size() == 3 ? proxy.address != texts[0] || proxy.password != texts[2] : !proxy.address.empty()) {
        std::abort();
    }
    const std::string checked = ui::proxyAddressToCheck(text);
    if (checked.size() > text.size() || text.find(checked) == std::string::npos ||
        checked.find("://") != std::string::npos) {
        std::abort();
    }
    return 0;
}
