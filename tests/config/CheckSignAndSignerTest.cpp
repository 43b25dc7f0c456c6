/*
 * Tests CheckSignAndSigner against a real shared library copied into a host root that exists only
 * for the test. SetUp saves a signer list that holds one of two freshly generated keys. Sign
 * writes a signature file beside a chosen file. Each case then changes one thing: the signer, the
 * file's bytes, where the signature came from, the list, or whether the file exists. Only a file
 * whose current bytes are signed by the listed key is expected to return ORSA_SUCCESS; every other
 * case expects kSignerCheckFailed.
 */
#include "config/CheckSignAndSigner.h"

#include "config/DataProtectionSetting.h"
#include "config/SignatureFile.h"
#include "config/SignerList.h"
#include "os/crypto/Ed25519Key.h"
#include "support/ScopedHostRoot.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace CorvaneUtility::Configuration;
using os::crypto::Ed25519Key;

namespace {

// A host root whose signer list accepts one key, and a copy of a real shared library in it.
class CheckSignAndSignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto accepted = Ed25519Key::Generate();
        // The second key makes a valid signature whose signer is deliberately left out of the
        // list.
        auto stranger = Ed25519Key::Generate();
        ASSERT_TRUE(accepted && stranger);
        m_accepted.emplace(std::move(*accepted));
        m_stranger.emplace(std::move(*stranger));
        SignerList list;
        list.Add(m_accepted->PublicKey(), "test signer");
        // The list goes to SignerList::DefaultFile(), the file the check reads: removing it later
        // makes every library fail.
        ASSERT_TRUE(list.Save(SignerList::DefaultFile()));

        m_library = m_root.Path() / "plugins" / "ConfigTestLibrary.so";
        fs::create_directories(m_library.parent_path());
        // copy_file with default options throws if the target exists, so each test needs its own
        // empty plugins folder.
        fs::copy_file(testsupport::BinaryDir() / "ConfigTestLibrary.so", m_library);
    }

    void Sign(const Ed25519Key& key, const fs::path& file)
    {
        SignatureFile signature;
        signature.signer = key.PublicKey();
        // SignFile returns 0 on success and fills signature.signature; Write then stores the
        // signature where SignatureFile::PathFor(file) points.
        ASSERT_EQ(key.SignFile(file, signature.signature), 0u);
        ASSERT_TRUE(signature.Write(file));
    }

    // The check takes wide text, so the path is converted with wstring().
    ORSA_STATUS Check(const fs::path& file) { return CheckSignAndSigner(file.wstring()); }

    testsupport::ScopedHostRoot m_root;
    std::optional<Ed25519Key> m_accepted;
    std::optional<Ed25519Key> m_stranger;
    fs::path m_library;
};

} // namespace

TEST_F(CheckSignAndSignerTest, LibrarySignedByAnAcceptedSignerPasses)
{
    Sign(*m_accepted, m_library);
    EXPECT_EQ(Check(m_library), ORSA_SUCCESS);
}

TEST_F(CheckSignAndSignerTest, UnsignedLibraryFails)
{
    EXPECT_EQ(Check(m_library), kSignerCheckFailed);
    // Pins the failure code to a fixed number as well as to the named constant.
    EXPECT_EQ(kSignerCheckFailed, 0xE0FF0015u);
}

TEST_F(CheckSignAndSignerTest, ModifiedLibraryFails)
{
    Sign(*m_accepted, m_library);
    // One zero byte appended after signing is enough to make the stored signature stale.
    std::ofstream(m_library, std::ios::binary | std::ios::app) << '\0';
    EXPECT_EQ(Check(m_library), kSignerCheckFailed);
}

TEST_F(CheckSignAndSignerTest, SignerOutsideTheListFails)
{
    Sign(*m_stranger, m_library);
    EXPECT_EQ(Check(m_library), kSignerCheckFailed);
}

TEST_F(CheckSignAndSignerTest, SignatureOfAnotherFileFails)
{
    fs::path other = m_root.Path() / "other.so";
    std::ofstream(other, std::ios::binary) << "other content";
    Sign(*m_accepted, other);
    // The copied signature has a listed signer but covers other content, so it passes for `other`
    // and fails for the library.
    fs::copy_file(SignatureFile::PathFor(other), SignatureFile::PathFor(m_library));
    EXPECT_EQ(Check(other), ORSA_SUCCESS);
    EXPECT_EQ(Check(m_library), kSignerCheckFailed);
}

TEST_F(CheckSignAndSignerTest, MissingOrUnreadableListFailsEveryLibrary)
{
    Sign(*m_accepted, m_library);
    // The list was enciphered with the default pass phrase; another setting makes it unreadable.
    ASSERT_TRUE(DataProtectionSetting::SetDefaultPassPhrase("changed"));
    EXPECT_EQ(Check(m_library), kSignerCheckFailed);
    // Written again under the new setting, it is accepted again.
    SignerList list;
    list.Add(m_accepted->PublicKey(), "test signer");
    ASSERT_TRUE(list.Save(SignerList::DefaultFile()));
    EXPECT_EQ(Check(m_library), ORSA_SUCCESS);

    // With no list at all, even a correct signature by the accepted key fails.
    fs::remove(SignerList::DefaultFile());
    EXPECT_EQ(Check(m_library), kSignerCheckFailed);
}

TEST_F(CheckSignAndSignerTest, MissingFileAndEmptyPathFail)
{
    EXPECT_EQ(Check(m_root.Path() / "plugins" / "missing.so"), kSignerCheckFailed);
    EXPECT_EQ(CheckSignAndSigner(L""), kSignerCheckFailed);
    // A signature beside a file that is gone does not pass either.
    Sign(*m_accepted, m_library);
    // The signature stays on disk while the file it covers is removed.
    fs::remove(m_library);
    EXPECT_EQ(Check(m_library), kSignerCheckFailed);
}
