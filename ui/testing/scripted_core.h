#pragma once

// The stand-in core as the App's tests script it, by the typed API's method names: answers and
// failures, calls as "method(arg, …)", global streams by argument, option scopes and frames. Each
// one resets the core and loads the demo profile, its options file in a temporary home of its own.

#include <control.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::testing {

class ScriptedCore
{
public:
    using Json = nlohmann::ordered_json;

    ScriptedCore();
    ~ScriptedCore();
    ScriptedCore(const ScriptedCore&) = delete;
    ScriptedCore& operator=(const ScriptedCore&) = delete;

    // Standing and one-shot answers, a failure (ok false, or a posted failure for async calls),
    // or no reply at all; clearScript undoes all of them but the one-shot answers.
    void answer(std::string_view method, const Json& value);
    void answerOnce(std::string_view method, const Json& value);
    void fail(std::string_view method, std::string message);
    void never(std::string_view method);
    void clearScript(std::string_view method);

    std::vector<std::string> calls() const { return standin_core::formattedCalls(); }
    std::size_t callCount(std::string_view method) const;
    // The calls of these methods, in order.
    std::vector<std::string> callsOf(std::initializer_list<std::string_view> methods) const;
    void clearCalls() { standin_core::clearCalls(); }

    std::vector<std::string> streamArguments() const { return standin_core::globalStreamArguments(); }
    int postText(std::string_view argument, std::string text)
    {
        return standin_core::postText(argument, std::move(text));
    }

    std::optional<std::string> option(std::string_view scope, std::string_view key) const
    {
        return standin_core::profileOption(scope, key);
    }
    void setOption(std::string_view scope, std::string_view key, std::string value)
    {
        standin_core::setProfileOption(scope, key, std::move(value));
    }

    const std::filesystem::path& home() const { return m_home; }

private:
    std::string symbol(std::string_view method) const;

    std::filesystem::path m_home;
    ScriptedCore* m_previous;
};

} // namespace ui::testing
