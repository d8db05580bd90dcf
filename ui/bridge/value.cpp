/*
 * Turns the core's wire tree into a Value tree that stays readable after the core frees its own.
 * copyFrom() walks the tree through copyNode(), which picks a factory by tag and recurses through
 * copyList(); a shape it cannot read becomes a Malformed node in its place, while its siblings are
 * still copied. Array elements sit behind m_storage, a shared owner of either a copied vector or
 * the core's external elements. Copies of a Value therefore share the elements, and the last
 * holder frees them.
 */
#include "value.h"

#include "i32_array.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace bridge {

namespace {

// Deeper trees than any result the program decodes are refused, so a cyclic tree cannot recurse
// without end.
constexpr int kMaxDepth = 64;

// The core's elements of an external typed array, released once when the last holder lets go.
struct ExternalElements
{
    ExternalElements(std::int64_t elementCount, void* releaseContext, WireReleaseFn releaseFunction)
        : count(elementCount)
        , context(releaseContext)
        , release(releaseFunction)
    {}
    ExternalElements(const ExternalElements&) = delete;
    ExternalElements& operator=(const ExternalElements&) = delete;

    std::int64_t count;
    void* context;
    WireReleaseFn release;

    ~ExternalElements()
    {
        if (release != nullptr) {
            release(count, context);
        }
    }
};

} // namespace

Value Value::copyFrom(const WireValue* wire)
{
    return copyNode(wire, 0);
}

// The root has depth 0 and each list adds one, so nodes at depth 64 are still copied and those at
// 65 become Malformed. The null check comes first because a list may hold null items.
Value Value::copyNode(const WireValue* wire, int depth)
{
    if (wire == nullptr) {
        return malformed("a null value");
    }
    if (depth > kMaxDepth) {
        return malformed("a tree nested too deeply");
    }
    switch (wire->tag) {
    case WIRE_TAG_NULL:
        return null();
    case WIRE_TAG_BOOL:
        // Any nonzero byte counts as true, so a byte of 2 copies as true and encodes back as 1.
        return boolean(wire->value.boolean != 0);
    case WIRE_TAG_INT32:
        return int32(wire->value.int32);
    case WIRE_TAG_INT64:
        return int64(wire->value.int64);
    case WIRE_TAG_DOUBLE:
        return float64(wire->value.float64);
    case WIRE_TAG_TEXT:
        if (wire->value.text == nullptr) {
            return malformed("a text without bytes");
        }
        // Copies up to the first zero byte. The bytes are not checked for valid UTF-8 here.
        return text(std::string(wire->value.text));
    case WIRE_TAG_LIST:
        return copyList(wire->value.list, depth);
    case WIRE_TAG_TYPED_ARRAY:
        return copyTypedArray(wire->value.typed_array);
    case WIRE_TAG_EXTERNAL_TYPED_ARRAY:
        return adoptExternal(wire->value.external_typed_array);
    default:
        return malformed("an unknown tag " + std::to_string(wire->tag));
    }
}

Value Value::copyList(const WireList& list, int depth)
{
    if (list.count < 0) {
        return malformed("a list with a negative count");
    }
    if (list.count > 0 && list.items == nullptr) {
        return malformed("a list without items");
    }
    std::vector<Value> items;
    // The reservation is capped because the count comes from the wire: a count of 5000 reserves
    // 1024 slots and the vector grows from there as items are copied.
    items.reserve(static_cast<std::size_t>(std::min<std::int64_t>(list.count, 1024)));
    for (std::int64_t i = 0; i < list.count; ++i) {
        // A bad item takes its slot as a Malformed node, so the indexes of the other items do not
        // shift.
        items.push_back(copyNode(list.items[i], depth + 1));
    }
    return Value::list(std::move(items));
}

Value Value::copyTypedArray(const WireTypedArray& array)
{
    if (array.count < 0) {
        return malformed("a typed array with a negative count");
    }
    if (array.count > 0 && array.data == nullptr) {
        return malformed("a typed array without elements");
    }
    if (array.type != WIRE_ELEMENT_INT32) {
        // No result uses other element types, so their size is unknown and nothing is copied.
        Value out;
        out.m_kind = Kind::TypedArray;
        out.m_elementType = array.type;
        out.m_elementCount = array.count;
        return out;
    }
    std::vector<std::int32_t> elements(static_cast<std::size_t>(array.count));
    // An empty array may come with null data, which memcpy must not be given. Copying bytes also
    // means the source need not be aligned, unlike in adoptExternal().
    if (!elements.empty()) {
        std::memcpy(elements.data(), array.data, elements.size() * sizeof(std::int32_t));
    }
    return int32Array(std::move(elements));
}

