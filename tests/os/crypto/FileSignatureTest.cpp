#include "os/crypto/FileSignature.h"

#include "os/crypto/Ed25519Key.h"
#include "os/crypto/WinCrypt.h"
#include "os/kernel/LastError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using os::crypto::Ed25519Key;
using os::crypto::Ed25519Signature;
using os::crypto::FileSignature;

namespace {

void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class FileSignatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto key = Ed25519Key::Generate();
        ASSERT_TRUE(key);
        m_key.emplace(std::move(*key));
        m_file = m_dir.path() / "library.so";
        // Larger than one read piece, so the digest spans several reads.
        std::string content(200 * 1024, '\0');
        for (size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 31 + 5);
        WriteFile(m_file, content);
    }

    testsupport::TempDir m_dir;
    std::optional<Ed25519Key> m_key;
    fs::path m_file;
};

} // namespace

TEST_F(FileSignatureTest, SignatureOfTheFileVerifies)
{
    Ed25519Signature signature{};
    ASSERT_EQ(m_key->SignFile(m_file, signature), ERROR_SUCCESS);
    EXPECT_EQ(FileSignature::Verify(m_key->PublicKey(), m_file, signature), ERROR_SUCCESS);
}

TEST_F(FileSignatureTest, ChangedFileWrongSignerAndDamagedSignatureAreRejected)
{
    Ed25519Signature signature{};
    ASSERT_EQ(m_key->SignFile(m_file, signature), ERROR_SUCCESS);

    auto other = Ed25519Key::Generate();
    ASSERT_TRUE(other);
    EXPECT_EQ(FileSignature::Verify(other->PublicKey(), m_file, signature), NTE_BAD_SIGNATURE);

    Ed25519Signature damaged = signature;
    damaged[10] ^= 0x01;
    EXPECT_EQ(FileSignature::Verify(m_key->PublicKey(), m_file, damaged), NTE_BAD_SIGNATURE);

    // One byte changed in the middle of the file.
    {
        std::fstream file(m_file, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(100000);
        file.put('X');
    }
    EXPECT_EQ(FileSignature::Verify(m_key->PublicKey(), m_file, signature), NTE_BAD_SIGNATURE);
}

TEST_F(FileSignatureTest, MissingFileReportsItsError)
{
    Ed25519Signature signature{};
    EXPECT_EQ(m_key->SignFile(m_dir.path() / "missing.so", signature), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileSignature::Verify(m_key->PublicKey(), m_dir.path() / "missing.so", signature),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(FileSignatureTest, PemTextKeepsTheKey)
{
    std::string pem = m_key->ToPem();
    EXPECT_NE(pem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    auto again = Ed25519Key::FromPem(pem);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->PublicKey(), m_key->PublicKey());

    // A signature made with the reloaded key verifies with the original public key.
    Ed25519Signature signature{};
    ASSERT_EQ(again->SignFile(m_file, signature), ERROR_SUCCESS);
    EXPECT_EQ(FileSignature::Verify(m_key->PublicKey(), m_file, signature), ERROR_SUCCESS);

    EXPECT_FALSE(Ed25519Key::FromPem("not a key"));
    EXPECT_FALSE(Ed25519Key::FromPem(""));
}

// The signature is plain Ed25519 over the labelled SHA-512 digest: OpenSSL's own default context, used directly,
// agrees on the message and accepts the signature.
TEST_F(FileSignatureTest, SignatureIsStandardEd25519OverTheLabelledDigest)
{
    std::vector<BYTE> message;
    ASSERT_EQ(FileSignature::Message(m_file, message), ERROR_SUCCESS);

    std::ifstream in(m_file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    ASSERT_EQ(EVP_Digest(content.data(), content.size(), digest, &digestSize, EVP_sha512(), nullptr), 1);
    const std::string label("Norvale file signature 1", 25); // with its NUL
    std::vector<BYTE> expected(label.begin(), label.end());
    expected.insert(expected.end(), digest, digest + digestSize);
    EXPECT_EQ(message, expected);

    Ed25519Signature signature{};
    ASSERT_EQ(m_key->SignFile(m_file, signature), ERROR_SUCCESS);
    auto publicKey = m_key->PublicKey();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()), EVP_PKEY_free);
    ASSERT_TRUE(key);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> verify(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ASSERT_EQ(EVP_DigestVerifyInit(verify.get(), nullptr, nullptr, nullptr, key.get()), 1);
    EXPECT_EQ(EVP_DigestVerify(verify.get(), signature.data(), signature.size(), expected.data(), expected.size()), 1);
}
