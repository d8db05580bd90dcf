#pragma once

// The bridge's own copy of a WireValue tree. The post function copies every message before it
// returns, since the core frees its tree afterwards; a shape that would be unsafe to read (a null
// text or item, a negative count) is kept as a Malformed node, so that the call or stream it
// belongs to fails when decoded instead of the process crashing.

#include "core_abi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bridge {

class I32Array;

class Value
{
public:
    enum class Kind
    {
        Null,
        Bool,
        Int32,
        Int64,
        Double,
        Text,
        List,
        TypedArray,
        ExternalTypedArray,
        Malformed,
    };

    Value() = default;
    static Value null() { return {}; }
    static Value boolean(bool v);
    static Value int32(std::int32_t v);
    static Value int64(std::int64_t v);
    static Value float64(double v);
    static Value text(std::string bytes);
    static Value list(std::vector<Value> items);
    static Value int32Array(std::vector<std::int32_t> elements);
    static Value malformed(std::string reason);

    // Copies the tree; the elements of external typed arrays are adopted, not copied.
    static Value copyFrom(const WireValue* wire);

    Kind kind() const { return m_kind; }
    bool isInteger() const { return m_kind == Kind::Int32 || m_kind == Kind::Int64; }
    bool asBool() const { return m_bool; }
    std::int64_t asInteger() const { return m_integer; }
    double asDouble() const { return m_double; }
    // Text bytes as the core sent them, or the reason of a Malformed node.
    const std::string& asText() const { return m_text; }
    const std::vector<Value>& items() const { return m_items; }
    std::vector<Value>& items() { return m_items; }
    // Typed arrays: the element type code and count; the elements when the code is 6.
    std::int32_t elementType() const { return m_elementType; }
    std::int64_t elementCount() const { return m_elementCount; }
    I32Array int32Elements() const;

    // A short description for error messages, such as "a list of 2 items".
    std::string describe() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    static Value copyNode(const WireValue* wire, int depth);
    static Value copyList(const WireList& list, int depth);
    static Value copyTypedArray(const WireTypedArray& array);
    static Value adoptExternal(const WireExternalTypedArray& array);

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    std::int64_t m_integer = 0;
    double m_double = 0;
    std::string m_text;
    std::vector<Value> m_items;
    std::int32_t m_elementType = 0;
    std::int64_t m_elementCount = 0;
    const std::int32_t* m_elements = nullptr;
    std::shared_ptr<const void> m_storage;
};

} // namespace bridge
