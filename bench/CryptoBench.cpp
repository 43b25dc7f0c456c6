// crypto_bench: throughput of the data-protection routine against OpenSSL's RC4 used directly on the same data.
//
// Both sides derive the key from the pass phrase (MD5) and run RC4 over the whole block once per iteration; the
// routine adds its provider handles, its 1000-byte pieces and its copies.

#include "config/OrsaDataCrypto.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using CorvaneUtility::Configuration::OrsaDataCrypto;
using CorvaneUtility::Configuration::ProtectDirection;

namespace {

constexpr const char* kPassPhrase = "benchmark pass phrase";

std::vector<BYTE> Data(size_t size)
{
    std::vector<BYTE> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<BYTE>(i * 131 + 7);
    return data;
}

// OpenSSL's RC4 lives in the legacy provider; this context of the benchmark's own loads it.
struct RawOpenSsl {
    RawOpenSsl()
    {
        context = OSSL_LIB_CTX_new();
        OSSL_PROVIDER_load(context, "default");
        OSSL_PROVIDER_load(context, "legacy");
        md5 = EVP_MD_fetch(context, "MD5", nullptr);
        rc4 = EVP_CIPHER_fetch(context, "RC4", nullptr);
        if (!md5 || !rc4)
            std::abort();
    }
    OSSL_LIB_CTX* context;
    EVP_MD* md5;
    EVP_CIPHER* rc4;
};

void BM_Protect(benchmark::State& state)
{
    std::vector<BYTE> input = Data(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        OrsaDataCrypto::Buffer output;
        DWORD length = 0;
        if (!OrsaDataCrypto::Protect(ProtectDirection::Encrypt, kPassPhrase, input.data(),
                                     static_cast<DWORD>(input.size()), output, length))
            state.SkipWithError("protect failed");
        benchmark::DoNotOptimize(output.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_RawOpenSslRc4(benchmark::State& state)
{
    static RawOpenSsl openssl;
    std::vector<BYTE> input = Data(static_cast<size_t>(state.range(0)));
    std::vector<BYTE> output(input.size());
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        unsigned char key[EVP_MAX_MD_SIZE];
        unsigned int keySize = 0;
        EVP_Digest(kPassPhrase, std::strlen(kPassPhrase), key, &keySize, openssl.md5, nullptr);
        int produced = 0;
        if (EVP_EncryptInit_ex2(cipher, openssl.rc4, key, nullptr, nullptr) != 1 ||
            EVP_EncryptUpdate(cipher, output.data(), &produced, input.data(), static_cast<int>(input.size())) != 1)
            state.SkipWithError("openssl failed");
        benchmark::DoNotOptimize(output.data());
    }
    EVP_CIPHER_CTX_free(cipher);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

} // namespace

BENCHMARK(BM_Protect)->Arg(1000)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_RawOpenSslRc4)->Arg(1000)->Arg(64 << 10)->Arg(1 << 20);

BENCHMARK_MAIN();
