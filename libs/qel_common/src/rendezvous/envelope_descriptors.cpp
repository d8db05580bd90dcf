/*
 * Holds the tables that drive the generic writer and reader: a field list for each message type,
 * and for each envelope arm a way to reach its descriptor and to make the envelope hold it. A
 * descriptor is built on the first call and then lives until the program ends, so pointers to it
 * stay valid. arm_desc turns an arm's field number into an entry of kArms, whose functions lead
 * back to the descriptors or into the variant. Field numbers are written out by hand, while arm
 * numbers follow from the position in the Arm variant, so reordering that variant changes the wire
 * format.
 */
#include "rendezvous/wire_descriptor.h"

// One descriptor per message type. Fields are listed in writing order: ascending by number, the
// members of an inner oneof last.

namespace qel_common::rendezvous::wire {

namespace {

// M cannot be deduced from the list, so the caller names it. It must be the type whose fields are
// listed: the place of the unknown bytes is taken from M alone, and another type would send them
// to a wrong offset.
template <class M, std::size_t N>
MessageDesc describe(const std::array<FieldDesc, N>& fields)
{
    return MessageDesc{fields, unknown_offset_of<M>()};
}

} // namespace

template <>
const MessageDesc& descriptor<EnvelopeInt64Value>()
{
    // The member pointer and the wire number are all that a FieldDesc is made from. Changing the
    // number breaks exchange with peers that use the old one; renaming the member does not.
    static const std::array fields{field<&EnvelopeInt64Value::value>(1)};
    // Must come after the array it is built from. Function-local statics are initialised once,
    // even when several threads make the first call together.
    static const MessageDesc desc = describe<EnvelopeInt64Value>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm17>()
{
    static const std::array fields{field<&EnvelopeArm17::f1>(1)};
    static const MessageDesc desc = describe<EnvelopeArm17>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<HeaderEntry>()
{
    // Both keys take one byte, 0x0A and 0x12, so the name "a" with the value "b" is written as 0A
    // 01 61 12 01 62.
    static const std::array fields{field<&HeaderEntry::name>(1), field<&HeaderEntry::value>(2)};
    static const MessageDesc desc = describe<HeaderEntry>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm06>()
{
    static const std::array fields{field<&EnvelopeArm06::f1>(1), field<&EnvelopeArm06::f2>(2)};
    static const MessageDesc desc = describe<EnvelopeArm06>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm07>()
{
    // Number 1 is not listed, so a value arriving under it is treated as unknown and not as an
    // error.
    static const std::array fields{field<&EnvelopeArm07::f2>(2)};
    static const MessageDesc desc = describe<EnvelopeArm07>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm08>()
{
    // Numbers up to 15 fit a one-byte key, so none of these twelve needs a second byte.
    static const std::array fields{
        field<&EnvelopeArm08::f1>(1),   field<&EnvelopeArm08::f2>(2),   field<&EnvelopeArm08::f3>(3),
        field<&EnvelopeArm08::f4>(4),   field<&EnvelopeArm08::f5>(5),   field<&EnvelopeArm08::f6>(6),
        field<&EnvelopeArm08::f7>(7),   field<&EnvelopeArm08::f8>(8),   field<&EnvelopeArm08::f9>(9),
        field<&EnvelopeArm08::f10>(10), field<&EnvelopeArm08::f11>(11), field<&EnvelopeArm08::f12>(12)};
    static const MessageDesc desc = describe<EnvelopeArm08>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm09>()
{
    static const std::array fields{field<&EnvelopeArm09::f1>(1), field<&EnvelopeArm09::f2>(2),
                                   field<&EnvelopeArm09::f3>(3), field<&EnvelopeArm09::f4>(4),
                                   field<&EnvelopeArm09::f5>(5), field<&EnvelopeArm09::f6>(6),
                                   field<&EnvelopeArm09::f7>(7), field<&EnvelopeArm09::f8>(8),
                                   field<&EnvelopeArm09::f9>(9), field<&EnvelopeArm09::f10>(10)};
    static const MessageDesc desc = describe<EnvelopeArm09>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm10>()
{
    static const std::array fields{field<&EnvelopeArm10::f1>(1), field<&EnvelopeArm10::f2>(2),
                                   field<&EnvelopeArm10::f3>(3), field<&EnvelopeArm10::f4>(4),
                                   field<&EnvelopeArm10::f5>(5), field<&EnvelopeArm10::f6>(6),
                                   field<&EnvelopeArm10::f7>(7), field<&EnvelopeArm10::f8>(8)};
    static const MessageDesc desc = describe<EnvelopeArm10>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm11>()
{
    // Numbers 5 and 6 share the member f5_f6; the second template argument tells which alternative
    // belongs to which number. Listed last, they are written after field 12, but the reader
    // searches by number and accepts them anywhere.
    static const std::array fields{field<&EnvelopeArm11::f1>(1),
                                   field<&EnvelopeArm11::f2>(2),
                                   field<&EnvelopeArm11::f3>(3),
                                   field<&EnvelopeArm11::f4>(4),
                                   field<&EnvelopeArm11::f7>(7),
                                   field<&EnvelopeArm11::f8>(8),
                                   field<&EnvelopeArm11::f9>(9),
                                   field<&EnvelopeArm11::f10>(10),
                                   field<&EnvelopeArm11::f11>(11),
                                   field<&EnvelopeArm11::f12>(12),
                                   oneof_member<&EnvelopeArm11::f5_f6, 1>(5),
                                   oneof_member<&EnvelopeArm11::f5_f6, 2>(6)};
    static const MessageDesc desc = describe<EnvelopeArm11>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm12>()
{
    static const std::array fields{field<&EnvelopeArm12::f1>(1), field<&EnvelopeArm12::f2>(2),
                                   field<&EnvelopeArm12::f3>(3), field<&EnvelopeArm12::f4>(4),
                                   field<&EnvelopeArm12::f5>(5)};
    static const MessageDesc desc = describe<EnvelopeArm12>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm13>()
{
    static const std::array fields{field<&EnvelopeArm13::f1>(1), field<&EnvelopeArm13::f2>(2),
                                   field<&EnvelopeArm13::f3>(3), field<&EnvelopeArm13::f4>(4),
                                   field<&EnvelopeArm13::f5>(5), field<&EnvelopeArm13::f6>(6)};
    static const MessageDesc desc = describe<EnvelopeArm13>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<ServerListUpdate>()
{
    // `servers` is a list under a single number: each entry is written with its own key and
    // length, and an empty list writes nothing.
    static const std::array fields{field<&ServerListUpdate::serial>(1), field<&ServerListUpdate::servers>(2)};
    static const MessageDesc desc = describe<ServerListUpdate>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm15>()
{
    static const std::array fields{field<&EnvelopeArm15::f1>(1), field<&EnvelopeArm15::f2>(2),
                                   field<&EnvelopeArm15::f3>(3), field<&EnvelopeArm15::f4>(4),
                                   field<&EnvelopeArm15::f5>(5)};
    static const MessageDesc desc = describe<EnvelopeArm15>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm16>()
{
    static const std::array fields{field<&EnvelopeArm16::f1>(1), field<&EnvelopeArm16::f2>(2)};
    static const MessageDesc desc = describe<EnvelopeArm16>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm18>()
{
    static const std::array fields{
        field<&EnvelopeArm18::f1>(1),   field<&EnvelopeArm18::f2>(2),  field<&EnvelopeArm18::f3>(3),
        field<&EnvelopeArm18::f4>(4),   field<&EnvelopeArm18::f5>(5),  field<&EnvelopeArm18::f6>(6),
        field<&EnvelopeArm18::f7>(7),   field<&EnvelopeArm18::f8>(8),  field<&EnvelopeArm18::f9>(9),
        field<&EnvelopeArm18::f10>(10), field<&EnvelopeArm18::f11>(11)};
    static const MessageDesc desc = describe<EnvelopeArm18>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm19>()
{
    // Numbers 4 and 5 are the two alternatives of f4_f5, so swapping the template arguments 1 and
    // 2 would swap their meaning on the wire. Number 8 is not listed and is read as unknown.
    static const std::array fields{field<&EnvelopeArm19::f1>(1),
                                   field<&EnvelopeArm19::f2>(2),
                                   field<&EnvelopeArm19::f3>(3),
                                   field<&EnvelopeArm19::f6>(6),
                                   field<&EnvelopeArm19::f7>(7),
                                   field<&EnvelopeArm19::f9>(9),
                                   field<&EnvelopeArm19::f10>(10),
                                   field<&EnvelopeArm19::f11>(11),
                                   field<&EnvelopeArm19::f12>(12),
                                   oneof_member<&EnvelopeArm19::f4_f5, 1>(4),
                                   oneof_member<&EnvelopeArm19::f4_f5, 2>(5)};
    static const MessageDesc desc = describe<EnvelopeArm19>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<NatProbeRequest>()
{
    // With the serial at 0 the field is left out and the payload is empty, yet the envelope still
    // carries the arm's key and a length of 0, so the choice of arm is not lost.
    static const std::array fields{field<&NatProbeRequest::serial>(1)};
    static const MessageDesc desc = describe<NatProbeRequest>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<NatProbeReply>()
{
    // `server_list` nests a ServerListUpdate, whose descriptor is fetched through the field's
    // nested(). As the reply is an arm at level 1, the list is at level 2.
    static const std::array fields{field<&NatProbeReply::port>(1), field<&NatProbeReply::server_list>(2)};
    static const MessageDesc desc = describe<NatProbeReply>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm22>()
{
    static const std::array fields{field<&EnvelopeArm22::f1>(1), field<&EnvelopeArm22::f2>(2),
                                   field<&EnvelopeArm22::f3>(3), field<&EnvelopeArm22::f4>(4),
                                   field<&EnvelopeArm22::f5>(5), field<&EnvelopeArm22::f6>(6),
                                   field<&EnvelopeArm22::f7>(7)};
    static const MessageDesc desc = describe<EnvelopeArm22>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm23>()
{
    static const std::array fields{field<&EnvelopeArm23::f1>(1), field<&EnvelopeArm23::f2>(2)};
    static const MessageDesc desc = describe<EnvelopeArm23>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm24>()
{
    static const std::array fields{field<&EnvelopeArm24::f1>(1)};
    static const MessageDesc desc = describe<EnvelopeArm24>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<KeyExchangeKeys>()
{
    // Each key is an entry of its own under number 1. Two keys of 32 and 48 bytes take 1 + 1 + 32
    // = 34 and 1 + 1 + 48 = 50 bytes, a payload of 84.
    static const std::array fields{field<&KeyExchangeKeys::keys>(1)};
    static const MessageDesc desc = describe<KeyExchangeKeys>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<TcpProxyRequest>()
{
    // Each header is a nested HeaderEntry with its own length. A body of 65536 bytes needs a
    // three-byte length, so with its key it takes 1 + 3 + 65536 = 65540 bytes.
    static const std::array fields{field<&TcpProxyRequest::method>(1), field<&TcpProxyRequest::url>(2),
                                   field<&TcpProxyRequest::headers>(3), field<&TcpProxyRequest::body>(4)};
    static const MessageDesc desc = describe<TcpProxyRequest>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<TcpProxyResponse>()
{
    // A status of 200 is written as 08 C8 01: the key, then a varint of two bytes.
    static const std::array fields{field<&TcpProxyResponse::status>(1), field<&TcpProxyResponse::headers>(2),
                                   field<&TcpProxyResponse::body>(3), field<&TcpProxyResponse::error>(4)};
    static const MessageDesc desc = describe<TcpProxyResponse>(fields);
    return desc;
}

template <>
const MessageDesc& descriptor<EnvelopeArm29>()
{
    static const std::array fields{field<&EnvelopeArm29::f1>(1), field<&EnvelopeArm29::f2>(2),
                                   field<&EnvelopeArm29::f3>(3), field<&EnvelopeArm29::f4>(4)};
    static const MessageDesc desc = describe<EnvelopeArm29>(fields);
    return desc;
}

namespace {

using Arm = RendezvousEnvelope::Arm;

// The table stores the address of this function and not of the descriptor, so kArms can be a
// constant while the descriptor is still built on first use.
template <std::size_t I>
const MessageDesc* arm_message()
{
    return &descriptor<std::variant_alternative_t<I, Arm>>();
}

// emplace destroys the arm held so far and builds a new one, even for the same I, so an arm that
// occurs twice is replaced and not merged. The pointer is valid until the variant changes its arm
// again.
template <std::size_t I>
void* choose_arm(Arm& arm)
{
    return &arm.template emplace<I>();
}

template <std::size_t... I>
constexpr std::array<ArmDesc, sizeof...(I)> arm_table(std::index_sequence<I...>)
{
    return {ArmDesc{&arm_message<I + 1>, &choose_arm<I + 1>}...};
}

// Entry i serves field kFirstArm + i and alternative i + 1, so the alternatives must stand in the
// order of their field numbers without gaps. If the range of numbers is longer than the variant,
// variant_alternative_t does not compile.
constexpr auto kArms = arm_table(std::make_index_sequence<kLastArm - kFirstArm + 1>{});

} // namespace

// The argument must lie between kFirstArm and kLastArm: a smaller one wraps to a huge index. The
// parser tests the range first, and the writer calls this only when the envelope holds an arm.
// Field kFirstArm + 3 gives entry 3, which is alternative 4.
const ArmDesc& arm_desc(int field)
{
    return kArms[static_cast<std::size_t>(field - kFirstArm)];
}

} // namespace qel_common::rendezvous::wire
