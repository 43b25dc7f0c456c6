// BuildSigner: makes the host root accept the signer whose key the build made, so that the programs and
// libraries the build signed pass the signer checks.
#pragma once

// Header only: a test program that uses it links config and os_crypto itself, the others need not.
#include "config/SignerList.h"
#include "os/crypto/Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace testsupport {

// Adds the public key in `publicKeyFile` (hex text) to the host root's signer list as "build signer".
inline ::testing::AssertionResult AcceptBuildSigner(const char* publicKeyFile)
{
    std::ifstream keyFile(publicKeyFile);
    std::string hex;
    if (!(keyFile >> hex))
        return ::testing::AssertionFailure() << "no build signing key at " << publicKeyFile;
    auto bytes = os::crypto::FromHex(hex);
    if (!bytes || bytes->size() != 32)
        return ::testing::AssertionFailure() << "not an Ed25519 public key in " << publicKeyFile;
    os::crypto::Ed25519PublicKey key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    CorvaneUtility::Configuration::SignerList list;
    list.Add(key, "build signer");
    if (!list.Save(CorvaneUtility::Configuration::SignerList::DefaultFile()))
        return ::testing::AssertionFailure() << "cannot write the signer list";
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
