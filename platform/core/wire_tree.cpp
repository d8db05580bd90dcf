/*
 * Turns a CoreValue into a tree of WireValue nodes on the C heap, and takes such a tree down
 * again. buildTree makes one node per value and recurses through lists; freeTree follows the tags
 * to free what each node owns. Both must agree on ownership, and the memory must come from malloc
 * or calloc because free releases it. Some kinds build irregular nodes on purpose, such as a text
 * without characters or a tag given as a bare number.
 */
#include "wire_tree.h"

#include <cstdlib>
#include <cstring>

namespace standin_core {

namespace {

// The node is zeroed, so pointers and counts that a case does not set read as null and 0; the
// irregular kinds rely on this.
WireValue* node(std::int32_t tag)
{
    auto* v = static_cast<WireValue*>(std::calloc(1, sizeof(WireValue)));
    v->tag = tag;
    return v;
}

void* copyElements(const std::vector<std::int32_t>& elements)
{
    // The extra byte keeps the request above zero for an empty vector, whose data() may be null
    // and is therefore not passed to memcpy. Three elements ask for 13 bytes and fill 12.
    void* data = std::malloc(elements.size() * sizeof(std::int32_t) + 1);
    if (!elements.empty()) {
        std::memcpy(data, elements.data(), elements.size() * sizeof(std::int32_t));
    }
    return data;
}

} // namespace

WireValue* buildTree(const CoreValue& value, const ExternalAdopter& adoptExternal)
{
    using Kind = CoreValue::Kind;
    switch (value.kind) {
    case Kind::Null:
        return node(WIRE_TAG_NULL);
    case Kind::Bool: {
        auto* v = node(WIRE_TAG_BOOL);
        v->value.boolean = value.flag ? 1 : 0;
        return v;
    }
    case Kind::Int32: {
        auto* v = node(WIRE_TAG_INT32);
        // A number outside the 32-bit range does not survive this cast.
        v->value.int32 = static_cast<std::int32_t>(value.integer);
        return v;
    }
    case Kind::Int64: {
        auto* v = node(WIRE_TAG_INT64);
        v->value.int64 = value.integer;
        return v;
    }
    case Kind::Double: {
        auto* v = node(WIRE_TAG_DOUBLE);
        v->value.float64 = value.number;
        return v;
    }
    case Kind::Text: {
        auto* v = node(WIRE_TAG_TEXT);
        // The extra byte holds the terminator that c_str() supplies. No length is stored, so a
        // reader of the C string stops at the first zero byte.
        v->value.text = static_cast<char*>(std::malloc(value.bytes.size() + 1));
        std::memcpy(v->value.text, value.bytes.c_str(), value.bytes.size() + 1);
        return v;
    }
    case Kind::List: {
        auto* v = node(WIRE_TAG_LIST);
        v->value.list.count = static_cast<std::int64_t>(value.items.size());
        // The spare slot gives an empty list a real allocation too; count leaves it out.
        v->value.list.items = static_cast<WireValue**>(std::calloc(value.items.size() + 1, sizeof(WireValue*)));
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            v->value.list.items[i] = buildTree(value.items[i], adoptExternal);
        }
        return v;
    }
    case Kind::TypedArray: {
        auto* v = node(WIRE_TAG_TYPED_ARRAY);
        v->value.typed_array.type = value.elementType;
        v->value.typed_array.count = static_cast<std::int64_t>(value.elements.size());
        v->value.typed_array.data = copyElements(value.elements);
        return v;
    }
    case Kind::ExternalTypedArray: {
        auto* v = node(WIRE_TAG_EXTERNAL_TYPED_ARRAY);
        auto& array = v->value.external_typed_array;
        array.type = value.elementType;
        array.count = static_cast<std::int64_t>(value.elements.size());
        array.data = copyElements(value.elements);
        // Called once for each external array, nested ones included, after the data is copied. The
        // context it returns is stored beside the release function.
        array.release_context = adoptExternal(array.data, array.count);
        array.release = &releaseExternal;
        return v;
    }
    case Kind::NullText:
        // The text pointer stays null, unlike an empty Text, which points to a lone terminator.
        return node(WIRE_TAG_TEXT);
    case Kind::ListWithNullItem: {
        auto* v = node(WIRE_TAG_LIST);
        v->value.list.count = 1;
        // The single zeroed slot is the null item; freeTree returns at once on null.
        v->value.list.items = static_cast<WireValue**>(std::calloc(1, sizeof(WireValue*)));
        return v;
    }
    case Kind::ListWithCount: {
        auto* v = node(WIRE_TAG_LIST);
        v->value.list.count = value.integer;
        v->value.list.items = static_cast<WireValue**>(std::calloc(1, sizeof(WireValue*)));
        return v;
    }
    case Kind::TypedArrayWithoutData: {
        auto* v = node(WIRE_TAG_TYPED_ARRAY);
        v->value.typed_array.type = value.elementType;
        v->value.typed_array.count = value.integer;
        // The count is set while data stays null, and free accepts null.
        return v;
    }
    case Kind::UnknownTag:
        // The number becomes the tag as it is. If it matches no case in freeTree, only the node is
        // freed.
        return node(static_cast<std::int32_t>(value.integer));
    }
    return node(WIRE_TAG_NULL);
}

void freeTree(WireValue* value)
{
    if (value == nullptr) {
        return;
    }
    switch (value->tag) {
    case WIRE_TAG_TEXT:
        std::free(value->value.text);
        break;
    case WIRE_TAG_LIST:
        for (std::int64_t i = 0; i < value->value.list.count && value->value.list.items != nullptr; ++i) {
            // Children go before the item array, since that array holds the only pointers to them.
            freeTree(value->value.list.items[i]);
        }
        std::free(value->value.list.items);
        break;
    case WIRE_TAG_TYPED_ARRAY:
        std::free(value->value.typed_array.data);
        break;
    // Scalars own nothing beyond the node. An external typed array also lands here: its data is
    // not freed with the tree but left to its release function.
    default:
        break;
    }
    std::free(value);
}

} // namespace standin_core
