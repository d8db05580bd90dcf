#pragma once

// TarnwickPlatform: the wire and the argument converters of one UI instance, and the three ways
// of calling a core function. Every call runs on the instance's thread; a sync call blocks it
// until the core returns.

#include "argument_converters.h"
#include "bridge_error.h"
#include "bridge_instance.h"
#include "call_descriptor.h"
#include "decoders.h"
#include "pending.h"
#include "ports.h"
#include "stream.h"
#include "tarnwick_wire.h"

#include <result.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace bridge {

using qel_common::Result;

namespace detail {

template <class T>
struct DecodedType
{
    using type = T;
};
template <>
struct DecodedType<void>
{
    using type = Nothing;
};

BridgeError syncAbort(std::string message, std::string trace);

// The payload of the common sound answer [payload, true], read in place; null for any other shape.
const WireValue* soundPayload(const WireValue* returned);
// Checks any other [payload, ok] envelope; on ok true the payload, else the failure.
Result<Value, BridgeError> openSyncReturn(const WireValue* returned, std::string_view symbol);

} // namespace detail

class TarnwickPlatform
{
public:
    // Refused when the instance already holds a platform; stores the post function in the core.
    static Result<std::unique_ptr<TarnwickPlatform>, BridgeError> create(BridgeInstance& instance, SymbolLookup lookup);
    ~TarnwickPlatform();
    TarnwickPlatform(const TarnwickPlatform&) = delete;
    TarnwickPlatform& operator=(const TarnwickPlatform&) = delete;

    TarnwickWire& wire() { return m_wire; }
    ArgumentConverters& converters() { return m_converters; }
    BridgeInstance& instance() { return m_instance; }

    template <class T, class Fn, class... Args>
    Result<T, BridgeError> callSync(SymbolSlot<Fn>& slot, const CallDescriptor& call,
                                    Decoded<typename detail::DecodedType<T>::type> (*decode)(const Value&),
                                    Args... args)
    {
        // The symbol's name becomes a text only in a failure's message.
        const std::string_view symbol = slot.name;
        auto fn = m_wire.bind(slot);
        if (!fn) {
            return detail::syncAbort(fn.error().message, "binding " + std::string(symbol));
        }
        const WireValue* returned = (*fn)(args...);
        if (returned == nullptr) {
            return detail::syncAbort(std::string(symbol) + ": the core returned no value",
                                     "calling " + std::string(symbol));
        }
        Result<T, BridgeError> result = decodeSync<T>(returned, symbol, decode);
        auto release = m_wire.bind(m_wire.slots().free_WireSyncReturn);
        if (!release) {
            return detail::syncAbort(release.error().message, "freeing the answer of " + std::string(symbol));
        }
        (*release)(const_cast<WireValue*>(returned));
        (void)call;
        return result;
    }

    template <class T, class Fn, class... Args>
    Result<Pending<T>, BridgeError> callAsync(SymbolSlot<Fn>& slot, const CallDescriptor& call,
                                              Decoded<typename detail::DecodedType<T>::type> (*decode)(const Value&),
                                              Args... args)
    {
        auto fn = m_wire.bind(slot);
        if (!fn) {
            return std::move(fn).error();
        }
        auto [pending, resolver] = makePending<T>();
        auto handler =
            std::make_shared<ports::Handler>([resolver, decode, symbol = std::string(slot.name)](Value message) {
                resolver.settle(settleReply<T>(std::move(message), symbol, decode));
            });
        const std::int64_t port = ports::open(m_instance.mailbox(), ports::PortKind::OneShot,
                                              std::string(call.nativeName), std::move(handler));
        (*fn)(port, args...);
        return pending;
    }

    template <class T, class Fn, class... Args>
    Stream<T> openStream(SymbolSlot<Fn>& slot, const CallDescriptor& call, Decoded<T> (*decode)(const Value&),
                         Args... args)
    {
        // Bound when listened to; the stream is listened to while its TarnwickImpl lives.
        auto start = [wire = &m_wire, slot = &slot, args...](std::int64_t port) -> Result<void, BridgeError> {
            auto fn = wire->bind(*slot);
            if (!fn) {
                return std::move(fn).error();
            }
            (*fn)(port, args...);
            return {};
        };
        return Stream<T>(m_instance.mailbox(), slot.name, std::string(call.nativeName), decode, std::move(start));
    }

private:
    TarnwickPlatform(BridgeInstance& instance, SymbolLookup lookup);

    template <class T, class D>
    static Result<T, BridgeError> decodeSync(const WireValue* returned, std::string_view symbol,
                                             Decoded<D> (*decode)(const Value&))
    {
        // The sound answer's payload is read in place: only it is copied, and no envelope is made.
        if (const WireValue* sound = detail::soundPayload(returned)) {
            if constexpr (std::is_same_v<T, std::string> && std::is_same_v<D, std::string>) {
                // What the text decoder makes of a text: its bytes repaired, here with no Value between.
                if (decode == &decodeText && sound->tag == WIRE_TAG_TEXT && sound->value.text != nullptr) {
                    return repairUtf8(sound->value.text);
                }
            }
            return syncResult<T>(decode(Value::copyFrom(sound)), symbol);
        }
        auto payload = detail::openSyncReturn(returned, symbol);
        if (!payload) {
            return std::move(payload).error();
        }
        return syncResult<T>(decode(*payload), symbol);
    }

    template <class T, class D>
    static Result<T, BridgeError> syncResult(Decoded<D> value, std::string_view symbol)
    {
        if (!value) {
            return detail::syncAbort(std::string(symbol) + ": " + value.error().text,
                                     "decoding the answer of " + std::string(symbol));
        }
        if constexpr (std::is_void_v<T>) {
            return {};
        } else {
            return std::move(value).value();
        }
    }

    template <class T, class D>
    static Result<T, BridgeError> settleReply(Value message, const std::string& symbol,
                                              Decoded<D> (*decode)(const Value&))
    {
        auto reply = classifyReply(std::move(message));
        if (!reply) {
            return bridgeFailure(symbol + ": " + reply.error());
        }
        if (reply->kind == Reply::Kind::Failure) {
            return std::move(reply->failure);
        }
        if (reply->kind == Reply::Kind::End) {
            return bridgeFailure(symbol + ": expected [0, value] or [1, code, message, details], got [2]");
        }
        auto value = decode(reply->item);
        if (!value) {
            const auto& failure = value.error();
            return bridgeFailure(failure.exact ? failure.text : symbol + ": " + failure.text);
        }
        if constexpr (std::is_void_v<T>) {
            return {};
        } else {
            return std::move(value).value();
        }
    }

    BridgeInstance& m_instance;
    TarnwickWire m_wire;
    ArgumentConverters m_converters;
};

} // namespace bridge
