// Envelope write and parse against the C++ protobuf library doing the same on the same messages
// (the oracle .proto), and against a plain copy of the same encoded bytes.

#include "bench_ratio.h"
#include "envelope_oracle.pb.h"
#include "rendezvous/envelope_codec.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace qel_common::rendezvous;
using qel_common::bytes_codec::SharedBytes;

// In a nearly empty heap glibc hands the freed 64 KiB body back to the kernel on every iteration
// and faults it in again on the next; a daemon's heap in steady state keeps such chunks. The
// reference copies into a buffer it allocated once, so both sides measure copying, not faults.
const bool kSteadyHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    return true;
}();

std::vector<HeaderEntry> headers(int count)
{
    std::vector<HeaderEntry> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({"X-Header-" + std::to_string(i), "value number " + std::to_string(i), {}});
    }
    return out;
}

RendezvousEnvelope proxy_request()
{
    TcpProxyRequest request;
    request.method = "POST";
    request.url = "/api/heartbeat?device=1";
    request.headers = headers(10);
    request.body = Bytes(64 * 1024, 'b');
    return RendezvousEnvelope::with<kTcpProxyRequestArm>(std::move(request));
}

RendezvousEnvelope key_exchange()
{
    return RendezvousEnvelope::with<kKeyExchangeKeysArm>(KeyExchangeKeys{{Bytes(32, 1), Bytes(48, 2)}, {}});
}

RendezvousEnvelope nat_reply(int servers)
{
    ServerListUpdate list{7, {}, {}};
    for (int i = 0; i < servers; ++i) {
        list.servers.push_back("rs-" + std::to_string(i) + ".example.net:21116");
    }
    return RendezvousEnvelope::with<kNatProbeReplyArm>(NatProbeReply{40000, std::move(list), {}});
}

// The small messages of one exchange with a rendezvous server: the NAT probe and its reply with a
// list of a few servers, the key exchange, and an HTTP request through the server with its answer.
std::vector<RendezvousEnvelope> small_mix()
{
    TcpProxyRequest request;
    request.method = "GET";
    request.url = "/api/login-options";
    request.headers = headers(3);
    request.body = Bytes(200, 'q');
    TcpProxyResponse response;
    response.status = 200;
    response.headers = headers(2);
    response.body = Bytes(1024, 'r');
    std::vector<RendezvousEnvelope> mix;
    mix.push_back(RendezvousEnvelope::with<kNatProbeRequestArm>(NatProbeRequest{7, {}}));
    mix.push_back(nat_reply(4));
    mix.push_back(key_exchange());
    mix.push_back(RendezvousEnvelope::with<kTcpProxyRequestArm>(std::move(request)));
    mix.push_back(RendezvousEnvelope::with<kTcpProxyResponseArm>(std::move(response)));
    return mix;
}

// Each envelope as the library's message, read from our bytes; a benchmark whose library message
// does not write the same bytes back measures different work and stops.
std::vector<oracle::RendezvousEnvelope> library_messages(benchmark::State& state,
                                                         const std::vector<RendezvousEnvelope>& envelopes)
{
    std::vector<oracle::RendezvousEnvelope> messages(envelopes.size());
    for (std::size_t i = 0; i < envelopes.size(); ++i) {
        const auto bytes = rendezvous_message_write(envelopes[i]);
        if (!messages[i].ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) ||
            messages[i].SerializeAsString() != std::string(bytes.begin(), bytes.end())) {
            state.SkipWithError("the library does not write our bytes back");
        }
    }
    return messages;
}

