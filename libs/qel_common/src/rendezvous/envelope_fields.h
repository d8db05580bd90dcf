/*
 * Gives each rendezvous message struct a compile-time tuple that pairs its members with their
 * field numbers on the wire. Nothing runs here: the parser and the writer walk a tuple through
 * for_each_field, forwards to read or to compute sizes, and backwards to write, because the writer
 * fills its buffer from the end. Entry order therefore decides output order, while parsing matches
 * by number and accepts fields in any order. A member without an entry is neither read nor
 * written.
 */
#pragma once

// Every message type's fields, listed once: in writing order, ascending by number with the
// members of an inner oneof last. The reader and the writer are instantiated from these lists.

#include "rendezvous/wire_descriptor.h"

#include <tuple>

namespace qel_common::rendezvous::wire {

// An entry names only a member and a number, so the value kind and wire type follow from the
// member's declared type. Changing that type in the struct changes the wire format even though
// this list stays the same.
template <>
struct FieldsOf<EnvelopeInt64Value>
{
    using type = std::tuple<Field<&EnvelopeInt64Value::value, 1>>;
};

// The number an arm has inside the envelope is not part of its list. The reader derives it from
// the arm's position in the envelope's variant, so reordering that variant would change it.
template <>
struct FieldsOf<EnvelopeArm17>
{
    using type = std::tuple<Field<&EnvelopeArm17::f1, 1>>;
};

template <>
struct FieldsOf<HeaderEntry>
{
    using type = std::tuple<Field<&HeaderEntry::name, 1>, Field<&HeaderEntry::value, 2>>;
};

template <>
struct FieldsOf<EnvelopeArm06>
{
    using type = std::tuple<Field<&EnvelopeArm06::f1, 1>, Field<&EnvelopeArm06::f2, 2>>;
};

// Number 1 has no entry, so an incoming field 1 is kept in the message's unknown bytes, unless it
// is a group, which is dropped.
template <>
struct FieldsOf<EnvelopeArm07>
{
    using type = std::tuple<Field<&EnvelopeArm07::f2, 2>>;
};

// With 12 as the highest number in these lists, every key fits one varint byte: the largest
// possible is 12 << 3 | 5 = 101, below 128. From number 16 on a key takes two bytes.
template <>
struct FieldsOf<EnvelopeArm08>
{
    using type =
        std::tuple<Field<&EnvelopeArm08::f1, 1>, Field<&EnvelopeArm08::f2, 2>, Field<&EnvelopeArm08::f3, 3>,
                   Field<&EnvelopeArm08::f4, 4>, Field<&EnvelopeArm08::f5, 5>, Field<&EnvelopeArm08::f6, 6>,
                   Field<&EnvelopeArm08::f7, 7>, Field<&EnvelopeArm08::f8, 8>, Field<&EnvelopeArm08::f9, 9>,
                   Field<&EnvelopeArm08::f10, 10>, Field<&EnvelopeArm08::f11, 11>, Field<&EnvelopeArm08::f12, 12>>;
};

template <>
struct FieldsOf<EnvelopeArm09>
{
    using type = std::tuple<Field<&EnvelopeArm09::f1, 1>, Field<&EnvelopeArm09::f2, 2>, Field<&EnvelopeArm09::f3, 3>,
                            Field<&EnvelopeArm09::f4, 4>, Field<&EnvelopeArm09::f5, 5>, Field<&EnvelopeArm09::f6, 6>,
                            Field<&EnvelopeArm09::f7, 7>, Field<&EnvelopeArm09::f8, 8>, Field<&EnvelopeArm09::f9, 9>,
                            Field<&EnvelopeArm09::f10, 10>>;
};

template <>
struct FieldsOf<EnvelopeArm10>
{
    using type = std::tuple<Field<&EnvelopeArm10::f1, 1>, Field<&EnvelopeArm10::f2, 2>, Field<&EnvelopeArm10::f3, 3>,
                            Field<&EnvelopeArm10::f4, 4>, Field<&EnvelopeArm10::f5, 5>, Field<&EnvelopeArm10::f6, 6>,
                            Field<&EnvelopeArm10::f7, 7>, Field<&EnvelopeArm10::f8, 8>>;
};

// The last two entries share the member f5_f6: the middle argument picks the alternative (1 or 2),
// the last one is the wire number (5 or 6). Standing at the end, the oneof is written after field
// 12 despite its lower number.
template <>
struct FieldsOf<EnvelopeArm11>
{
    using type = std::tuple<Field<&EnvelopeArm11::f1, 1>, Field<&EnvelopeArm11::f2, 2>, Field<&EnvelopeArm11::f3, 3>,
                            Field<&EnvelopeArm11::f4, 4>, Field<&EnvelopeArm11::f7, 7>, Field<&EnvelopeArm11::f8, 8>,
                            Field<&EnvelopeArm11::f9, 9>, Field<&EnvelopeArm11::f10, 10>,
                            Field<&EnvelopeArm11::f11, 11>, Field<&EnvelopeArm11::f12, 12>,
                            OneofField<&EnvelopeArm11::f5_f6, 1, 5>, OneofField<&EnvelopeArm11::f5_f6, 2, 6>>;
};

// A new field 6 would go at the end of this tuple. Without an entry, an incoming non-group field 6
// is carried as unknown bytes and written back after the known fields.
template <>
struct FieldsOf<EnvelopeArm12>
{
    using type = std::tuple<Field<&EnvelopeArm12::f1, 1>, Field<&EnvelopeArm12::f2, 2>, Field<&EnvelopeArm12::f3, 3>,
                            Field<&EnvelopeArm12::f4, 4>, Field<&EnvelopeArm12::f5, 5>>;
};

template <>
struct FieldsOf<EnvelopeArm13>
{
    using type = std::tuple<Field<&EnvelopeArm13::f1, 1>, Field<&EnvelopeArm13::f2, 2>, Field<&EnvelopeArm13::f3, 3>,
                            Field<&EnvelopeArm13::f4, 4>, Field<&EnvelopeArm13::f5, 5>, Field<&EnvelopeArm13::f6, 6>>;
};

template <>
struct FieldsOf<ServerListUpdate>
{
    using type = std::tuple<Field<&ServerListUpdate::serial, 1>, Field<&ServerListUpdate::servers, 2>>;
};

template <>
struct FieldsOf<EnvelopeArm15>
{
    using type = std::tuple<Field<&EnvelopeArm15::f1, 1>, Field<&EnvelopeArm15::f2, 2>, Field<&EnvelopeArm15::f3, 3>,
                            Field<&EnvelopeArm15::f4, 4>, Field<&EnvelopeArm15::f5, 5>>;
};

template <>
struct FieldsOf<EnvelopeArm16>
{
    using type = std::tuple<Field<&EnvelopeArm16::f1, 1>, Field<&EnvelopeArm16::f2, 2>>;
};

template <>
struct FieldsOf<EnvelopeArm18>
{
    using type = std::tuple<Field<&EnvelopeArm18::f1, 1>, Field<&EnvelopeArm18::f2, 2>, Field<&EnvelopeArm18::f3, 3>,
                            Field<&EnvelopeArm18::f4, 4>, Field<&EnvelopeArm18::f5, 5>, Field<&EnvelopeArm18::f6, 6>,
                            Field<&EnvelopeArm18::f7, 7>, Field<&EnvelopeArm18::f8, 8>, Field<&EnvelopeArm18::f9, 9>,
                            Field<&EnvelopeArm18::f10, 10>, Field<&EnvelopeArm18::f11, 11>>;
};

// Fields 4 and 5 are alternatives of the one member f4_f5 and come after 12 in the output. Number
// 8 has no entry, so it is treated as unknown.
template <>
struct FieldsOf<EnvelopeArm19>
{
    using type =
        std::tuple<Field<&EnvelopeArm19::f1, 1>, Field<&EnvelopeArm19::f2, 2>, Field<&EnvelopeArm19::f3, 3>,
                   Field<&EnvelopeArm19::f6, 6>, Field<&EnvelopeArm19::f7, 7>, Field<&EnvelopeArm19::f9, 9>,
                   Field<&EnvelopeArm19::f10, 10>, Field<&EnvelopeArm19::f11, 11>, Field<&EnvelopeArm19::f12, 12>,
                   OneofField<&EnvelopeArm19::f4_f5, 1, 4>, OneofField<&EnvelopeArm19::f4_f5, 2, 5>>;
};

// No list can mark a field as required. An empty payload parses successfully and leaves serial at
// its initial value.
template <>
struct FieldsOf<NatProbeRequest>
{
    using type = std::tuple<Field<&NatProbeRequest::serial, 1>>;
};

template <>
struct FieldsOf<NatProbeReply>
{
    using type = std::tuple<Field<&NatProbeReply::port, 1>, Field<&NatProbeReply::server_list, 2>>;
};

template <>
struct FieldsOf<EnvelopeArm22>
{
    using type = std::tuple<Field<&EnvelopeArm22::f1, 1>, Field<&EnvelopeArm22::f2, 2>, Field<&EnvelopeArm22::f3, 3>,
                            Field<&EnvelopeArm22::f4, 4>, Field<&EnvelopeArm22::f5, 5>, Field<&EnvelopeArm22::f6, 6>,
                            Field<&EnvelopeArm22::f7, 7>>;
};

template <>
struct FieldsOf<EnvelopeArm23>
{
    using type = std::tuple<Field<&EnvelopeArm23::f1, 1>, Field<&EnvelopeArm23::f2, 2>>;
};

template <>
struct FieldsOf<EnvelopeArm24>
{
    using type = std::tuple<Field<&EnvelopeArm24::f1, 1>>;
};

template <>
struct FieldsOf<KeyExchangeKeys>
{
    using type = std::tuple<Field<&KeyExchangeKeys::keys, 1>>;
};

// The body has the highest number, so the back-to-front writer copies it first and then puts
// headers, url and method in front of it.
template <>
struct FieldsOf<TcpProxyRequest>
{
    using type = std::tuple<Field<&TcpProxyRequest::method, 1>, Field<&TcpProxyRequest::url, 2>,
                            Field<&TcpProxyRequest::headers, 3>, Field<&TcpProxyRequest::body, 4>>;
};

// The numbers differ from the request's: headers is 2 here but 3 there, and body is 3 instead of
// 4, so the two lists are not interchangeable.
template <>
struct FieldsOf<TcpProxyResponse>
{
    using type = std::tuple<Field<&TcpProxyResponse::status, 1>, Field<&TcpProxyResponse::headers, 2>,
                            Field<&TcpProxyResponse::body, 3>, Field<&TcpProxyResponse::error, 4>>;
};

template <>
struct FieldsOf<EnvelopeArm29>
{
    using type = std::tuple<Field<&EnvelopeArm29::f1, 1>, Field<&EnvelopeArm29::f2, 2>, Field<&EnvelopeArm29::f3, 3>,
                            Field<&EnvelopeArm29::f4, 4>>;
};

} // namespace qel_common::rendezvous::wire
