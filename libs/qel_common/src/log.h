#pragma once

// The log facade: one spdlog logger per target (the module path of the origin, such as
// "qel_common::config"), all sharing the installed sinks. With no sink installed nothing is written.

#include <memory>
#include <source_location>
#include <string_view>

namespace spdlog::sinks {
class sink;
}

namespace qel_common::log {

enum class Level
{
    Trace,
    Debug,
    Info,
    Warn,
    Error,
    Off,
};

void write(Level level, std::string_view target, std::string_view message, const std::source_location& where);

// True when a record of this level for this target would reach a sink; lets callers skip
// building an expensive message.
bool enabled(std::string_view target, Level level);

inline void error(std::string_view target, std::string_view message,
                  const std::source_location& where = std::source_location::current())
{
    write(Level::Error, target, message, where);
}
inline void warn(std::string_view target, std::string_view message,
                 const std::source_location& where = std::source_location::current())
{
    write(Level::Warn, target, message, where);
}
inline void info(std::string_view target, std::string_view message,
                 const std::source_location& where = std::source_location::current())
{
    write(Level::Info, target, message, where);
}
inline void debug(std::string_view target, std::string_view message,
                  const std::source_location& where = std::source_location::current())
{
    write(Level::Debug, target, message, where);
}
inline void trace(std::string_view target, std::string_view message,
                  const std::source_location& where = std::source_location::current())
{
    write(Level::Trace, target, message, where);
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);
void clear_sinks();
// Writes out what the sinks hold, before the process ends.
void flush();

// Level rules: the default applies to every target; a rule for a prefix ("hyper" or
// "qel_common::config") overrides it for that target and the ones below it, the longest prefix winning.
void set_default_level(Level level);
void set_target_level(std::string_view target_prefix, Level level);
void clear_level_rules();

} // namespace qel_common::log
