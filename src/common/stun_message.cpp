/*
 * Writes a 20-byte STUN Binding request and reads datagrams as possible answers to it. The two
 * halves share nothing but the transaction id, so the caller must keep the id it sent and hand the
 * same one to the reader. The reader first uses the header to decide whether a datagram belongs to
 * the request, then walks the attributes for addresses, and looks at the success or error type
 * after that walk.
 */
#include "stun_message.h"

#include <sodium.h>

#include <algorithm>

namespace libtarnwick::common {
namespace {

namespace ip = boost::asio::ip;
using qel_common::ErrorKind;
using qel_common::make_error;

constexpr std::uint16_t kBindingRequest = 0x0001;
constexpr std::uint16_t kBindingSuccess = 0x0101;
constexpr std::uint16_t kBindingError = 0x0111;
constexpr std::uint16_t kMappedAddress = 0x0001;
constexpr std::uint16_t kXorMappedAddress = 0x0020;
constexpr std::uint32_t kMagicCookie = 0x2112A442;
constexpr std::size_t kHeaderBytes = 20;
constexpr std::uint8_t kFamilyIpv4 = 0x01;
constexpr std::uint8_t kFamilyIpv6 = 0x02;

// Network byte order; the caller must have checked that at + 1 lies inside the span, since
// indexing a span is not bounds-checked.
std::uint16_t read16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(read16(bytes, at)) << 16 | read16(bytes, at + 2);
}

// An address attribute's value; none when malformed. `mask` is the cookie and transaction id
// for XOR-MAPPED-ADDRESS, zeros for MAPPED-ADDRESS.
std::optional<ip::udp::endpoint> read_address(std::span<const std::uint8_t> value,
                                              const std::array<std::uint8_t, 16>& mask)
{
    // The family byte and the port are read before the address size is known, so these four bytes
    // must exist.
    if (value.size() < 4) {
        return std::nullopt;
    }
    // The port is masked with the first two mask bytes: under the cookie's 0x2112, a wire value of
    // 0x736E gives 0x527C, port 21116.
    const auto port = static_cast<std::uint16_t>(read16(value, 2) ^ (mask[0] << 8 | mask[1]));
    if (value[1] == kFamilyIpv4 && value.size() == 8) {
        ip::address_v4::bytes_type bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // An IPv4 address uses just the cookie part of the mask; the IPv6 loop below goes on
            // into the transaction id.
            bytes[i] = value[4 + i] ^ mask[i];
        }
        return ip::udp::endpoint(ip::address_v4(bytes), port);
    }
    if (value[1] == kFamilyIpv6 && value.size() == 20) {
        ip::address_v6::bytes_type bytes;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = value[4 + i] ^ mask[i];
        }
        return ip::udp::endpoint(ip::address_v6(bytes), port);
    }
    return std::nullopt;
}

} // namespace

StunTransactionId new_stun_transaction_id()
{
    StunTransactionId id;
    randombytes_buf(id.data(), id.size());
    return id;
}

std::vector<std::uint8_t> stun_binding_request(const StunTransactionId& id)
{
    // Type, a body length of 0, the magic cookie, the transaction id.
    std::vector<std::uint8_t> out(kHeaderBytes, 0);
    out[0] = kBindingRequest >> 8;
    out[1] = kBindingRequest & 0xff;
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<std::uint8_t>(kMagicCookie >> (24 - 8 * i));
    }
    std::copy(id.begin(), id.end(), out.begin() + 8);
    return out;
}

std::optional<qel_common::Result<ip::udp::endpoint>> read_stun_binding_answer(std::span<const std::uint8_t> datagram,
                                                                              const StunTransactionId& id)
{
    // The size test comes first because the later reads and the id comparison need a whole header.
    // The stated body length must match exactly: a 32-byte datagram has to say 12.
    if (datagram.size() < kHeaderBytes || read32(datagram, 4) != kMagicCookie ||
        !std::equal(id.begin(), id.end(), datagram.begin() + 8) ||
        read16(datagram, 2) != datagram.size() - kHeaderBytes || read16(datagram, 2) % 4 != 0) {
        return std::nullopt;
    }
    const auto type = read16(datagram, 0);
    if (type != kBindingSuccess && type != kBindingError) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> xor_mask{};
    std::copy(datagram.begin() + 4, datagram.begin() + 20, xor_mask.begin());
    const std::array<std::uint8_t, 16> no_mask{};
    std::optional<ip::udp::endpoint> xor_mapped;
    std::optional<ip::udp::endpoint> mapped;
    for (std::size_t at = kHeaderBytes; at < datagram.size();) {
        if (datagram.size() - at < 4) {
            return std::nullopt;
        }
        const auto attribute = read16(datagram, at);
        const std::size_t length = read16(datagram, at + 2);
        // Values are padded to four bytes: a length of 5 takes up 8, a length of 8 stays 8. The
        // value itself keeps the unpadded length, which read_address compares exactly.
        const std::size_t padded = (length + 3) / 4 * 4;
        if (datagram.size() - at - 4 < padded) {
            return std::nullopt;
        }
        const auto value = datagram.subspan(at + 4, length);
        // One malformed address attribute discards the whole datagram; of repeated ones the last
        // counts.
        if (attribute == kXorMappedAddress || attribute == kMappedAddress) {
            auto address = read_address(value, attribute == kXorMappedAddress ? xor_mask : no_mask);
            if (!address) {
                return std::nullopt;
            }
            (attribute == kXorMappedAddress ? xor_mapped : mapped) = address;
        }
        at += 4 + padded;
    }
    // Checked after the walk, so an error answer with broken attributes is ignored instead of
    // being reported.
    if (type == kBindingError) {
        return make_error(ErrorKind::Other, "STUN server answered with an error");
    }
    if (xor_mapped) {
        return *xor_mapped;
    }
    if (mapped) {
        return *mapped;
    }
    return make_error(ErrorKind::InvalidData, "STUN response without a mapped address");
}

} // namespace libtarnwick::common