void write_ours(benchmark::State& state, const std::vector<RendezvousEnvelope>& envelopes)
{
    for (auto _ : state) {
        for (const auto& envelope : envelopes) {
            auto bytes = rendezvous_message_write(envelope);
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}

void write_library(benchmark::State& state, const std::vector<RendezvousEnvelope>& envelopes)
{
    const auto messages = library_messages(state, envelopes);
    for (auto _ : state) {
        for (const auto& message : messages) {
            auto bytes = message.SerializeAsString();
            benchmark::DoNotOptimize(bytes.data());
        }
    }
}

std::vector<SharedBytes> frames(const std::vector<RendezvousEnvelope>& envelopes)
{
    std::vector<SharedBytes> out;
    for (const auto& envelope : envelopes) {
        out.push_back(SharedBytes::copy_of(rendezvous_message_write(envelope)));
    }
    return out;
}

// Parses as a stream does: from a frame split off the read buffer, its bytes fields pointing into it.
void parse_ours(benchmark::State& state, const std::vector<RendezvousEnvelope>& envelopes)
{
    const auto read = frames(envelopes);
    for (auto _ : state) {
        for (const auto& frame : read) {
            auto held = frame;
            auto parsed = rendezvous_message_parse(std::move(held));
            benchmark::DoNotOptimize(parsed);
        }
    }
}

// The library reads the same frames into a fresh message each, as a receiver of them would.
void parse_library(benchmark::State& state, const std::vector<RendezvousEnvelope>& envelopes)
{
    library_messages(state, envelopes);
    const auto read = frames(envelopes);
    for (auto _ : state) {
        for (const auto& frame : read) {
            oracle::RendezvousEnvelope parsed;
            if (!parsed.ParseFromArray(frame.data(), static_cast<int>(frame.size()))) {
                state.SkipWithError("the library refused the frame");
            }
            benchmark::DoNotOptimize(parsed);
        }
    }
}

void BM_WriteProxyRequest(benchmark::State& state)
{
    write_ours(state, {proxy_request()});
}
void BM_WriteProxyRequestProtobuf(benchmark::State& state)
{
    write_library(state, {proxy_request()});
}
void BM_ParseProxyRequest(benchmark::State& state)
{
    parse_ours(state, {proxy_request()});
}
void BM_ParseProxyRequestProtobuf(benchmark::State& state)
{
    parse_library(state, {proxy_request()});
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
void BM_WriteSmallMix(benchmark::State& state)
{
    write_ours(state, small_mix());
}
void BM_WriteSmallMixProtobuf(benchmark::State& state)
{
    write_library(state, small_mix());
}
void BM_ParseSmallMix(benchmark::State& state)
{
    parse_ours(state, small_mix());
}
void BM_ParseSmallMixProtobuf(benchmark::State& state)
{
    parse_library(state, small_mix());
}
void BM_WriteKeyExchangeKeys(benchmark::State& state)
{
    write_ours(state, {key_exchange()});
}
void BM_ParseKeyExchangeKeys(benchmark::State& state)
{
    parse_ours(state, {key_exchange()});
}
void BM_ParseNatProbeReply20Protobuf(benchmark::State& state)
{
    parse_library(state, {nat_reply(20)});
}
void BM_WriteNatProbeReply20(benchmark::State& state)
{
    write_ours(state, {nat_reply(20)});
}
void BM_ParseNatProbeReply20(benchmark::State& state)
{
    parse_ours(state, {nat_reply(20)});
}

BENCHMARK(BM_WriteProxyRequest);
BENCHMARK(BM_WriteProxyRequestProtobuf);
BENCHMARK(BM_ParseProxyRequest);
BENCHMARK(BM_ParseProxyRequestProtobuf);
BENCHMARK(BM_CopyProxyRequestBytes);
BENCHMARK(BM_WriteSmallMix);
BENCHMARK(BM_WriteSmallMixProtobuf);
BENCHMARK(BM_ParseSmallMix);
BENCHMARK(BM_ParseSmallMixProtobuf);
BENCHMARK(BM_WriteKeyExchangeKeys);
BENCHMARK(BM_ParseKeyExchangeKeys);
BENCHMARK(BM_WriteNatProbeReply20);
BENCHMARK(BM_ParseNatProbeReply20);
BENCHMARK(BM_ParseNatProbeReply20Protobuf);

// Ours reads fixed fields and leaves bytes in the frame, so it parses well ahead of the library;
// writing does the same work as the library's and must not be slower.
VARNO_BENCH_RATIO(write_request, "rendezvous_message_write of a 64 KiB TcpProxyRequest vs libprotobuf",
                  "BM_WriteProxyRequest", "BM_WriteProxyRequestProtobuf", 1.0);
VARNO_BENCH_RATIO(parse_request, "rendezvous_message_parse of a 64 KiB TcpProxyRequest vs libprotobuf",
                  "BM_ParseProxyRequest", "BM_ParseProxyRequestProtobuf", 1.5);
VARNO_BENCH_RATIO(write_mix, "rendezvous_message_write of the small mix vs libprotobuf", "BM_WriteSmallMix",
                  "BM_WriteSmallMixProtobuf", 1.0);
VARNO_BENCH_RATIO(parse_mix, "rendezvous_message_parse of the small mix vs libprotobuf", "BM_ParseSmallMix",
                  "BM_ParseSmallMixProtobuf", 1.5);
// Texts are copied out of the frame by both, so a long list of them narrows the lead.
VARNO_BENCH_RATIO(parse_list, "rendezvous_message_parse of a 20-server NatProbeReply vs libprotobuf",
                  "BM_ParseNatProbeReply20", "BM_ParseNatProbeReply20Protobuf", 0);
VARNO_BENCH_RATIO(write_copy, "rendezvous_message_write of a 64 KiB TcpProxyRequest vs memcpy", "BM_WriteProxyRequest",
                  "BM_CopyProxyRequestBytes", 0);
VARNO_BENCH_RATIO(parse_copy, "rendezvous_message_parse of a 64 KiB TcpProxyRequest vs memcpy", "BM_ParseProxyRequest",
                  "BM_CopyProxyRequestBytes", 0);

} // namespace
