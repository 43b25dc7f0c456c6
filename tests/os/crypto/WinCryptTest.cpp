#include "os/crypto/WinCrypt.h"

#include "os/kernel/LastError.h"
#include "support/Rc4Reference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Owns the handles a test makes, so an early assertion does not leak them.
class WinCryptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CryptAcquireContextW(&m_provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL,
                                         CRYPT_VERIFYCONTEXT))
            << std::hex << GetLastError();
    }
    void TearDown() override
    {
        for (HCRYPTKEY key : m_keys)
            EXPECT_TRUE(CryptDestroyKey(key));
        for (HCRYPTHASH hash : m_hashes)
            EXPECT_TRUE(CryptDestroyHash(hash));
        EXPECT_TRUE(CryptReleaseContext(m_provider, 0));
    }

    HCRYPTHASH Md5Of(std::string_view text)
    {
        HCRYPTHASH hash = 0;
        EXPECT_TRUE(CryptCreateHash(m_provider, CALG_MD5, 0, 0, &hash));
        m_hashes.push_back(hash);
        EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()),
                                  0));
        return hash;
    }

    HCRYPTKEY Rc4KeyOf(std::string_view passPhrase)
    {
        HCRYPTKEY key = 0;
        EXPECT_TRUE(CryptDeriveKey(m_provider, CALG_RC4, Md5Of(passPhrase), 128u << 16, &key))
            << std::hex << GetLastError();
        m_keys.push_back(key);
        return key;
    }

    HCRYPTPROV m_provider = 0;
    std::vector<HCRYPTHASH> m_hashes;
    std::vector<HCRYPTKEY> m_keys;
};

Bytes Counting(size_t size)
{
    Bytes data(size);
    std::iota(data.begin(), data.end(), std::uint8_t{7});
    return data;
}

} // namespace

TEST_F(WinCryptTest, HashValueIsTheMd5OfTheData)
{
    struct Case {
        std::string text;
        std::string md5;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const auto& c : cases) {
        HCRYPTHASH hash = Md5Of(c.text);
        DWORD size = 0;
        ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &size, 0));
        ASSERT_EQ(size, 16u);
        BYTE value[16];
        ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0));
        std::string hex;
        for (BYTE b : value) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02x", b);
            hex += digits;
        }
        EXPECT_EQ(hex, c.md5) << c.text;
        // A finished hash takes no more data.
        EXPECT_FALSE(CryptHashData(hash, value, 1, 0));
        EXPECT_EQ(GetLastError(), NTE_BAD_HASH_STATE);
    }
}

TEST_F(WinCryptTest, DerivedKeyEncryptsWithTheRc4StreamOfTheMd5Value)
{
    // The reference itself is checked against the well-known vector first.
    EXPECT_EQ(testsupport::Rc4(Bytes{'K', 'e', 'y'}, Bytes{'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'}),
              (Bytes{0xbb, 0xf3, 0x16, 0xe8, 0xd9, 0x40, 0xaf, 0x0a, 0xd3}));

    const std::string passPhrase = "correct horse battery staple";
    HCRYPTKEY key = Rc4KeyOf(passPhrase);
    Bytes data = Counting(3000);
    DWORD length = static_cast<DWORD>(data.size());
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, length));
    EXPECT_EQ(length, 3000u);
    EXPECT_EQ(data, testsupport::Rc4(testsupport::Md5(passPhrase), Counting(3000)));
}

TEST_F(WinCryptTest, StreamContinuesAcrossCallsAndRestartsAfterTheFinalOne)
{
    HCRYPTKEY key = Rc4KeyOf("phrase");
    Bytes whole = testsupport::Rc4(testsupport::Md5("phrase"), Counting(250));

    for (int message = 0; message < 2; ++message) {
        Bytes data = Counting(250);
        DWORD first = 100, second = 150;
        ASSERT_TRUE(CryptEncrypt(key, 0, FALSE, 0, data.data(), &first, first));
        ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, data.data() + 100, &second, second));
        EXPECT_EQ(data, whole) << "message " << message;
    }

    // Decryption runs the same stream back.
    Bytes data = whole;
    DWORD length = static_cast<DWORD>(data.size());
    ASSERT_TRUE(CryptDecrypt(key, 0, TRUE, 0, data.data(), &length));
    EXPECT_EQ(data, Counting(250));
}

TEST_F(WinCryptTest, SizeQueryAndShortBuffer)
{
    HCRYPTKEY key = Rc4KeyOf("phrase");
    DWORD length = 1234;
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, nullptr, &length, 0));
    EXPECT_EQ(length, 1234u);

    Bytes data = Counting(10);
    length = 10;
    EXPECT_FALSE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, 9));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(data, Counting(10)) << "a refused call leaves the data alone";

    // The refused call did not advance the stream.
    length = 10;
    ASSERT_TRUE(CryptEncrypt(key, 0, TRUE, 0, data.data(), &length, 10));
    EXPECT_EQ(data, testsupport::Rc4(testsupport::Md5("phrase"), Counting(10)));
}

TEST_F(WinCryptTest, RefusedArgumentsSetTheirErrors)
{
    HCRYPTPROV provider = 0;
    EXPECT_FALSE(CryptAcquireContextW(&provider, nullptr, L"Some Other Provider", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_KEYSET_NOT_DEF);
    EXPECT_FALSE(CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, 24, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_PROV_TYPE_NOT_DEF);
    EXPECT_FALSE(CryptAcquireContextW(&provider, L"container", MS_ENHANCED_PROV_W, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
    EXPECT_EQ(provider, 0u);

    HCRYPTHASH hash = 0;
    EXPECT_FALSE(CryptCreateHash(m_provider, 0x8004 /* SHA-1 */, 0, 0, &hash));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);

    HCRYPTKEY key = 0;
    HCRYPTHASH md5 = Md5Of("x");
    EXPECT_FALSE(CryptDeriveKey(m_provider, CALG_RC4, md5, 40u << 16, &key));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    EXPECT_FALSE(CryptDeriveKey(m_provider, 0x6610 /* AES-256 */, md5, 0, &key));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    // A hash handle is no key, and a key handle no hash.
    DWORD length = 1;
    BYTE byte = 0;
    EXPECT_FALSE(CryptEncrypt(static_cast<HCRYPTKEY>(md5), 0, TRUE, 0, &byte, &length, 1));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY);
    HCRYPTKEY rc4 = Rc4KeyOf("x");
    EXPECT_FALSE(CryptHashData(static_cast<HCRYPTHASH>(rc4), &byte, 1, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_HASH);
    EXPECT_FALSE(CryptEncrypt(rc4, 0, TRUE, 0, &byte, nullptr, 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Run in a fresh process: the provider is set up once per process, and this one must find no legacy module.
TEST(WinCryptProviderTest, MissingLegacyModuleFailsTheContext)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("OPENSSL_MODULES", "/nonexistent/panehost-openssl-modules", 1);
            HCRYPTPROV provider = 0;
            BOOL ok = CryptAcquireContextW(&provider, nullptr, MS_ENHANCED_PROV_W, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
            std::exit(!ok && GetLastError() == NTE_PROVIDER_DLL_FAIL && provider == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
