// The STUN Binding answer reader on any datagram, with the transaction id taken from the input
// so that matching answers are reached: no crash, and an answer is only read from a datagram
// that carries the id at its place.

#include "stun_message.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace libtarnwick::common;
    StunTransactionId id{};
    if (size >= 20) {
        std::copy(data + 8, data + 20, id.begin());
    }
    const auto answer = read_stun_binding_answer(std::span(data, size), id);
    if (answer && (size < 20 || !std::equal(id.begin(), id.end(), data + 8))) {
        std::abort();
    }
    const auto other = read_stun_binding_answer(std::span(data, size), new_stun_transaction_id());
    (void)other;
    return 0;
}
