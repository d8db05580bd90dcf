// Framed and sealed throughput against bare libsodium on the same payload.

#include "bench_ratio.h"
#include "bytes_codec/frame_cipher.h"
#include "bytes_codec/frame_codec.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <vector>

namespace {

using namespace qel_common::bytes_codec;

std::array<std::uint8_t, kSessionKeyBytes> bench_key()
{
    // A fixed key makes runs repeatable and lets the sender and receiver in the open benchmark
    // agree.
    std::array<std::uint8_t, kSessionKeyBytes> key;
    key.fill(0x2B);
    return key;
}

std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce_one()
{
    // Equals the nonce FrameCipher builds for counter value 1: the low byte is 1 and the other 23
    // bytes are zero.
    std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    nonce[0] = 1;
    return nonce;
}

// One cipher serves the whole run, so each iteration seals under the next counter value, and the
// time covers the header, the nonce and the seal.
void BM_FramedSeal(benchmark::State& state)
{
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x61);
    FrameCipher cipher(bench_key());
    WriteBuffer out;
    for (auto _ : state) {
        (void)frame_seal_encode(cipher, false, payload, out);
        benchmark::DoNotOptimize(out.pending().data());
        // Drops the finished frame so that pending output does not pile up from one iteration to
        // the next.
        out.consume(out.size());
    }
    // Counts payload bytes only, not the header or the 16-byte authenticator, so framed and bare
    // figures compare directly.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BareSeal(benchmark::State& state)
{
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x61);
    // Allocated once before the loop, so the baseline times the seal alone.
    std::vector<std::uint8_t> sealed(payload.size() + crypto_secretbox_MACBYTES);
    const auto key = bench_key();
    const auto nonce = nonce_one();
    for (auto _ : state) {
        crypto_secretbox_easy(sealed.data(), payload.data(), payload.size(), nonce.data(), key.data());
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The frame arrives in the read buffer as a socket read would put it there, then is split off
// and opened in place.
void BM_FramedOpen(benchmark::State& state)
{
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x61);
    const auto key = bench_key();
    FrameCipher sender(key);
    WriteBuffer wire;
    (void)frame_encode(false, frame_encrypt(sender, payload), wire);
    // A private copy of the wire bytes, replayed in each iteration. For a 1024-byte payload the
    // sealed length is 1040, which takes a 2-byte header, so 1042 bytes are appended each time.
    const std::vector<std::uint8_t> encoded(wire.pending().begin(), wire.pending().end());
    FrameCipher receiver(key);
    FrameCodec codec;
    ReadBuffer in;
    for (auto _ : state) {
        in.append(encoded);
        auto frame = frame_decode(codec, in);
        // The frame was sealed under counter 1. Resetting the receive counter to 0 makes each
        // opening use nonce 1 again; without it the second iteration would try nonce 2 and fail.
        // The key copy this costs is part of the measured time.
        receiver.install(key);
        auto opened = frame_decrypt(receiver, **frame);
        benchmark::DoNotOptimize(opened);
        benchmark::DoNotOptimize((*frame)->data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BareOpen(benchmark::State& state)
{
    const std::vector<std::uint8_t> payload(static_cast<std::size_t>(state.range(0)), 0x61);
    const auto key = bench_key();
    const auto nonce = nonce_one();
    std::vector<std::uint8_t> sealed(payload.size() + crypto_secretbox_MACBYTES);
    crypto_secretbox_easy(sealed.data(), payload.data(), payload.size(), nonce.data(), key.data());
    std::vector<std::uint8_t> plain(payload.size());
    for (auto _ : state) {
        // Opens into a separate buffer, so the sealed input stays intact and can be opened again
        // in the next iteration.
        const int rc = crypto_secretbox_open_easy(plain.data(), sealed.data(), sealed.size(), nonce.data(), key.data());
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The argument is the payload size in bytes and becomes the suffix of the run's name, as in
// BM_FramedSeal/1024. The ratio entries below refer to runs by these full names, so a changed
// argument has to be changed there too.
BENCHMARK(BM_FramedSeal)->Arg(1024)->Arg(65536);
BENCHMARK(BM_BareSeal)->Arg(1024)->Arg(65536);
BENCHMARK(BM_FramedOpen)->Arg(1024)->Arg(65536);
BENCHMARK(BM_BareOpen)->Arg(1024)->Arg(65536);

VARNO_BENCH_RATIO(seal_64k, "frame_encrypt + frame_encode vs crypto_secretbox_easy, 64 KiB", "BM_FramedSeal/65536",
                  "BM_BareSeal/65536", 0.9);
VARNO_BENCH_RATIO(seal_1k, "frame_encrypt + frame_encode vs crypto_secretbox_easy, 1 KiB", "BM_FramedSeal/1024",
                  "BM_BareSeal/1024", 0.7);
VARNO_BENCH_RATIO(open_64k, "frame_decode + frame_decrypt vs crypto_secretbox_open_easy, 64 KiB", "BM_FramedOpen/65536",
                  "BM_BareOpen/65536", 0.9);
VARNO_BENCH_RATIO(open_1k, "frame_decode + frame_decrypt vs crypto_secretbox_open_easy, 1 KiB", "BM_FramedOpen/1024",
                  "BM_BareOpen/1024", 0.7);

} // namespace
