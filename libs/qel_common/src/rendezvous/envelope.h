#pragma once

// The rendezvous-server protocol's message union: one RendezvousEnvelope per frame, at most one
// of 24 member messages (arms 6 to 29). The six arms the system builds or reads have named
// fields; the carried ones name theirs by number (f1, f2, ...). Every message keeps the unknown
// fields it was read with and writes them back after its known ones. Bytes fields are SharedSlices:
// parsed from a frame they point into its storage, built in code they own theirs.

#include "bytes_codec/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qel_common::rendezvous {

using bytes_codec::Bytes;
using bytes_codec::SharedSlice;

struct EnvelopeInt64Value
{
    std::int64_t value = 0;
    Bytes unknown;
    bool operator==(const EnvelopeInt64Value&) const = default;
};

// Arm 17, arm 26, and the text members nested in arms 9, 12 and 18.
struct EnvelopeArm17
{
    std::string f1;
    Bytes unknown;
    bool operator==(const EnvelopeArm17&) const = default;
};

struct HeaderEntry
{
    std::string name;
    std::string value;
    Bytes unknown;
    bool operator==(const HeaderEntry&) const = default;
};

struct EnvelopeArm06
{
    std::string f1;
    std::int32_t f2 = 0;
    Bytes unknown;
    bool operator==(const EnvelopeArm06&) const = default;
};

struct EnvelopeArm07
{
    bool f2 = false;
    Bytes unknown;
    bool operator==(const EnvelopeArm07&) const = default;
};

struct EnvelopeArm08
{
    std::string f1;
    std::int32_t f2 = 0;
    std::string f3;
    std::int32_t f4 = 0;
    std::string f5;
    std::string f6;
    std::int32_t f7 = 0;
    bool f8 = false;
    std::int32_t f9 = 0;
    SharedSlice f10;
    std::string f11;
    std::string f12;
    Bytes unknown;
    bool operator==(const EnvelopeArm08&) const = default;
};

struct EnvelopeArm09
{
    SharedSlice f1;
    std::string f2;
    std::int32_t f3 = 0;
    std::int32_t f4 = 0;
    bool f5 = false;
    std::int32_t f6 = 0;
    SharedSlice f7;
    std::optional<EnvelopeInt64Value> f8;
    std::optional<EnvelopeArm17> f9;
    std::string f10;
    Bytes unknown;
    bool operator==(const EnvelopeArm09&) const = default;
};

struct EnvelopeArm10
{
    SharedSlice f1;
    std::string f2;
    std::string f3;
    std::int32_t f4 = 0;
    std::string f5;
    std::int32_t f6 = 0;
    SharedSlice f7;
    std::string f8;
    Bytes unknown;
    bool operator==(const EnvelopeArm10&) const = default;
};

struct EnvelopeArm11
{
    SharedSlice f1;
    SharedSlice f2;
    std::int32_t f3 = 0;
    std::string f4;
    // Inner oneof: field 5 (int32) or field 6 (bool).
    std::variant<std::monostate, std::int32_t, bool> f5_f6;
    std::string f7;
    std::int32_t f8 = 0;
    bool f9 = false;
    std::int32_t f10 = 0;
    SharedSlice f11;
    std::string f12;
    Bytes unknown;
    bool operator==(const EnvelopeArm11&) const = default;
};

struct EnvelopeArm12
{
    SharedSlice f1;
    std::string f2;
    SharedSlice f3;
    std::optional<EnvelopeInt64Value> f4;
    std::optional<EnvelopeArm17> f5;
    Bytes unknown;
    bool operator==(const EnvelopeArm12&) const = default;
};

struct EnvelopeArm13
{
    SharedSlice f1;
    SharedSlice f2;
    std::string f3;
    std::string f4;
    std::string f5;
    SharedSlice f6;
    Bytes unknown;
    bool operator==(const EnvelopeArm13&) const = default;
};

struct ServerListUpdate
{
    std::int32_t serial = 0;
    // One rendezvous server address per entry.
    std::vector<std::string> servers;
    Bytes unknown;
    bool operator==(const ServerListUpdate&) const = default;
};

struct EnvelopeArm15
{
    std::string f1;
    SharedSlice f2;
    SharedSlice f3;
    std::string f4;
    bool f5 = false;
    Bytes unknown;
    bool operator==(const EnvelopeArm15&) const = default;
};

struct EnvelopeArm16
{
    std::int32_t f1 = 0;
    std::int32_t f2 = 0;
    Bytes unknown;
    bool operator==(const EnvelopeArm16&) const = default;
};

struct EnvelopeArm18
{
    std::string f1;
    std::string f2;
    SharedSlice f3;
    std::string f4;
    bool f5 = false;
    std::string f6;
    std::int32_t f7 = 0;
    std::string f8;
    std::optional<EnvelopeInt64Value> f9;
    std::optional<EnvelopeArm17> f10;
    std::string f11;
    Bytes unknown;
    bool operator==(const EnvelopeArm18&) const = default;
};

