/*
 * Builds the spdlog formatter that turns a log record into its text line. make_log_line_formatter
 * registers custom flags for the level word, the source position and the UTC offset, then sets a
 * pattern that mixes them with spdlog's own date, time and message flags. spdlog calls a flag's
 * format for a record and clone when the formatter is copied; the flags hold no state, so a clone
 * is just a new object.
 */
#include "log_line_format.h"

#include <spdlog/pattern_formatter.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace qel_common {
namespace {

void append(std::string_view text, spdlog::memory_buf_t& dest)
{
    dest.append(text.data(), text.data() + text.size());
}

class UpperLevelFlag final : public spdlog::custom_flag_formatter
{
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        switch (msg.level) {
        case spdlog::level::trace:
            append("TRACE", dest);
            break;
        case spdlog::level::debug:
            append("DEBUG", dest);
            break;
        case spdlog::level::info:
            append("INFO", dest);
            break;
        case spdlog::level::warn:
            append("WARN", dest);
            break;
        // Critical records print as ERROR too, like those at err.
        default:
            append("ERROR", dest);
            break;
        }
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UpperLevelFlag>(); }
};

class SourceFlag final : public spdlog::custom_flag_formatter
{
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
    {
        const char* file = msg.source.filename;
        append((file != nullptr && *file != '\0') ? relative_source_path(file) : std::string_view("<unnamed>"), dest);
        dest.push_back(':');
        append(std::to_string(msg.source.line > 0 ? msg.source.line : 0), dest);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<SourceFlag>(); }
};

// The offset of the record's own local time, so a line written just after a daylight-saving
// change already shows the new offset.
class UtcOffsetFlag final : public spdlog::custom_flag_formatter
{
public:
    void format(const spdlog::details::log_msg&, const std::tm& local, spdlog::memory_buf_t& dest) override
    {
        // tm_gmtoff counts seconds east of UTC. The sign is written apart and the minutes made
        // positive, so -12600 becomes -210 and prints as -03:30.
        long minutes = local.tm_gmtoff / 60;
        dest.push_back(minutes < 0 ? '-' : '+');
        if (minutes < 0) {
            minutes = -minutes;
        }
        char digits[6];
        // The % 100 holds the hours to two digits, so five characters and the ending zero fill
        // digits exactly.
        std::snprintf(digits, sizeof digits, "%02ld:%02ld", minutes / 60 % 100, minutes % 60);
        append(digits, dest);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<UtcOffsetFlag>(); }
};

} // namespace

// The result is a view into the caller's text and lives no longer than it.
std::string_view relative_source_path(std::string_view path)
{
    constexpr std::string_view root = VARNO_SOURCE_ROOT;
    if (path.substr(0, root.size()) == root && path.size() > root.size() && path[root.size()] == '/') {
        path.remove_prefix(root.size() + 1);
    }
    return path;
}

std::unique_ptr<spdlog::formatter> make_log_line_formatter()
{
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
    // set_pattern compiles the pattern with the flags known at that moment, so they are registered
    // first.
    formatter->add_flag<UpperLevelFlag>('V');
    formatter->add_flag<SourceFlag>('Q');
    formatter->add_flag<UtcOffsetFlag>('Z');
    formatter->set_pattern("[%Y-%m-%d %H:%M:%S.%f %Z] %V [%Q] %v");
    return formatter;
}

} // namespace qel_common
