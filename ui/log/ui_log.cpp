/*
 * Sends each log line either to the installed sinks or to stderr. All calls share one State:
 * write, addSink and removeSink take its mutex, while enabled, setLevel and level use its atomics
 * alone. As soon as one sink is installed, the sinks get every line whatever its level and the
 * terminal gets none; without sinks, the level decides.
 */
#include "ui_log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ui::log {
namespace {

struct State
{
    std::mutex mutex;
    std::vector<std::pair<int, Sink>> sinks;
    int nextId = 1;
    std::atomic<Level> level{Level::Info};
    // Read without the lock by `enabled`.
    std::atomic<int> sinkCount{0};
};

// Names must match exactly: "warn" gives Warn, while "WARN" or an unset variable gives Info.
Level levelFromEnv()
{
    const char* text = std::getenv("VARNO_LOG");
    if (!text) {
        return Level::Info;
    }
    const std::pair<const char*, Level> names[] = {{"trace", Level::Trace},
                                                   {"debug", Level::Debug},
                                                   {"info", Level::Info},
                                                   {"warn", Level::Warn},
                                                   {"error", Level::Error}};
    for (const auto& [name, value] : names) {
        if (std::strcmp(text, name) == 0) {
            return value;
        }
    }
    return Level::Info;
}

// Made on first use and never deleted, so a line written by a destructor at program exit still
// finds a live mutex and list. The environment is read only this once.
State& state()
{
    static State* s = [] {
        auto* fresh = new State;
        fresh->level = levelFromEnv();
        return fresh;
    }();
    return *s;
}

const char* levelName(Level level)
{
    switch (level) {
    case Level::Trace:
        return "trace";
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warn:
        return "warn";
    case Level::Error:
        return "error";
    }
    return "?";
}

} // namespace

void write(Level lvl, std::string_view target, std::string_view message, const std::source_location& where)
{
    auto& s = state();
    // Held while the sinks run, and not recursive: a sink must not write a line or add or remove a
    // sink, as that would lock the mutex again on the same thread.
    std::lock_guard lock(s.mutex);
    for (auto& [id, sink] : s.sinks) {
        sink(lvl, target, message);
    }
    // A test that installs a sink reads every line there and keeps the terminal quiet.
    if (lvl < s.level.load() || !s.sinks.empty()) {
        return;
    }
    const char* file = std::strrchr(where.file_name(), '/');
    // A string_view need not end in a null, so the texts are printed with their lengths.
    std::fprintf(stderr, "[%s %.*s %s:%u] %.*s\n", levelName(lvl), int(target.size()), target.data(),
                 file ? file + 1 : where.file_name(), unsigned(where.line()), int(message.size()), message.data());
}

// Takes no lock. With the level at Warn, Info gives false without sinks and true once one is
// installed.
bool enabled(Level lvl)
{
    const auto& s = state();
    return s.sinkCount.load(std::memory_order_relaxed) > 0 || lvl >= s.level.load(std::memory_order_relaxed);
}

int addSink(Sink sink)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Ids count up and are not reused, so removing an id twice cannot hit a newer sink.
    const int id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    s.sinkCount = int(s.sinks.size());
    return id;
}

void removeSink(int id)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.sinks, [id](const auto& entry) { return entry.first == id; });
    s.sinkCount = int(s.sinks.size());
}

void setLevel(Level lvl)
{
    state().level = lvl;
}

Level level()
{
    return state().level.load();
}

} // namespace ui::log
