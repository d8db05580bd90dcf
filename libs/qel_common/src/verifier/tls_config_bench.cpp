// build_tls_client_config(false), which runs on every connection attempt, against OpenSSL alone
// doing the same work: a client context whose store takes the compiled roots (parsed from DER)
// and the platform bundle (parsed from PEM).

#include "bench_ratio.h"
#include "system_paths.h"
#include "verifier/compiled_roots.h"
#include "verifier/tls_client_config.h"

#include <benchmark/benchmark.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace qel_common;

void BM_BuildTlsClientConfig(benchmark::State& state)
{
    for (auto _ : state) {
        auto config = verifier::build_tls_client_config(false);
        if (!config) {
            state.SkipWithError(config.error().text.c_str());
            break;
        }
        benchmark::DoNotOptimize(config);
    }
}
BENCHMARK(BM_BuildTlsClientConfig)->UseRealTime();

void BM_OpenSslAlone(benchmark::State& state)
{
    const auto bundle = system_paths::get(system_paths::Entry::CaBundle).string();
    for (auto _ : state) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        for (const auto& root : verifier::compiled_roots()) {
            const unsigned char* der = root.der;
            if (X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(root.size))) {
                X509_STORE_add_cert(store, certificate);
                X509_free(certificate);
            }
        }
        if (FILE* file = std::fopen(bundle.c_str(), "r")) {
            while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
                X509_STORE_add_cert(store, certificate);
                X509_free(certificate);
            }
            std::fclose(file);
        }
        ERR_clear_error();
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        benchmark::DoNotOptimize(ctx);
        SSL_CTX_free(ctx);
    }
}
BENCHMARK(BM_OpenSslAlone)->UseRealTime();

// The platform roots come from the system bundle in both, as on a machine without overrides.
const bool g_plain_environment = [] {
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    return true;
}();

} // namespace

VARNO_BENCH_RATIO(tls_config, "build_tls_client_config(false) vs OpenSSL alone on the same roots",
                  "BM_BuildTlsClientConfig/real_time", "BM_OpenSslAlone/real_time", 1 / 1.5);
