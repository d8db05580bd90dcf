#pragma once

// The App's log: lines with a level and a target, written to stderr and to any sink a test
// installs. The App links nothing of the daemon, so it has this small facade of its own.

#include <functional>
#include <source_location>
#include <string_view>

namespace ui::log {

enum class Level
{
    Trace,
    Debug,
    Info,
    Warn,
    Error,
};

using Sink = std::function<void(Level level, std::string_view target, std::string_view message)>;

void write(Level level, std::string_view target, std::string_view message,
           const std::source_location& where = std::source_location::current());

// Returns an id for removeSink. Sinks run on the writing thread, under the log's lock.
int addSink(Sink sink);
void removeSink(int id);

// Lines below this level reach no sink and no terminal; VARNO_LOG=trace|debug|info|warn|error sets it.
void setLevel(Level level);
Level level();
// Whether a line of this level reaches a sink or the terminal: a costly line is built only then.
bool enabled(Level level);

inline void trace(std::string_view target, std::string_view message,
                  const std::source_location& where = std::source_location::current())
{
    write(Level::Trace, target, message, where);
}
inline void debug(std::string_view target, std::string_view message,
                  const std::source_location& where = std::source_location::current())
{
    write(Level::Debug, target, message, where);
}
inline void info(std::string_view target, std::string_view message,
                 const std::source_location& where = std::source_location::current())
{
    write(Level::Info, target, message, where);
}
inline void warn(std::string_view target, std::string_view message,
                 const std::source_location& where = std::source_location::current())
{
    write(Level::Warn, target, message, where);
}
inline void error(std::string_view target, std::string_view message,
                  const std::source_location& where = std::source_location::current())
{
    write(Level::Error, target, message, where);
}

} // namespace ui::log
