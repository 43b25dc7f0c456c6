/*
 * Tests SignerList and SignatureFile. SignerList keeps signer keys with names, skips a key it
 * already has, and saves its text enciphered under a pass phrase to signers.dat in the install
 * folder. Its text is a versioned header line followed by one "ed25519 key name" line per signer,
 * and any bad line refuses the whole text. SignatureFile writes a signer key and signature next to
 * a library, in the library's path plus ".sig", and Read refuses anything that is not one exact,
 * well-formed line.
 */
#include "config/SignerList.h"

#include "config/SignatureFile.h"
#include "support/ScopedHostRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using CorvaneUtility::Configuration::SignatureFile;
using CorvaneUtility::Configuration::SignerList;
using os::crypto::Ed25519PublicKey;

namespace {

// Every byte is the fill except the first, so keys made from different fills differ.
Ed25519PublicKey KeyOf(BYTE fill)
{
    Ed25519PublicKey key;
    key.fill(fill);
    key[0] = 0x01;
    return key;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SignerListTest : public ::testing::Test {
protected:
    testsupport::ScopedHostRoot m_root;
};

} // namespace

TEST_F(SignerListTest, SavedListIsEncipheredAndLoadsBack)
{
    SignerList list;
    list.Add(KeyOf(0xAB), "Build signer");
    list.Add(KeyOf(0xCD), "Release signer");
    // Duplicates are matched by key; the new name is ignored and the list keeps two entries.
    list.Add(KeyOf(0xAB), "duplicate"); // already there
    ASSERT_EQ(list.Signers().size(), 2u);

    EXPECT_EQ(SignerList::DefaultFile(), m_root.Layout().InstallFolder() / "signers.dat");
    ASSERT_TRUE(list.Save(SignerList::DefaultFile()));
    std::string stored = ReadAll(SignerList::DefaultFile());
    // The stored size equals the plain text size, as a length-preserving stream cipher gives.
    EXPECT_EQ(stored.size(), list.ToText().size());
    EXPECT_EQ(stored.find("Norvale"), std::string::npos) << "the list is not stored in the clear";
    // "abab" would appear if the hex of the 0xAB key were stored as plain text.
    EXPECT_EQ(stored.find("abab"), std::string::npos);

    auto loaded = SignerList::Load(SignerList::DefaultFile());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->Signers().size(), 2u);
    EXPECT_TRUE(loaded->Contains(KeyOf(0xAB)));
    EXPECT_TRUE(loaded->Contains(KeyOf(0xCD)));
    EXPECT_FALSE(loaded->Contains(KeyOf(0xEF)));
    // Signers keep the order in which they were added.
    EXPECT_EQ(loaded->Signers()[1].name, "Release signer");
}

TEST_F(SignerListTest, ListOfAnotherPassPhraseIsRefused)
{
    SignerList list;
    list.Add(KeyOf(0x11), "signer");
    ASSERT_TRUE(list.Save(SignerList::DefaultFile(), "another pass phrase"));
    // A list saved under another pass phrase is refused instead of being loaded as wrong data.
    EXPECT_FALSE(SignerList::Load(SignerList::DefaultFile()));
    EXPECT_TRUE(SignerList::Load(SignerList::DefaultFile(), "another pass phrase"));
    // A missing file gives no list.
    EXPECT_FALSE(SignerList::Load(m_root.Path() / "missing.dat"));
}

TEST_F(SignerListTest, TextWithAnyBadLineIsRefusedAsAWhole)
{
    const std::string good = "ed25519 " + std::string(64, 'a') + " name with blanks";
    struct Case {
        std::string text;
        bool accepted;
    };
    // CRLF line ends and a trailing blank line are accepted, and a header with no signers is an
    // empty list. A missing header, another version, a key of 62 characters, another scheme or any
    // stray line is refused.
    const Case cases[] = {
        {"Norvale accepted signers 1\n" + good + "\n", true},
        {"Norvale accepted signers 1\r\n" + good + "\r\n\n", true},
        {"Norvale accepted signers 1\n", true},
        {"", false},
        {good + "\n", false},                                              // no header
        {"Norvale accepted signers 2\n" + good + "\n", false},             // another format
        {"Norvale accepted signers 1\n" + good + "\ngarbage\n", false},    // one bad line
        {"Norvale accepted signers 1\ned25519 " + std::string(62, 'a') + "\n", false}, // short key
        {"Norvale accepted signers 1\nrsa " + std::string(64, 'a') + "\n", false},     // other scheme
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignerList::FromText(c.text).has_value(), c.accepted) << c.text;
    auto list = SignerList::FromText(cases[0].text);
    ASSERT_TRUE(list);
    // The name is everything after the key, blanks included.
    EXPECT_EQ(list->Signers()[0].name, "name with blanks");
}

TEST_F(SignerListTest, SignatureFileRoundTripAndDamage)
{
    fs::path library = m_root.Path() / "lib.so";
    SignatureFile signature;
    signature.signer = KeyOf(0x42);
    signature.signature.fill(0x5A);
    ASSERT_TRUE(signature.Write(library));
    // The signature is written to the library's path plus ".sig".
    EXPECT_TRUE(fs::exists(m_root.Path() / "lib.so.sig"));
    auto read = SignatureFile::Read(library);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->signer, signature.signer);
    EXPECT_EQ(read->signature, signature.signature);

    const std::string key(64, 'b'), sig(128, 'c');
    // The damaged texts are: empty, no signature, an extra field, another scheme, a signature two
    // characters short, characters that are not hex, and an oversized line.
    for (const std::string& text : {std::string(), "ed25519 " + key, "ed25519 " + key + " " + sig + " extra",
                                    "ed448 " + key + " " + sig, "ed25519 " + key + " " + sig.substr(2),
                                    "ed25519 " + key + " " + std::string(128, 'z'), std::string(5000, 'a')}) {
        std::ofstream(SignatureFile::PathFor(library), std::ios::binary | std::ios::trunc) << text;
        EXPECT_FALSE(SignatureFile::Read(library)) << text.substr(0, 80);
    }
    // A library with no ".sig" file gives no signature.
    EXPECT_FALSE(SignatureFile::Read(m_root.Path() / "unsigned.so"));
}
