// The cost of one login's password check, for the choice of hash: PBKDF2-HMAC-SHA256 at 210,000
// iterations (the older stored kind), PBKDF2-HMAC-SHA512 at 210,000, and Argon2id at libsodium's
// interactive limits (64 MiB) and at the recommended minimum (19 MiB), which is the server's default.
#include "Passwords.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <vector>

using namespace knmconbp;

namespace {

void Pbkdf2(benchmark::State& state, const EVP_MD* md, int bytes) {
    const unsigned char salt[16] = {1, 2, 3};
    std::vector<unsigned char> out(static_cast<size_t>(bytes));
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC("s3creto de prueba", 17, salt, sizeof salt, 210000, md, bytes, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Pbkdf2Sha256_210k(benchmark::State& state) {
    Pbkdf2(state, EVP_sha256(), 32);
}
void BM_Pbkdf2Sha512_210k(benchmark::State& state) {
    Pbkdf2(state, EVP_sha512(), 64);
}

// state.range(0): passes; state.range(1): memory in MiB.
void BM_Argon2id(benchmark::State& state) {
    const TPasswordCost cost{static_cast<unsigned long long>(state.range(0)),
                             std::size_t(state.range(1)) * 1024 * 1024};
    const TPasswordHash stored = HashPassword(QStringLiteral("s3creto de prueba"), cost);
    for (auto _ : state)
        benchmark::DoNotOptimize(VerifyPassword(QStringLiteral("s3creto de prueba"), stored));
}

} // namespace

BENCHMARK(BM_Pbkdf2Sha256_210k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pbkdf2Sha512_210k)->Unit(benchmark::kMillisecond)->UseRealTime();
// libsodium's interactive limits and the recommended minimum (the server's default).
BENCHMARK(BM_Argon2id)->Args({2, 64})->Args({2, 19})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
