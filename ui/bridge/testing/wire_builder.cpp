/*
 * Builds wire trees whose nodes, texts, item lists and arrays all live in the builder's deques.
 * Each value method takes a zeroed node from node(), fills the union member that goes with its tag
 * and returns a pointer into the deque. Appending to a deque leaves its elements where they are,
 * so earlier pointers stay valid as the tree grows. encode() goes the other way from copying and
 * turns a Value back into such a tree by calling the same methods.
 */
#include "wire_builder.h"

#include "i32_array.h"

#include <cstring>

namespace bridge::testing {

namespace {

// The context is the builder's plain int, so a Value that adopted an external array must be
// dropped before the builder is, and the count is not meant for concurrent releases.
void countRelease(std::int64_t, void* context)
{
    ++*static_cast<int*>(context);
}

} // namespace

WireValue* WireBuilder::node(std::int32_t tag)
{
    WireValue& v = m_nodes.emplace_back();
    // Zeroing clears the union too: nullText() and typedArrayWithoutData() rely on their pointers
    // being null without setting them.
    std::memset(&v, 0, sizeof v);
    v.tag = tag;
    return &v;
}

std::int32_t* WireBuilder::elements(const std::vector<std::int32_t>& values)
{
    auto& stored = m_arrays.emplace_back(values);
    // One spare element, so that an empty array still has an address.
    stored.push_back(0);
    return stored.data();
}

WireValue* WireBuilder::null()
{
    return node(WIRE_TAG_NULL);
}

WireValue* WireBuilder::boolean(std::uint8_t byte)
{
    auto* v = node(WIRE_TAG_BOOL);
    v->value.boolean = byte;
    return v;
}

WireValue* WireBuilder::int32(std::int32_t n)
{
    auto* v = node(WIRE_TAG_INT32);
    v->value.int32 = n;
    return v;
}

WireValue* WireBuilder::int64(std::int64_t n)
{
    auto* v = node(WIRE_TAG_INT64);
    v->value.int64 = n;
    return v;
}

WireValue* WireBuilder::float64(double d)
{
    auto* v = node(WIRE_TAG_DOUBLE);
    v->value.float64 = d;
    return v;
}

WireValue* WireBuilder::text(const std::string& bytes)
{
    auto* v = node(WIRE_TAG_TEXT);
    // Points into the stored string, not the argument. The wire form carries no length, so a
    // reader stops at the first zero byte.
    v->value.text = m_texts.emplace_back(bytes).data();
    return v;
}

WireValue* WireBuilder::nullText()
{
    return node(WIRE_TAG_TEXT);
}

WireValue* WireBuilder::list(const std::vector<WireValue*>& items)
{
    return listWithCount(static_cast<std::int64_t>(items.size()), items);
}

WireValue* WireBuilder::listWithCount(std::int64_t count, const std::vector<WireValue*>& items)
{
    auto* v = node(WIRE_TAG_LIST);
    auto& stored = m_lists.emplace_back(items);
    // The spare entry gives an empty list an item address as well; it is not part of the count.
    stored.push_back(nullptr);
    v->value.list.count = count;
    v->value.list.items = stored.data();
    return v;
}

WireValue* WireBuilder::typedArray(std::int32_t type, const std::vector<std::int32_t>& values)
{
    auto* v = node(WIRE_TAG_TYPED_ARRAY);
    v->value.typed_array.type = type;
    v->value.typed_array.count = static_cast<std::int64_t>(values.size());
    v->value.typed_array.data = elements(values);
    return v;
}

WireValue* WireBuilder::typedArrayWithoutData(std::int32_t type, std::int64_t count)
{
    auto* v = node(WIRE_TAG_TYPED_ARRAY);
    v->value.typed_array.type = type;
    v->value.typed_array.count = count;
    return v;
}

WireValue* WireBuilder::externalArray(std::int32_t type, const std::vector<std::int32_t>& values)
{
    auto* v = node(WIRE_TAG_EXTERNAL_TYPED_ARRAY);
    auto& array = v->value.external_typed_array;
    array.type = type;
    array.count = static_cast<std::int64_t>(values.size());
    array.data = elements(values);
    array.release_context = m_releases.get();
    array.release = &countRelease;
    return v;
}

WireValue* WireBuilder::tag(std::int32_t t)
{
    return node(t);
}

// Recurses through lists and rebuilds each node by kind. A Malformed node becomes tag -1, and a
// typed array of another element type keeps its type and count but loses its data, so neither is
// sure to copy back to an equal Value.
WireValue* WireBuilder::encode(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return null();
    case Value::Kind::Bool:
        return boolean(value.asBool() ? 1 : 0);
    case Value::Kind::Int32:
        return int32(static_cast<std::int32_t>(value.asInteger()));
    case Value::Kind::Int64:
        return int64(value.asInteger());
    case Value::Kind::Double:
        return float64(value.asDouble());
    case Value::Kind::Text:
        return text(value.asText());
    case Value::Kind::List: {
        std::vector<WireValue*> items;
        for (const auto& item : value.items()) {
            items.push_back(encode(item));
        }
        return list(items);
    }
    case Value::Kind::TypedArray:
    case Value::Kind::ExternalTypedArray:
        if (value.elementType() != WIRE_ELEMENT_INT32) {
            return typedArrayWithoutData(value.elementType(), value.elementCount());
        }
        if (value.kind() == Value::Kind::ExternalTypedArray) {
            return externalArray(value.elementType(), value.int32Elements().toVector());
        }
        return typedArray(value.elementType(), value.int32Elements().toVector());
    case Value::Kind::Malformed:
        return tag(-1);
    }
    return null();
}

} // namespace bridge::testing
