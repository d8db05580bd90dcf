/*
 * Serves keyboard layouts and key translation from one in-process World guarded by a mutex. The
 * three lookups hand out shared, read-only sources from it, and the functions in layouts replace
 * them or put back the defaults. from_texts packs key texts into the byte table that
 * uc_key_translate later walks, so the two must agree on the format. Translation works on the
 * table passed in and touches World only to count the call.
 */
#include "input_sources.h"

#include <mutex>

namespace platform::frameworks::carbon {

namespace {

struct World
{
    std::mutex mutex;
    std::shared_ptr<const InputSource> keyboard;
    std::shared_ptr<const InputSource> keyboard_layout;
    std::shared_ptr<const InputSource> ascii_capable;
    std::optional<double> double_click = 0.5;
    std::size_t translations = 0;
};

std::shared_ptr<const InputSource> us_source()
{
    return std::make_shared<InputSource>(InputSource{layouts::us_ansi(), "com.apple.keylayout.US"});
}

World& world()
{
    // Built once on first use and never deleted, so it is still usable while other statics are
    // being destroyed. us_source() must not call world(), as that would re-enter this
    // initialisation.
    static World* instance = [] {
        auto* w = new World;
        w->keyboard = w->keyboard_layout = w->ascii_capable = us_source();
        return w;
    }();
    return *instance;
}

// The keys that type the same on both built-in layouts: keypad, Return, Tab, Space.
void add_common_keys(std::vector<std::pair<std::uint16_t, std::u16string>>& texts)
{
    texts.insert(texts.end(), {{0x24, u"\r"},
                               {0x30, u"\t"},
                               {0x31, u" "},
                               {0x41, u"."},
                               {0x43, u"*"},
                               {0x45, u"+"},
                               {0x4B, u"/"},
                               {0x4C, u"\x03"},
                               {0x4E, u"-"},
                               {0x51, u"="},
                               {0x5B, u"8"},
                               {0x5C, u"9"}});
    // The digits 0 to 7 sit on consecutive codes from 0x52, so 3 is at 0x55. 8 and 9 are listed
    // above because 0x5A lies between them and 7.
    for (std::uint16_t digit = 0; digit < 8; ++digit) {
        texts.emplace_back(static_cast<std::uint16_t>(0x52 + digit),
                           std::u16string(1, static_cast<char16_t>(u'0' + digit)));
    }
}

// Texts of the key codes 0 to 0x32 in code order; '\0' marks a code that types nothing.
std::vector<std::uint8_t> main_block(std::u16string_view block)
{
    std::vector<std::pair<std::uint16_t, std::u16string>> texts;
    for (std::size_t code = 0; code < block.size(); ++code) {
        if (block[code] != u'\0') {
            texts.emplace_back(static_cast<std::uint16_t>(code), std::u16string(1, block[code]));
        }
    }
    // Added last so that these keys win over the block, since from_texts keeps the last text given
    // for a code.
    add_common_keys(texts);
    return layouts::from_texts(texts);
}

} // namespace

// The caller shares ownership, so a source it already holds stays valid after set_sources or reset
// replaces it.
std::shared_ptr<const InputSource> copy_current_keyboard_input_source()
{
    std::lock_guard lock{world().mutex};
    return world().keyboard;
}

std::shared_ptr<const InputSource> copy_current_keyboard_layout_input_source()
{
    std::lock_guard lock{world().mutex};
    return world().keyboard_layout;
}

std::shared_ptr<const InputSource> copy_current_ascii_capable_keyboard_layout_input_source()
{
    std::lock_guard lock{world().mutex};
    return world().ascii_capable;
}

// The layout data: for each of the 128 codes a unit count byte, then that many UTF-16 units
// (little-endian).
std::int32_t uc_key_translate(const std::vector<std::uint8_t>& layout, std::uint16_t code, std::uint16_t action,
                              std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t* dead_key_state,
                              std::size_t max_length, std::size_t* actual_length, char16_t* text)
{
    {
        // Counted before the arguments are checked, so rejected calls count too. The inner block
        // releases the lock before the table is read.
        std::lock_guard lock{world().mutex};
        ++world().translations;
    }
    *actual_length = 0;
    // The dead key state must be given but is neither read nor changed. Modifiers, keyboard type
    // and options are ignored.
    if (action != kUCKeyActionDisplay || code >= 128 || !dead_key_state) {
        return kParamErr;
    }
    std::size_t at = 0;
    // Entries vary in length, so the walk has to start at code 0. In the bytes 01 61 00, 00, 01 E9
    // 00, code 2 is reached by skipping two bytes, then none, and reads E9 00 as U+00E9.
    for (std::uint16_t c = 0;; ++c) {
        if (at >= layout.size()) {
            return kParamErr;
        }
        const std::size_t units = layout[at++];
        // A table that ends in the middle of an entry is refused before any of its units are read.
        if (at + 2 * units > layout.size()) {
            return kParamErr;
        }
        if (c == code) {
            // Text longer than the buffer is cut to max_length and still reported as success. A
            // code that types nothing also succeeds, with length 0.
            const std::size_t n = std::min(units, max_length);
            for (std::size_t i = 0; i < n; ++i) {
                text[i] = static_cast<char16_t>(layout[at + 2 * i] | layout[at + 2 * i + 1] << 8);
            }
            *actual_length = n;
            return kNoErr;
        }
        at += 2 * units;
    }
}

std::uint32_t keyboard_type()
{
    // The ANSI keyboard type.
    return 40;
}

std::optional<double> double_click_interval()
{
    std::lock_guard lock{world().mutex};
    return world().double_click;
}

namespace layouts {

std::vector<std::uint8_t> from_texts(const std::vector<std::pair<std::uint16_t, std::u16string>>& texts)
{
    std::vector<std::u16string> per_code(128);
    for (const auto& [code, text] : texts) {
        // A code given twice keeps its last text, and a code of 128 or more makes at() throw
        // std::out_of_range.
        per_code.at(code) = text;
    }
    std::vector<std::uint8_t> data;
    for (const auto& text : per_code) {
        // The count is a single byte, so a text may have at most 255 units. A code without text
        // takes just this one zero byte.
        data.push_back(static_cast<std::uint8_t>(text.size()));
        for (char16_t unit : text) {
            data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
    }
    return data;
}

std::vector<std::uint8_t> us_ansi()
{
    return main_block(u"asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.\0\0`");
}

std::vector<std::uint8_t> french()
{
    return main_block(u"qsdfhgwxcv@bazeryt&\u00e9\"'\u00a7(-\u00e7\u00e8)!\u00e0$ou\0ip\0lj\u00f9km\0;=n,:\0\0<");
}

void set_sources(std::shared_ptr<const InputSource> keyboard, std::shared_ptr<const InputSource> keyboard_layout,
                 std::shared_ptr<const InputSource> ascii_capable)
{
    std::lock_guard lock{world().mutex};
    world().keyboard = std::move(keyboard);
    world().keyboard_layout = std::move(keyboard_layout);
    world().ascii_capable = std::move(ascii_capable);
}

void set_double_click_interval(std::optional<double> seconds)
{
    std::lock_guard lock{world().mutex};
    world().double_click = seconds;
}

std::size_t translations()
{
    std::lock_guard lock{world().mutex};
    return world().translations;
}

// The new source is built before the lock is taken, and all three lookups then share that one
// object.
void reset()
{
    auto us = us_source();
    std::lock_guard lock{world().mutex};
    world().keyboard = world().keyboard_layout = world().ascii_capable = us;
    world().double_click = 0.5;
    world().translations = 0;
}

} // namespace layouts

} // namespace platform::frameworks::carbon
