/*
 * Turns the placeholder product words in embedded text into the names of the running application.
 * branded_resource fetches a file and passes its text through brand_template, which applies three
 * replacements in sequence.
 */
#include "branding.h"

#include "bundle_info.h"
#include "config/app_names.h"
#include "constants.h"
#include "utf8.h"

#include <cwchar>
#include <cwctype>
#include <locale.h>

namespace libtarnwick::platform::macos {
namespace {

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, as an empty pattern matches at each position.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Unicode simple lower-casing, character by character, in the C.UTF-8 locale whatever the
// process's own; bytes that are not UTF-8 are kept.
std::string lower_case(std::string_view text)
{
    // Created once and kept for the life of the process. If the locale is unavailable, only A to Z
    // are lowered.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8 == static_cast<locale_t>(nullptr)) {
        std::string out(text);
        for (char& c : out) {
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return out;
    }
    // mbrtowc decodes by the calling thread's locale, so that is switched for the loop and
    // restored after it.
    const locale_t previous = uselocale(utf8);
    std::string out;
    std::mbstate_t state{};
    while (!text.empty()) {
        wchar_t wide = 0;
        const std::size_t used = std::mbrtowc(&wide, text.data(), text.size(), &state);
        // mbrtowc reports invalid and incomplete sequences as huge sizes, caught by the second
        // test; 0 means a NUL character. One byte is then copied as is and the state reset, so
        // decoding restarts cleanly at the next byte.
        if (used == 0 || used > text.size()) {
            out.push_back(text.front());
            text.remove_prefix(1);
            state = {};
            continue;
        }
        qel_common::utf8::append(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(wide), utf8)));
        text.remove_prefix(used);
    }
    uselocale(previous);
    return out;
}

} // namespace

std::string brand_template(std::string_view text)
{
    std::string branded(text);
    if (const auto identifier = ::platform::frameworks::BundleInfo::main_bundle_identifier()) {
        replace_all(branded, std::string(qel_common::ORG) + ".varno", *identifier);
    }
    const std::string name = qel_common::config::app_name();
    replace_all(branded, "tarnwick", lower_case(name));
    replace_all(branded, "Tarnwick", name);
    return branded;
}

std::optional<EmbeddedFile> branded_resource(std::string_view name)
{
    auto file = embedded_resource(name);
    if (file) {
        // `file` is a copy, so the embedded table keeps its placeholders.
        file->bytes = brand_template(qel_common::utf8::to_lossy(file->bytes));
    }
    return file;
}

std::string launchd_label_base()
{
    // The application name keeps its case here.
    return qel_common::config::org_prefix() + "." + qel_common::config::app_name();
}

} // namespace libtarnwick::platform::macos
