/*
 * Unwraps the nested length-prefixed blocks of a TLS record with one Reader per layer: record,
 * handshake message, hello body, extension list, single extension. Each inner Reader sees only the
 * slice its parent cut out, so it cannot read past its own layer. Running short does not throw; it
 * clears a flag that stays cleared, which parse_client_hello checks once per outer layer.
 */
#include "client_hello.h"

namespace qel_common::testing {

namespace {

class Reader
{
public:
    explicit Reader(std::string_view bytes)
        : bytes_(bytes)
    {}
    bool ok() const { return ok_; }
    std::uint32_t number(int size)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            if (pos_ >= bytes_.size()) {
                ok_ = false;
                return 0;
            }
            // Big-endian: bytes 01 02 give 258. The cast keeps bytes from 0x80 up from being
            // sign-extended.
            value = value << 8 | static_cast<unsigned char>(bytes_[pos_++]);
        }
        return value;
    }
    std::string_view take(std::size_t n)
    {
        // Subtracting cannot wrap, as pos_ never passes the size, whereas pos_ + n could overflow.
        if (bytes_.size() - pos_ < n) {
            ok_ = false;
            return {};
        }
        const auto out = bytes_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    bool done() const { return pos_ >= bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace

std::optional<ClientHello> parse_client_hello(std::string_view bytes)
{
    Reader record(bytes);
    if (record.number(1) != 22) {
        return std::nullopt;
    }
    record.number(2);
    Reader handshake(record.take(record.number(2)));
    if (!record.ok() || handshake.number(1) != 1) {
        return std::nullopt;
    }
    Reader hello(handshake.take(handshake.number(3)));
    hello.take(2 + 32);
    hello.take(hello.number(1));
    hello.take(hello.number(2));
    hello.take(hello.number(1));
    Reader extensions(hello.take(hello.number(2)));
    if (!hello.ok()) {
        return std::nullopt;
    }
    ClientHello out;
    while (!extensions.done() && extensions.ok()) {
        const auto type = extensions.number(2);
        Reader data(extensions.take(extensions.number(2)));
        if (type == 0) {
            // Skips the list length and the name type, so the first name is the one kept.
            data.number(2);
            data.number(1);
            out.server_name = std::string(data.take(data.number(2)));
        } else if (type == 13) {
            Reader list(data.take(data.number(2)));
            while (!list.done() && list.ok()) {
                out.signature_algorithms.push_back(static_cast<std::uint16_t>(list.number(2)));
            }
        }
    }
    if (!extensions.ok()) {
        return std::nullopt;
    }
    return out;
}

} // namespace qel_common::testing
