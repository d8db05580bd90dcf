#pragma once

// Every typed method with sample values and the call the core must record for it; generated
// from the function table into method_samples.cpp.

#include "control.h"
#include "tarnwick_impl.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bridge::testing {

enum class CallKind
{
    Sync,
    Async,
    Stream,
};

using Subscriptions = std::vector<Subscription>;

struct MethodSample
{
    const char* symbol;
    const char* method;
    CallKind kind;
    std::function<void(TarnwickImpl& api, Subscriptions& streams)> call;
    std::vector<standin_core::RecordedArgument> expected;
};

std::vector<MethodSample> methodSamples();

// The parse result is dereferenced unchecked, so the literal must stay a valid session id.
inline const SessionId kSampleSession = *SessionId::parse("0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0");

inline standin_core::RecordedArgument text(const char* type, std::string bytes)
{
    standin_core::RecordedArgument a;
    a.type = type;
    a.bytes = std::move(bytes);
    return a;
}

// Expects the raw bytes of the id, not its hyphenated text; building the string from a range keeps
// zero bytes.
inline standin_core::RecordedArgument sessionBytes()
{
    const auto& b = kSampleSession.bytes();
    return text("session_id", std::string(b.begin(), b.end()));
}

inline standin_core::RecordedArgument absent()
{
    standin_core::RecordedArgument a;
    a.type = "optional_text";
    a.isNull = true;
    return a;
}

inline standin_core::RecordedArgument bytesOrInt(const char* type, std::int64_t value)
{
    standin_core::RecordedArgument a;
    a.type = type;
    a.integer = value;
    return a;
}

inline standin_core::RecordedArgument ints(std::vector<std::int32_t> values)
{
    standin_core::RecordedArgument a;
    a.type = "i32_list";
    a.integers = std::move(values);
    return a;
}

inline standin_core::RecordedArgument texts(std::vector<std::string> values)
{
    standin_core::RecordedArgument a;
    a.type = "text_list";
    a.texts = std::move(values);
    return a;
}

inline standin_core::RecordedArgument expect(const char* name, standin_core::RecordedArgument a)
{
    a.name = name;
    return a;
}

// The handler ignores its items; storing the subscription lets it live on after the call returns.
template <class T>
void keep(Subscriptions& streams, Stream<T> stream)
{
    streams.push_back(stream.listen([](T) {}));
}

} // namespace bridge::testing
