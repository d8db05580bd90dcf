// Box type, title, text and link come from the core: any bytes are valid. The NUL-separated
// input is (type, title, text, link); the splitting for translation and the link spans must
// take anything, lose nothing and invent nothing.

#include "msgbox_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void check(const std::string& text)
{
    // An echoing translation gives the text back whatever the splitting did.
    if (ui::translateMsgboxText(text, [](const std::string& key) { return key; }) != text) {
        __builtin_trap();
    }
    std::string joined;
    for (const auto& span : ui::contentSpans(text)) {
        joined += span.text;
        if (span.url && (!span.text.starts_with(*span.url) || !span.url->starts_with("http"))) {
            __builtin_trap();
        }
    }
    if (joined != text) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            fields.emplace_back();
        } else {
            fields.back().push_back(char(data[i]));
        }
    }
    fields.resize(4);
    (void)ui::msgBoxKind(fields[0]);
    for (const auto& field : fields) {
        check(field);
    }
    return 0;
}
