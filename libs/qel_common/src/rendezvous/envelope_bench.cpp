// Envelope write and parse against a plain copy of the same encoded bytes.

#include "bench_ratio.h"
#include "rendezvous/envelope_codec.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>

namespace {

using namespace qel_common::rendezvous;

// In a nearly empty heap glibc hands the freed 64 KiB body back to the kernel on every iteration
// and faults it in again on the next; a daemon's heap in steady state keeps such chunks. The
// reference copies into a buffer it allocated once, so both sides measure copying, not faults.
const bool kSteadyHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    return true;
}();

RendezvousEnvelope proxy_request()
{
    TcpProxyRequest request;
    request.method = "POST";
    request.url = "/api/heartbeat?device=1";
    for (int i = 0; i < 10; ++i) {
        request.headers.push_back({"X-Header-" + std::to_string(i), "value number " + std::to_string(i), {}});
    }
    request.body = Bytes(64 * 1024, 'b');
    return RendezvousEnvelope::with<kTcpProxyRequestArm>(std::move(request));
}

RendezvousEnvelope key_exchange()
{
    return RendezvousEnvelope::with<kKeyExchangeKeysArm>(KeyExchangeKeys{{Bytes(32, 1), Bytes(48, 2)}, {}});
}

RendezvousEnvelope nat_reply()
{
    ServerListUpdate list{7, {}, {}};
    for (int i = 0; i < 20; ++i) {
        list.servers.push_back("rs-" + std::to_string(i) + ".example.net:21116");
    }
    return RendezvousEnvelope::with<kNatProbeReplyArm>(NatProbeReply{40000, std::move(list), {}});
}

void write_bench(benchmark::State& state, const RendezvousEnvelope& envelope)
{
    for (auto _ : state) {
        auto bytes = rendezvous_message_write(envelope);
        benchmark::DoNotOptimize(bytes.data());
    }
}

// Parses as a stream does: from a frame split off the read buffer, its bytes fields pointing into it.
void parse_bench(benchmark::State& state, const RendezvousEnvelope& envelope)
{
    const auto frame = qel_common::bytes_codec::SharedBytes::copy_of(rendezvous_message_write(envelope));
    for (auto _ : state) {
        auto held = frame;
        auto parsed = rendezvous_message_parse(std::move(held));
        benchmark::DoNotOptimize(parsed);
    }
}

void BM_WriteProxyRequest(benchmark::State& state)
{
    write_bench(state, proxy_request());
}
void BM_ParseProxyRequest(benchmark::State& state)
{
    parse_bench(state, proxy_request());
}
void BM_CopyProxyRequestBytes(benchmark::State& state)
{
    const auto bytes = rendezvous_message_write(proxy_request());
    std::vector<std::uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
void BM_WriteKeyExchangeKeys(benchmark::State& state)
{
    write_bench(state, key_exchange());
}
void BM_ParseKeyExchangeKeys(benchmark::State& state)
{
    parse_bench(state, key_exchange());
}
void BM_WriteNatProbeReply20(benchmark::State& state)
{
    write_bench(state, nat_reply());
}
void BM_ParseNatProbeReply20(benchmark::State& state)
{
    parse_bench(state, nat_reply());
}

BENCHMARK(BM_WriteProxyRequest);
BENCHMARK(BM_ParseProxyRequest);
BENCHMARK(BM_CopyProxyRequestBytes);
BENCHMARK(BM_WriteKeyExchangeKeys);
BENCHMARK(BM_ParseKeyExchangeKeys);
BENCHMARK(BM_WriteNatProbeReply20);
BENCHMARK(BM_ParseNatProbeReply20);

VARNO_BENCH_RATIO(write_request, "rendezvous_message_write of a 64 KiB TcpProxyRequest vs memcpy",
                  "BM_WriteProxyRequest", "BM_CopyProxyRequestBytes", 0.7);
VARNO_BENCH_RATIO(parse_request, "rendezvous_message_parse of a 64 KiB TcpProxyRequest vs memcpy",
                  "BM_ParseProxyRequest", "BM_CopyProxyRequestBytes", 0.7);

} // namespace
