#pragma once

// A value the stand-in core hands over, before it becomes a WireValue tree in the core's memory.

#include <cstdint>
#include <string>
#include <vector>

namespace standin_core {

class CoreValue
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
        TypedArray,         // tag 7, copied by the UI
        ExternalTypedArray, // tag 8, used in place and released by the UI
        // Shapes a sound core never sends, for the tests of the UI's decoder.
        NullText,
        ListWithNullItem,
        ListWithCount,
        TypedArrayWithoutData,
        UnknownTag,
    };

    CoreValue() = default;
    static CoreValue null() { return {}; }
    static CoreValue boolean(bool v);
    static CoreValue int32(std::int32_t v);
    static CoreValue int64(std::int64_t v);
    static CoreValue float64(double v);
    static CoreValue text(std::string bytes);
    static CoreValue list(std::vector<CoreValue> items);
    static CoreValue int32Array(std::vector<std::int32_t> elements, std::int32_t elementType = 6);
    static CoreValue externalInt32Array(std::vector<std::int32_t> elements, std::int32_t elementType = 6);

    static CoreValue nullText();
    static CoreValue listWithNullItem();
    static CoreValue listWithCount(std::int64_t count);
    static CoreValue typedArrayWithoutData(std::int64_t count);
    static CoreValue unknownTag(std::int32_t tag);

    Kind kind = Kind::Null;
    bool flag = false;
    std::int64_t integer = 0;
    double number = 0;
    std::string bytes;
    std::vector<CoreValue> items;
    std::vector<std::int32_t> elements;
    std::int32_t elementType = 6;
};

} // namespace standin_core
