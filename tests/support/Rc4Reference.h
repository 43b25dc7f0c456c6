// Rc4Reference: a tiny RC4 and an MD5 through OpenSSL's default context, to compute expected results in tests
// without the provider under test.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// The key stream of RC4 applied to `data` (encrypting and decrypting are the same operation).
inline std::vector<std::uint8_t> Rc4(const std::vector<std::uint8_t>& key, std::vector<std::uint8_t> data)
{
    std::array<std::uint8_t, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<std::uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % key.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    int i = 0, j = 0;
    for (auto& byte : data) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        byte ^= s[(s[i] + s[j]) & 0xFF];
    }
    return data;
}

inline std::vector<std::uint8_t> Md5(std::string_view text)
{
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr);
    digest.resize(size);
    return digest;
}

} // namespace testsupport
