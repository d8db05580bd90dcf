// Counts heap allocations around one write: the writer sizes first and allocates exactly once.

#include "rendezvous/envelope_codec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Open only around the write itself, so what the test, its trace and the expectations allocate is
// not counted.
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

} // namespace

// Replaces the global allocator for the whole program; the default array form forwards here, so it
// is counted too.
void* operator new(std::size_t size)
{
    if (counting.load()) {
        ++allocations;
    }
    // malloc(0) may return null, which would look like exhaustion, while new must return a
    // non-null pointer even for size zero.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace qel_common::rendezvous {
namespace {

TEST(RendezvousEnvelope, WriteAllocatesExactlyOnce)
{
    // A 5000-byte body exceeds the writer's kLongCopy of 4096, so copy_long runs too.
    TcpProxyRequest request{"POST", "/api/x", {}, Bytes(5000, 'b'), {}};
    for (int i = 0; i < 10; ++i) {
        request.headers.push_back({"Name" + std::to_string(i), "Value", {}});
    }
    NatProbeReply reply{1, ServerListUpdate{2, {"a:1", "b:2", "c:3"}, {}}, {}};
    // Even an arm without set fields writes its key and length, so one allocation is expected
    // there as well.
    const std::vector<RendezvousEnvelope> envelopes = {
        RendezvousEnvelope::with<kTcpProxyRequestArm>(request),
        RendezvousEnvelope::with<kNatProbeReplyArm>(reply),
        RendezvousEnvelope::with<kNatProbeRequestArm>(NatProbeRequest{}),
    };
    for (const auto& envelope : envelopes) {
        SCOPED_TRACE(envelope.arm_field());
        allocations = 0;
        counting = true;
        const auto bytes = rendezvous_message_write(envelope);
        counting = false;
        EXPECT_EQ(allocations.load(), 1);
        // Spare capacity would mean the buffer was not sized exactly.
        EXPECT_EQ(bytes.capacity(), bytes.size());
    }
}

} // namespace
} // namespace qel_common::rendezvous