struct EnvelopeArm19
{
    SharedSlice f1;
    std::string f2;
    std::string f3;
    // Inner oneof: field 4 (text) or field 5 (bytes).
    std::variant<std::monostate, std::string, SharedSlice> f4_f5;
    std::string f6;
    std::string f7;
    std::int32_t f9 = 0;
    SharedSlice f10;
    std::int32_t f11 = 0;
    std::string f12;
    Bytes unknown;
    bool operator==(const EnvelopeArm19&) const = default;
};

struct NatProbeRequest
{
    // The serial of the client's stored server list.
    std::int32_t serial = 0;
    Bytes unknown;
    bool operator==(const NatProbeRequest&) const = default;
};

struct NatProbeReply
{
    // The source port under which the server saw the probe.
    std::int32_t port = 0;
    std::optional<ServerListUpdate> server_list;
    Bytes unknown;
    bool operator==(const NatProbeReply&) const = default;
};

struct EnvelopeArm22
{
    std::string f1;
    std::string f2;
    std::string f3;
    std::string f4;
    std::string f5;
    std::string f6;
    std::string f7;
    Bytes unknown;
    bool operator==(const EnvelopeArm22&) const = default;
};

struct EnvelopeArm23
{
    std::string f1;
    std::vector<std::string> f2;
    Bytes unknown;
    bool operator==(const EnvelopeArm23&) const = default;
};

struct EnvelopeArm24
{
    SharedSlice f1;
    Bytes unknown;
    bool operator==(const EnvelopeArm24&) const = default;
};

struct KeyExchangeKeys
{
    std::vector<SharedSlice> keys;
    Bytes unknown;
    bool operator==(const KeyExchangeKeys&) const = default;
};

struct TcpProxyRequest
{
    std::string method;
    // Path and query of the HTTP request.
    std::string url;
    std::vector<HeaderEntry> headers;
    SharedSlice body;
    Bytes unknown;
    bool operator==(const TcpProxyRequest&) const = default;
};

struct TcpProxyResponse
{
    std::int32_t status = 0;
    std::vector<HeaderEntry> headers;
    SharedSlice body;
    // Not empty when the server could not perform the request.
    std::string error;
    Bytes unknown;
    bool operator==(const TcpProxyResponse&) const = default;
};

struct EnvelopeArm29
{
    std::string f1;
    SharedSlice f2;
    std::string f3;
    std::string f4;
    Bytes unknown;
    bool operator==(const EnvelopeArm29&) const = default;
};

// Field numbers of the arms the system builds or reads.
inline constexpr int kServerListUpdateArm = 14;
inline constexpr int kNatProbeRequestArm = 20;
inline constexpr int kNatProbeReplyArm = 21;
inline constexpr int kKeyExchangeKeysArm = 25;
inline constexpr int kTcpProxyRequestArm = 27;
inline constexpr int kTcpProxyResponseArm = 28;

inline constexpr int kFirstArm = 6;
inline constexpr int kLastArm = 29;

struct RendezvousEnvelope
{
    // Alternative i holds arm i + 5; arms 17 and 26 share one message type.
    using Arm = std::variant<std::monostate, EnvelopeArm06, EnvelopeArm07, EnvelopeArm08, EnvelopeArm09, EnvelopeArm10,
                             EnvelopeArm11, EnvelopeArm12, EnvelopeArm13, ServerListUpdate, EnvelopeArm15,
                             EnvelopeArm16, EnvelopeArm17, EnvelopeArm18, EnvelopeArm19, NatProbeRequest, NatProbeReply,
                             EnvelopeArm22, EnvelopeArm23, EnvelopeArm24, KeyExchangeKeys, EnvelopeArm17,
                             TcpProxyRequest, TcpProxyResponse, EnvelopeArm29>;

    Arm arm;
    Bytes unknown;

    // The arm's field number, 0 for none.
    int arm_field() const { return arm.index() == 0 ? 0 : static_cast<int>(arm.index()) + kFirstArm - 1; }

    template <int Field>
    auto* get_if()
    {
        return std::get_if<Field - kFirstArm + 1>(&arm);
    }
    template <int Field>
    const auto* get_if() const
    {
        return std::get_if<Field - kFirstArm + 1>(&arm);
    }
    template <int Field, class Member>
    static RendezvousEnvelope with(Member member)
    {
        RendezvousEnvelope envelope;
        envelope.arm.template emplace<Field - kFirstArm + 1>(std::move(member));
        return envelope;
    }

    bool operator==(const RendezvousEnvelope&) const = default;
};

} // namespace qel_common::rendezvous