Value Value::adoptExternal(const WireExternalTypedArray& array)
{
    if (array.count < 0) {
        return malformed("an external typed array with a negative count");
    }
    if (array.count > 0 && array.data == nullptr) {
        return malformed("an external typed array without elements");
    }
    // Adopted before any further check, so that the core's elements are released in every case.
    auto owner = std::make_shared<ExternalElements>(array.count, array.release_context, array.release);
    // Adopted elements are read in place through an int32 pointer, so their address must be a
    // multiple of that type's alignment. Other element types are not read and skip the check.
    if (array.type == WIRE_ELEMENT_INT32 && reinterpret_cast<std::uintptr_t>(array.data) % alignof(std::int32_t) != 0) {
        Value out = malformed("an external typed array with misaligned elements");
        // The Malformed node holds the owner, so release runs when the last copy of that node
        // goes.
        out.m_storage = std::move(owner);
        return out;
    }
    Value out;
    out.m_kind = Kind::ExternalTypedArray;
    out.m_elementType = array.type;
    out.m_elementCount = array.count;
    // The cast is made for other element types as well; int32Elements() checks the type before it
    // hands the pointer out.
    out.m_elements = static_cast<const std::int32_t*>(array.data);
    out.m_storage = std::move(owner);
    return out;
}

Value Value::boolean(bool v)
{
    Value out;
    out.m_kind = Kind::Bool;
    out.m_bool = v;
    return out;
}

Value Value::int32(std::int32_t v)
{
    Value out;
    out.m_kind = Kind::Int32;
    out.m_integer = v;
    return out;
}

Value Value::int64(std::int64_t v)
{
    Value out;
    out.m_kind = Kind::Int64;
    out.m_integer = v;
    return out;
}

Value Value::float64(double v)
{
    Value out;
    out.m_kind = Kind::Double;
    out.m_double = v;
    return out;
}

Value Value::text(std::string bytes)
{
    Value out;
    out.m_kind = Kind::Text;
    out.m_text = std::move(bytes);
    return out;
}

Value Value::list(std::vector<Value> items)
{
    Value out;
    out.m_kind = Kind::List;
    out.m_items = std::move(items);
    return out;
}

Value Value::int32Array(std::vector<std::int32_t> elements)
{
    // The vector moves to the heap before its address is taken, so m_elements stays valid when the
    // Value is copied or moved.
    auto storage = std::make_shared<std::vector<std::int32_t>>(std::move(elements));
    Value out;
    out.m_kind = Kind::TypedArray;
    out.m_elementType = WIRE_ELEMENT_INT32;
    out.m_elementCount = static_cast<std::int64_t>(storage->size());
    out.m_elements = storage->data();
    out.m_storage = std::move(storage);
    return out;
}

Value Value::malformed(std::string reason)
{
    Value out;
    out.m_kind = Kind::Malformed;
    out.m_text = std::move(reason);
    return out;
}

// Passes m_storage along with the pointer, since that owner is what keeps the elements alive.
// Arrays of another element type, and those with a null pointer, give an empty result.
I32Array Value::int32Elements() const
{
    if (m_elements == nullptr || m_elementType != WIRE_ELEMENT_INT32) {
        return {};
    }
    return I32Array({m_elements, static_cast<std::size_t>(m_elementCount)}, m_storage);
}

std::string Value::describe() const
{
    switch (m_kind) {
    case Kind::Null:
        return "null";
    case Kind::Bool:
        return "a bool";
    case Kind::Int32:
        return "a 32-bit integer";
    case Kind::Int64:
        return "a 64-bit integer";
    case Kind::Double:
        return "a double";
    case Kind::Text:
        return "a text";
    case Kind::List:
        return "a list of " + std::to_string(m_items.size()) + " items";
    case Kind::TypedArray:
        return "a typed array of element type " + std::to_string(m_elementType);
    case Kind::ExternalTypedArray:
        return "an external typed array of element type " + std::to_string(m_elementType);
    case Kind::Malformed:
        return m_text;
    }
    return "an unknown value";
}

// Kinds must match first, so an Int32 of 5 differs from an Int64 of 5, and a copied array differs
// from an external one with the same elements.
bool operator==(const Value& a, const Value& b)
{
    if (a.m_kind != b.m_kind) {
        return false;
    }
    switch (a.m_kind) {
    case Value::Kind::Null:
        return true;
    case Value::Kind::Bool:
        return a.m_bool == b.m_bool;
    case Value::Kind::Int32:
    case Value::Kind::Int64:
        return a.m_integer == b.m_integer;
    case Value::Kind::Double:
        // Bit patterns, so that a NaN equals its own copy.
        return std::memcmp(&a.m_double, &b.m_double, sizeof(double)) == 0;
    case Value::Kind::Text:
    case Value::Kind::Malformed:
        return a.m_text == b.m_text;
    case Value::Kind::List:
        return a.m_items == b.m_items;
    case Value::Kind::TypedArray:
    case Value::Kind::ExternalTypedArray:
        // For other element types both element views are empty, so type and count alone decide.
        return a.m_elementType == b.m_elementType && a.m_elementCount == b.m_elementCount &&
               a.int32Elements() == b.int32Elements();
    }
    return false;
}

} // namespace bridge
