/*
 * Opens the core's sync answers and sets up or gives up an instance's platform. An answer is a
 * list [payload, ok]: soundPayload serves the usual case without a copy, and openSyncReturn copies
 * and checks the others to say what is wrong.
 */
#include "tarnwick_platform.h"

namespace bridge {

namespace detail {

BridgeError syncAbort(std::string message, std::string trace)
{
    return BridgeError{kExecuteSyncAbort, std::move(message), Value::text(std::move(trace))};
}

const WireValue* soundPayload(const WireValue* returned)
{
    // The tag and count are tested before the items are read, since the value is a union. The
    // result points into the answer, so it must be used before the answer is freed.
    const bool sound =
        returned->tag == WIRE_TAG_LIST && returned->value.list.count == 2 && returned->value.list.items != nullptr &&
        returned->value.list.items[0] != nullptr && returned->value.list.items[1] != nullptr &&
        returned->value.list.items[1]->tag == WIRE_TAG_BOOL && returned->value.list.items[1]->value.boolean != 0;
    return sound ? returned->value.list.items[0] : nullptr;
}

Result<Value, BridgeError> openSyncReturn(const WireValue* returned, std::string_view symbolName)
{
    const std::string symbol(symbolName);
    Value envelope = Value::copyFrom(returned);
    if (envelope.kind() != Value::Kind::List || envelope.items().size() != 2) {
        return syncAbort(symbol + ": expected [payload, ok], got " + envelope.describe(), "decoding " + symbol);
    }
    auto& items = envelope.items();
    if (items[1].kind() != Value::Kind::Bool) {
        return syncAbort(symbol + ": expected a bool ok as the second item, got " + items[1].describe(),
                         "decoding " + symbol);
    }
    // With ok false the payload is the core's own message: [text, false] becomes a kExecuteSync
    // error, while a malformed answer becomes kExecuteSyncAbort.
    if (!items[1].asBool()) {
        if (items[0].kind() != Value::Kind::Text) {
            return syncAbort(symbol + ": expected a text with ok false, got " + items[0].describe(),
                             "decoding " + symbol);
        }
        return BridgeError{kExecuteSync, repairUtf8(items[0].asText()), Value::null()};
    }
    return std::move(items[0]);
}

} // namespace detail

Result<std::unique_ptr<TarnwickPlatform>, BridgeError> TarnwickPlatform::create(BridgeInstance& instance,
                                                                                SymbolLookup lookup)
{
    // Claimed before construction, so a refused call never runs the destructor that would release
    // the holder's claim.
    if (!instance.claimPlatform()) {
        return bridgeFailure("this UI instance already has a TarnwickPlatform");
    }
    std::unique_ptr<TarnwickPlatform> platform(new TarnwickPlatform(instance, std::move(lookup)));
    auto store = platform->m_wire.bind(platform->m_wire.slots().store_post_message_fn);
    if (!store) {
        // Returning here destroys the new platform, which releases the claim, so create can be
        // tried again.
        return std::move(store).error();
    }
    (*store)(ports::postFunction());
    return platform;
}

TarnwickPlatform::TarnwickPlatform(BridgeInstance& instance, SymbolLookup lookup)
    : m_instance(instance)
    , m_wire(std::move(lookup))
    , m_converters(m_wire)
{}

TarnwickPlatform::~TarnwickPlatform()
{
    m_instance.releasePlatform();
}

} // namespace bridge
