/*
 * Reads a logging specification into a LogFilter, prints one back as text, and loads one into the
 * logger. parse_log_spec cuts the text at commas and passes each piece to the helpers in the
 * unnamed namespace; one bad piece discards the whole text, and log_filter_from then falls back to
 * the built-in filter. kLevelWords serves both directions, so reading and printing agree on the
 * words. Only apply_log_filter touches the logger's shared rules.
 */
#include "log_filter.h"

#include <array>
#include <utility>

namespace qel_common {
namespace {

// Entries are lower case because parse_level lowers only its input. A level without an entry would
// print as "off" through level_word.
constexpr std::array<std::pair<std::string_view, log::Level>, 6> kLevelWords = {{
    {"off", log::Level::Off},
    {"error", log::Level::Error},
    {"warn", log::Level::Warn},
    {"info", log::Level::Info},
    {"debug", log::Level::Debug},
    {"trace", log::Level::Trace},
}};

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<log::Level> parse_level(std::string_view word)
{
    for (const auto& [name, level] : kLevelWords) {
        if (name.size() != word.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < word.size() && same; ++i) {
            same = ascii_lower(word[i]) == name[i];
        }
        if (same) {
            return level;
        }
    }
    return std::nullopt;
}

std::string_view level_word(log::Level level)
{
    for (const auto& [name, value] : kLevelWords) {
        if (value == level) {
            return name;
        }
    }
    return "off";
}

bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "a::b_c::d": non-empty words joined by "::".
bool is_target_prefix(std::string_view prefix)
{
    if (prefix.empty()) {
        return false;
    }
    std::size_t word_length = 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (is_word_char(prefix[i])) {
            ++word_length;
            continue;
        }
        // In "a:::b" index 1 takes a full pair, then index 3 sees ":b" and fails. The length test
        // rejects a separator with no word before it, as in "::a".
        if (prefix.substr(i, 2) != "::" || word_length == 0) {
            return false;
        }
        word_length = 0;
        ++i;
    }
    // Zero here means the text ended in a separator, as "a::" does.
    return word_length > 0;
}

std::string_view trim_spaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::optional<LogFilter> parse_log_spec(std::string_view spec)
{
    LogFilter filter;
    bool first = true;
    for (;;) {
        const auto comma = spec.find(',');
        const auto item = trim_spaces(spec.substr(0, comma));
        if (first) {
            const auto level = parse_level(item);
            if (!level) {
                return std::nullopt;
            }
            filter.default_level = *level;
            first = false;
        } else {
            // The first '=' splits the pair, so in "a=b=info" the level text is "b=info", which is
            // no level.
            const auto equals = item.find('=');
            if (equals == std::string_view::npos) {
                return std::nullopt;
            }
            const auto prefix = trim_spaces(item.substr(0, equals));
            const auto level = parse_level(trim_spaces(item.substr(equals + 1)));
            if (!level || !is_target_prefix(prefix)) {
                return std::nullopt;
            }
            // A prefix given twice keeps its last level.
            filter.targets.insert_or_assign(std::string(prefix), *level);
        }
        // Tested after the piece is handled, so "info," still yields an empty last piece, which
        // has no '=' and fails.
        if (comma == std::string_view::npos) {
            return filter;
        }
        spec.remove_prefix(comma + 1);
    }
}

std::string format_log_spec(const LogFilter& filter)
{
    std::string text(level_word(filter.default_level));
    // The map iterates in prefix order, so equal filters print the same text however their pairs
    // were first ordered.
    for (const auto& [prefix, level] : filter.targets) {
        text += ',';
        text += prefix;
        text += '=';
        text += level_word(level);
    }
    return text;
}

LogFilter default_log_filter()
{
    LogFilter filter;
    filter.default_level = log::Level::Debug;
    // The longer entries refine the general webrtc one: a warning from peer_connection is dropped,
    // while one from sctp passes.
    filter.targets = {
        {"third_party::webrtc::ice", log::Level::Error}, {"third_party::webrtc::peer_connection", log::Level::Error},
        {"third_party::webrtc", log::Level::Warn},       {"third_party::webrtc::sctp", log::Level::Warn},
        {"third_party::http", log::Level::Warn},         {"third_party::tls", log::Level::Warn},
    };
    return filter;
}

LogFilter log_filter_from(std::optional<std::string_view> spec)
{
    if (spec) {
        if (auto parsed = parse_log_spec(*spec)) {
            return std::move(*parsed);
        }
    }
    return default_log_filter();
}

void apply_log_filter(const LogFilter& filter)
{
    // Old rules go first, since a prefix absent from this filter would otherwise keep its earlier
    // level.
    log::clear_level_rules();
    log::set_default_level(filter.default_level);
    for (const auto& [prefix, level] : filter.targets) {
        log::set_target_level(prefix, level);
    }
}

} // namespace qel_common
