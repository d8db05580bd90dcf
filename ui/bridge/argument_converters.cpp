/*
 * Builds the core's argument records in storage the core allocates. Each builder binds its
 * allocator, checks that the count fits 32 bits, asks for the storage, checks what came back and
 * then copies. Text and session ids share bytes(), and textList() makes one such record per item.
 * A failure at any step comes back as a BridgeError instead of a record.
 */
#include "argument_converters.h"

#include <cstring>
#include <limits>

namespace bridge {

namespace {

// The allocators take a signed 32-bit count, so 2147483647 elements is the most one record can
// hold.
constexpr auto kMaxCount = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

BridgeError tooLong(const char* function, std::size_t count)
{
    return bridgeFailure(std::string(function) + ": " + std::to_string(count) +
                         " elements do not fit a 32-bit element count");
}

BridgeError noStorage(const char* function, std::size_t count)
{
    return bridgeFailure(std::string(function) + ": the core gave no storage for " + std::to_string(count) +
                         " elements");
}

} // namespace

Result<wire_uint_8_list*, BridgeError> ArgumentConverters::bytes(const void* data, std::size_t size)
{
    auto make = m_wire.bind(m_wire.slots().new_uint_8_list_0);
    if (!make) {
        return std::move(make).error();
    }
    // Must come before the cast below, which would turn a larger size into a wrong or negative
    // count.
    if (size > kMaxCount) {
        return tooLong("new_uint_8_list_0", size);
    }
    wire_uint_8_list* record = (*make)(static_cast<std::int32_t>(size));
    // A null ptr is accepted for size 0 only; the record itself must exist even then.
    if (record == nullptr || (size > 0 && record->ptr == nullptr)) {
        return noStorage("new_uint_8_list_0", size);
    }
    // An empty string_view may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (size > 0) {
        std::memcpy(record->ptr, data, size);
    }
    return record;
}

Result<wire_uint_8_list*, BridgeError> ArgumentConverters::text(std::string_view utf8)
{
    return bytes(utf8.data(), utf8.size());
}

Result<wire_uint_8_list*, BridgeError> ArgumentConverters::optionalText(const std::optional<std::string>& utf8)
{
    if (!utf8) {
        // The cast makes this a successful result holding null, distinct from an error.
        return static_cast<wire_uint_8_list*>(nullptr);
    }
    return text(*utf8);
}

Result<wire_uint_8_list*, BridgeError> ArgumentConverters::sessionId(const SessionId& id)
{
    // Sends the id's raw bytes, not its hyphenated text.
    return bytes(id.bytes().data(), id.bytes().size());
}

Result<wire_StringList*, BridgeError> ArgumentConverters::textList(const std::vector<std::string>& items)
{
    auto make = m_wire.bind(m_wire.slots().new_StringList_0);
    if (!make) {
        return std::move(make).error();
    }
    if (items.size() > kMaxCount) {
        return tooLong("new_StringList_0", items.size());
    }
    wire_StringList* list = (*make)(static_cast<std::int32_t>(items.size()));
    if (list == nullptr || (!items.empty() && list->ptr == nullptr)) {
        return noStorage("new_StringList_0", items.size());
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Each item gets its own record, and the list stores just the pointer to it.
        auto item = text(items[i]);
        if (!item) {
            return std::move(item).error();
        }
        list->ptr[i] = *item;
    }
    return list;
}

Result<wire_int_32_list*, BridgeError> ArgumentConverters::i32List(const std::vector<std::int32_t>& items)
{
    auto make = m_wire.bind(m_wire.slots().new_int_32_list_0);
    if (!make) {
        return std::move(make).error();
    }
    if (items.size() > kMaxCount) {
        return tooLong("new_int_32_list_0", items.size());
    }
    wire_int_32_list* list = (*make)(static_cast<std::int32_t>(items.size()));
    if (list == nullptr || (!items.empty() && list->ptr == nullptr)) {
        return noStorage("new_int_32_list_0", items.size());
    }
    // Checked before the copy and for empty lists too, where a null ptr passes as address 0.
    if (reinterpret_cast<std::uintptr_t>(list->ptr) % alignof(std::int32_t) != 0) {
        return bridgeFailure("new_int_32_list_0: the core's storage is not aligned to 4 bytes");
    }
    if (!items.empty()) {
        // The size is in bytes: 3 items copy 12.
        std::memcpy(list->ptr, items.data(), items.size() * sizeof(std::int32_t));
    }
    return list;
}

} // namespace bridge
