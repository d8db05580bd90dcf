/*
 * Builds tagged values: each factory sets the kind through one helper and then fills just the
 * fields that kind uses, leaving the others at their defaults. A reader must therefore look at the
 * kind first, since several kinds share a field.
 */
#include "core_value.h"

namespace standin_core {

namespace {

CoreValue of(CoreValue::Kind kind)
{
    CoreValue v;
    v.kind = kind;
    return v;
}

} // namespace

CoreValue CoreValue::boolean(bool v)
{
    auto out = of(Kind::Bool);
    out.flag = v;
    return out;
}

CoreValue CoreValue::int32(std::int32_t v)
{
    auto out = of(Kind::Int32);
    // Widened into the same 64-bit field that int64 uses, so only the kind tells the two apart.
    out.integer = v;
    return out;
}

CoreValue CoreValue::int64(std::int64_t v)
{
    auto out = of(Kind::Int64);
    out.integer = v;
    return out;
}

CoreValue CoreValue::float64(double v)
{
    auto out = of(Kind::Double);
    out.number = v;
    return out;
}

CoreValue CoreValue::text(std::string bytes)
{
    auto out = of(Kind::Text);
    out.bytes = std::move(bytes);
    return out;
}

CoreValue CoreValue::list(std::vector<CoreValue> items)
{
    auto out = of(Kind::List);
    out.items = std::move(items);
    return out;
}

CoreValue CoreValue::int32Array(std::vector<std::int32_t> elements, std::int32_t elementType)
{
    auto out = of(Kind::TypedArray);
    out.elements = std::move(elements);
    out.elementType = elementType;
    return out;
}

CoreValue CoreValue::externalInt32Array(std::vector<std::int32_t> elements, std::int32_t elementType)
{
    auto out = of(Kind::ExternalTypedArray);
    out.elements = std::move(elements);
    out.elementType = elementType;
    return out;
}

CoreValue CoreValue::nullText()
{
    return of(Kind::NullText);
}

CoreValue CoreValue::listWithNullItem()
{
    return of(Kind::ListWithNullItem);
}

// Carries a count but no items, so the two can disagree: listWithCount(3) has integer 3 and an
// empty items vector.
CoreValue CoreValue::listWithCount(std::int64_t count)
{
    auto out = of(Kind::ListWithCount);
    out.integer = count;
    return out;
}

CoreValue CoreValue::typedArrayWithoutData(std::int64_t count)
{
    auto out = of(Kind::TypedArrayWithoutData);
    out.integer = count;
    return out;
}

// The tag travels in integer, as the counts above do.
CoreValue CoreValue::unknownTag(std::int32_t tag)
{
    auto out = of(Kind::UnknownTag);
    out.integer = tag;
    return out;
}

} // namespace standin_core
