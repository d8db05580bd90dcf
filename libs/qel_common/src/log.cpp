/*
 * Routes log records from named targets to a shared set of sinks, with levels chosen by target
 * prefix. A write first checks that a sink exists, then finds or creates the target's logger, and
 * passes the record on if its level allows. All loggers hold the same distributing sink, so adding
 * or removing a sink also affects loggers that already exist. Rule changes recompute the level of
 * each known logger under the registry's lock, which keeps the rule search out of the path of
 * later writes.
 */
#include "log.h"

#include "process_state.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace qel_common::log {
namespace {

spdlog::level::level_enum to_spdlog(Level level)
{
    switch (level) {
    case Level::Trace:
        return spdlog::level::trace;
    case Level::Debug:
        return spdlog::level::debug;
    case Level::Info:
        return spdlog::level::info;
    case Level::Warn:
        return spdlog::level::warn;
    case Level::Error:
        return spdlog::level::err;
    case Level::Off:
        return spdlog::level::off;
    }
    // Reached only by a value outside the enumerators.
    return spdlog::level::off;
}

bool is_prefix_of(std::string_view prefix, std::string_view target)
{
    if (target.substr(0, prefix.size()) != prefix) {
        return false;
    }
    // The match must end at a "::" boundary: "qel_common" covers "qel_common" and
    // "qel_common::config" but not "qel_common_extra".
    return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

class Registry
{
public:
    std::shared_ptr<spdlog::logger> logger(std::string_view target)
    {
        {
            // Known targets need just the shared lock, so threads logging at the same time do not
            // block one another here.
            std::shared_lock lock(mutex_);
            if (auto it = loggers_.find(target); it != loggers_.end()) {
                return it->second;
            }
        }
        std::unique_lock lock(mutex_);
        // Looked up again because another thread may have created the logger between the two
        // locks.
        auto it = loggers_.find(target);
        if (it == loggers_.end()) {
            auto created = std::make_shared<spdlog::logger>(std::string(target), sinks_);
            // Set before the logger is published in the map, so rules made earlier apply from its
            // first record.
            created->set_level(level_for(target));
            // Warnings and errors trigger a flush of the sinks as soon as they are logged; lower
            // levels wait for another flush.
            created->flush_on(spdlog::level::warn);
            it = loggers_.emplace(std::string(target), std::move(created)).first;
        }
        return it->second;
    }

    bool has_sinks() const { return !sinks_->sinks().empty(); }
    const std::shared_ptr<spdlog::sinks::dist_sink_mt>& sinks() const { return sinks_; }

    void set_default(Level level)
    {
        std::unique_lock lock(mutex_);
        default_ = level;
        apply_levels();
    }
    void set_rule(std::string_view prefix, Level level)
    {
        std::unique_lock lock(mutex_);
        rules_[std::string(prefix)] = level;
        apply_levels();
    }
    void clear_rules()
    {
        std::unique_lock lock(mutex_);
        rules_.clear();
        // The default goes back to Trace as well, so this undoes set_default along with the prefix
        // rules.
        default_ = Level::Trace;
        apply_levels();
    }

private:
    // Caller holds the lock.
    spdlog::level::level_enum level_for(std::string_view target) const
    {
        Level level = default_;
        std::size_t best = 0;
        for (const auto& [prefix, rule] : rules_) {
            // The longest match wins whatever the map order. With "qel_common" at Warn and
            // "qel_common::config" at Debug, the target "qel_common::config::store" matches at
            // lengths 10 and 18 and gets Debug. Starting from 0, `>=` also lets an empty prefix
            // match an empty target.
            if (prefix.size() >= best && is_prefix_of(prefix, target)) {
                best = prefix.size();
                level = rule;
            }
        }
        return to_spdlog(level);
    }
    void apply_levels()
    {
        // Loggers are kept once created, so a changed rule has to be pushed to them; level_for is
        // otherwise consulted only at creation.
        for (auto& [target, logger] : loggers_) {
            logger->set_level(level_for(target));
        }
    }

    mutable std::shared_mutex mutex_;
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers_;
    std::map<std::string, Level, std::less<>> rules_;
    Level default_ = Level::Trace;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks_ = std::make_shared<spdlog::sinks::dist_sink_mt>();
};

Registry& registry()
{
    // Never destroyed: threads and static destructors may still log or remove a sink while the
    // process exits.
    static Registry* instance = new Registry;
    return *instance;
}

const bool kResetRegistered = process_state::register_reset([] { registry().clear_rules(); });

} // namespace

void write(Level level, std::string_view target, std::string_view message, const std::source_location& where)
{
    auto& reg = registry();
    // Comes before the lookup, so logging with no sink installed creates no loggers.
    if (!reg.has_sinks()) {
        return;
    }
    auto logger = reg.logger(target);
    const auto spd_level = to_spdlog(level);
    if (!logger->should_log(spd_level)) {
        return;
    }
    // Passes the caller's own file, line and function; without this the record would carry no
    // source position.
    logger->log(spdlog::source_loc{where.file_name(), static_cast<int>(where.line()), where.function_name()}, spd_level,
                message);
}

bool enabled(std::string_view target, Level level)
{
    auto& reg = registry();
    // With no sink the answer is false before a logger is looked up, matching the early return in
    // write().
    return reg.has_sinks() && reg.logger(target)->should_log(to_spdlog(level));
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink)
{
    registry().sinks()->add_sink(std::move(sink));
}

void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink)
{
    registry().sinks()->remove_sink(sink);
}

void clear_sinks()
{
    // Empties the shared distributing sink in place; replacing the object would leave existing
    // loggers attached to the old one.
    registry().sinks()->set_sinks({});
}

void flush()
{
    // Flushes the sinks directly, without going through any target's logger or level.
    registry().sinks()->flush();
}

void set_default_level(Level level)
{
    registry().set_default(level);
}

void set_target_level(std::string_view target_prefix, Level level)
{
    registry().set_rule(target_prefix, level);
}

void clear_level_rules()
{
    registry().clear_rules();
}

} // namespace qel_common::log
