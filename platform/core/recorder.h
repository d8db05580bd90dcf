#pragma once

// What the generated wire_ exports use: the function table and the recorder that reads, records
// and frees each argument record, then answers the call.

#include "control.h"
#include "core_abi.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace standin_core {

enum class CallKind
{
    Sync,
    Async,
    Stream,
};

enum class ResultType
{
    Nothing,
    Text,
    OptionalText,
    Bool,
    OptionalBool,
    I32,
    I64,
    Usize,
    OptionalI32,
    F64,
    TextList,
    OptionalI32List,
    EventToUI,
};

struct FunctionInfo
{
    const char* symbol;
    const char* method; // of the typed API
    CallKind kind;
    ResultType result;
};

extern const FunctionInfo kFunctions[];
extern const std::size_t kFunctionCount;

const FunctionInfo* functionBySymbol(std::string_view symbol);

struct StreamPost;

class Recorder
{
public:
    Recorder(std::size_t function, std::optional<std::int64_t> port);

    void sessionId(const char* name, wire_uint_8_list* record);
    void text(const char* name, wire_uint_8_list* record);
    void optionalText(const char* name, wire_uint_8_list* record);
    void boolean(const char* name, bool value);
    void i32(const char* name, std::int32_t value);
    void u32(const char* name, std::uint32_t value);
    void usize(const char* name, std::uintptr_t value);
    void i32List(const char* name, wire_int_32_list* record);
    void textList(const char* name, wire_StringList* record);

    WireValue* answerSync();
    void answerAsync();
    void openStream();

private:
    // Every source of answers in their order (control.h), the empty value last.
    Answer answerOf(std::vector<StreamPost>& posts);
    void record();
    RecordedArgument& add(const char* name, const char* type);
    void bytesArgument(const char* name, const char* type, wire_uint_8_list* record);

    std::size_t m_function;
    RecordedCall m_call;
};

} // namespace standin_core
