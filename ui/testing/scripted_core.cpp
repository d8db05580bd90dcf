#include "scripted_core.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

namespace ui::testing {
namespace {

// The newest live one; the core is process-wide, so only it resets the core when it goes.
ScriptedCore*& newest()
{
    static ScriptedCore* current = nullptr;
    return current;
}

// The process id separates parallel test runs and the serial separates instances within one:
// process 412 gets varno_core_home_412_0, then varno_core_home_412_1. Removing first clears what
// an earlier process with the same id left.
std::filesystem::path freshHome()
{
    static std::atomic<int> serial{0};
    auto home = std::filesystem::temp_directory_path() /
                ("varno_core_home_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    return home;
}

} // namespace

ScriptedCore::ScriptedCore()
    : m_home(freshHome())
    , m_previous(newest())
{
    standin_core::reset();
    EXPECT_TRUE(standin_core::loadProfile("demo", m_home));
    // Tests reach real servers only when they ask for it.
    standin_core::setHttpEngine(false);
    newest() = this;
}

ScriptedCore::~ScriptedCore()
{
    if (newest() == this) {
        for (const auto& fault : standin_core::reset().faults) {
            ADD_FAILURE() << "core fault: " << fault;
        }
        newest() = m_previous;
    }
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_home, ec);
}

std::string ScriptedCore::symbol(std::string_view method) const
{
    const auto found = standin_core::symbolOf(method);
    // An unknown name fails the test but does not stop it; the caller goes on with an empty
    // symbol.
    EXPECT_FALSE(found.empty()) << "the core has no method " << method;
    return std::string(found);
}

void ScriptedCore::answer(std::string_view method, const Json& value)
{
    const auto s = symbol(method);
    auto v = standin_core::valueFromJson(s, value.dump());
    // ASSERT returns from this method only, so the test continues and the answer set before stays.
    ASSERT_TRUE(v) << value.dump() << " does not fit " << method;
    standin_core::setAnswer(s, standin_core::Answer::value(std::move(*v)));
}

void ScriptedCore::answerOnce(std::string_view method, const Json& value)
{
    const auto s = symbol(method);
    auto v = standin_core::valueFromJson(s, value.dump());
    ASSERT_TRUE(v) << value.dump() << " does not fit " << method;
    standin_core::queueAnswer(s, standin_core::Answer::value(std::move(*v)));
}

void ScriptedCore::fail(std::string_view method, std::string message)
{
    standin_core::setAnswer(symbol(method), standin_core::Answer::failure(std::move(message)));
}

void ScriptedCore::never(std::string_view method)
{
    standin_core::setReplyMode(symbol(method), standin_core::ReplyMode::Never);
}

void ScriptedCore::clearScript(std::string_view method)
{
    const auto s = symbol(method);
    standin_core::clearAnswer(s);
    // `never` sets a reply mode, not an answer, so clearing the answer alone would leave the
    // method silent.
    standin_core::setReplyMode(s, standin_core::ReplyMode::Immediate);
}

std::size_t ScriptedCore::callCount(std::string_view method) const
{
    const auto s = symbol(method);
    std::size_t n = 0;
    for (const auto& call : standin_core::calls()) {
        n += call.symbol == s ? 1 : 0;
    }
    return n;
}

std::vector<std::string> ScriptedCore::callsOf(std::initializer_list<std::string_view> methods) const
{
    std::vector<std::string> out;
    for (const auto& call : calls()) {
        for (auto method : methods) {
            // The parenthesis ends the name, so "close" does not match "closeAll(1)".
            if (call.starts_with(std::string(method) + "(")) {
                out.push_back(call);
            }
        }
    }
    return out;
}

} // namespace ui::testing
