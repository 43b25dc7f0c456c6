/*
 * Tests OrsaDataCrypto's Protect routine, its Decrypt shorthand and its EncryptCallback. Each
 * result is checked against an RC4 stream keyed with the MD5 of the pass phrase, computed by
 * support code that does not use the routine's provider. A null pass phrase takes the value from
 * DataProtectionSetting, read on each call. Bad arguments and provider failures return false or an
 * error status and are logged. Provider failures are tested in child processes, because the
 * provider is set up only once per process.
 */
#include "config/OrsaDataCrypto.h"

#include "config/DataProtectionSetting.h"
#include "support/LogCapture.h"
#include "support/Rc4Reference.h"
#include "support/ScopedHostRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

using CorvaneUtility::Configuration::DataProtectionSetting;
using CorvaneUtility::Configuration::OrsaDataCrypto;
using CorvaneUtility::Configuration::ProtectDirection;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The same value the setting gives when its file names no pass phrase; a null pass phrase must
// encrypt exactly as this does.
constexpr const char* kDefaultPassPhrase = "7B1E52C0-3A9F-4d2e-8C61-05DF4A9B2E77";

// The bytes depend only on the seed, so a failing size can be reproduced; each byte keeps the low
// 8 bits of a 32-bit draw.
Bytes RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes data(size);
    for (auto& byte : data)
        byte = static_cast<std::uint8_t>(generator());
    return data;
}

// Runs the routine and returns its output, failing the test when it fails.
Bytes Protected(ProtectDirection direction, const char* passPhrase, const Bytes& input)
{
    OrsaDataCrypto::Buffer output;
    // The length starts as a sentinel, so the size of the result shows that Protect wrote it.
    DWORD length = 12345;
    bool ok = OrsaDataCrypto::Protect(direction, passPhrase, input.data(), static_cast<DWORD>(input.size()), output,
                                      length);
    EXPECT_TRUE(ok);
    // On failure the output may be empty, so it is not read.
    if (!ok)
        return {};
    EXPECT_TRUE(output);
    return Bytes(output.get(), output.get() + length);
}

class OrsaDataCryptoTest : public ::testing::Test {
protected:
    testsupport::ScopedHostRoot m_root;
};

} // namespace

TEST_F(OrsaDataCryptoTest, EncryptThenDecryptReturnsTheInput)
{
    // The sizes are 0, 1 and 1 MiB, plus sizes just under, at and over 1000 and 2000, so several
    // ways of splitting the input are covered.
    for (size_t size : {size_t{0}, size_t{1}, size_t{999}, size_t{1000}, size_t{1001}, size_t{2000}, size_t{2001},
                        size_t{1} << 20}) {
        Bytes input = RandomBytes(size, static_cast<unsigned>(size));
        Bytes encrypted = Protected(ProtectDirection::Encrypt, "pass phrase", input);
        // RC4 is a stream cipher, so the ciphertext is exactly as long as the input.
        ASSERT_EQ(encrypted.size(), size);
        // This check is skipped for short inputs: an empty output equals an empty input, and a few
        // bytes can match by chance.
        if (size >= 16) {
            EXPECT_NE(encrypted, input) << size;
        }
        EXPECT_EQ(Protected(ProtectDirection::Decrypt, "pass phrase", encrypted), input) << size;
        OrsaDataCrypto::Buffer output;
        DWORD length = 0;
        // Decrypt must give the same bytes as Protect with the Decrypt direction.
        ASSERT_TRUE(OrsaDataCrypto::Decrypt("pass phrase", encrypted.data(), static_cast<DWORD>(encrypted.size()),
                                            output, length));
        EXPECT_EQ(Bytes(output.get(), output.get() + length), input) << size;
    }
}

// The output is the RC4 stream keyed with the MD5 hash of the pass phrase over the whole input, however the
// routine splits it into pieces: computed here without the routine or its provider.
TEST_F(OrsaDataCryptoTest, OutputIsTheRc4StreamOfTheMd5Key)
{
    // An empty pass phrase is hashed like any other given value; only a null one turns to the
    // setting.
    for (const char* passPhrase : {"secret", "", kDefaultPassPhrase}) {
        for (size_t size : {size_t{1}, size_t{1000}, size_t{1001}, size_t{4321}}) {
            Bytes input = RandomBytes(size, 99);
            Bytes expected = testsupport::Rc4(testsupport::Md5(passPhrase), input);
            EXPECT_EQ(Protected(ProtectDirection::Encrypt, passPhrase, input), expected)
                << "\"" << passPhrase << "\" " << size;
        }
    }
}

TEST_F(OrsaDataCryptoTest, NullPassPhraseIsTheDefaultSetting)
{
    Bytes input = RandomBytes(3000, 5);
    Bytes withDefault = Protected(ProtectDirection::Encrypt, kDefaultPassPhrase, input);
    EXPECT_EQ(Protected(ProtectDirection::Encrypt, nullptr, input), withDefault);

    // Once the setting names another pass phrase, a null pass phrase follows it.
    ASSERT_TRUE(DataProtectionSetting::SetDefaultPassPhrase("site pass phrase"));
    // The earlier null call used the built-in value, so a different result here shows the setting
    // is read again after it changes.
    Bytes withSetting = Protected(ProtectDirection::Encrypt, nullptr, input);
    EXPECT_NE(withSetting, withDefault);
    EXPECT_EQ(withSetting, Protected(ProtectDirection::Encrypt, "site pass phrase", input));
    // A null pass phrase on both sides round-trips under the new setting.
    EXPECT_EQ(Protected(ProtectDirection::Decrypt, nullptr, withSetting), input);
}

TEST_F(OrsaDataCryptoTest, UnreadableSettingFailsInsteadOfGuessing)
{
    std::filesystem::create_directories(DataProtectionSetting::File()); // a folder where the file should be
    Bytes input = RandomBytes(10, 1);
    OrsaDataCrypto::Buffer output;
    // A sentinel: a failed call must reset the length to 0 and leave the output empty.
    DWORD length = 77;
    EXPECT_FALSE(OrsaDataCrypto::Protect(ProtectDirection::Encrypt, nullptr, input.data(), 10, output, length));
    EXPECT_FALSE(output);
    EXPECT_EQ(length, 0u);
    // An explicit pass phrase does not need the setting.
    EXPECT_TRUE(OrsaDataCrypto::Protect(ProtectDirection::Encrypt, "given", input.data(), 10, output, length));
}

TEST_F(OrsaDataCryptoTest, MissingDataIsRefused)
{
    // Log records go to a temporary folder, so the test can look for the messages the routine
    // writes.
    testsupport::TempDir logFolder;
    testsupport::LogCapture log(logFolder.path());
    ASSERT_TRUE(log.Ready());
    OrsaDataCrypto::Buffer output;
    DWORD length = 0;
    // Null data with a nonzero length is refused. Two log records follow: the reason, then the
    // system error code with its text.
    EXPECT_FALSE(OrsaDataCrypto::Protect(ProtectDirection::Encrypt, "x", nullptr, 5, output, length));
    EXPECT_TRUE(log.Contains("OrsaDataCrypto error. Invalid argument: data is NULL.", 5));
    EXPECT_TRUE(log.Contains("error(0x57). Msg = \"The parameter is incorrect.", 5));
    // No data and no length is an empty input.
    EXPECT_TRUE(OrsaDataCrypto::Protect(ProtectDirection::Encrypt, "x", nullptr, 0, output, length));
    EXPECT_EQ(length, 0u);
}

// The callback is given a null pass phrase, so its output is compared with the stream keyed by the
// built-in default.
TEST_F(OrsaDataCryptoTest, CallbackStatuses)
{
    Bytes input = RandomBytes(100, 3);
    Bytes expected = testsupport::Rc4(testsupport::Md5(kDefaultPassPhrase), input);

    struct Case {
        const char* name;
        DWORD capacity;
        bool withBuffer;
        bool withLength;
        ORSA_STATUS status;
        bool filled;
    };
    // The input is 100 bytes. A capacity of 99, or no buffer at all, gives OUTPUT_TOO_SMALL, while
    // a missing length pointer gives INVALID_ARG.
    const Case cases[] = {
        {"room to spare", 200, true, true, ORSA_SUCCESS, true},
        {"exact room", 100, true, true, ORSA_SUCCESS, true},
        {"one byte short", 99, true, true, ORSA_E_OUTPUT_TOO_SMALL, false},
        {"no buffer", 0, false, true, ORSA_E_OUTPUT_TOO_SMALL, false},
        {"no length pointer", 200, true, false, ORSA_E_INVALID_ARG, false},
    };
    for (const auto& c : cases) {
        // The 0xAA fill shows which bytes the callback wrote.
        Bytes buffer(200, 0xAA);
        // A sentinel, so the test can tell whether the callback stored a length.
        DWORD length = 0xDEAD;
        ORSA_STATUS status =
            OrsaDataCrypto::EncryptCallback(nullptr, input.data(), 100, c.withBuffer ? buffer.data() : nullptr,
                                            c.capacity, c.withLength ? &length : nullptr);
        EXPECT_EQ(status, c.status) << c.name;
        DWORD expectedLength = c.withLength ? 100u : 0xDEADu; // the needed length is reported whenever it can be
        EXPECT_EQ(length, expectedLength) << c.name;
        if (c.filled) {
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 100), expected) << c.name;
            EXPECT_EQ(buffer[100], 0xAA) << c.name << ": nothing written past the result";
        } else {
            EXPECT_EQ(buffer, Bytes(200, 0xAA)) << c.name << ": the buffer is left alone";
        }
    }

    DWORD length = 0;
    // Null data with a nonzero length returns ENCRYPTION_FAILED, not INVALID_ARG.
    EXPECT_EQ(OrsaDataCrypto::EncryptCallback("x", nullptr, 10, nullptr, 0, &length), ORSA_E_ENCRYPTION_FAILED);
}

// Run in a fresh process: the provider is set up once per process, and this one must find no legacy module.
TEST(OrsaDataCryptoProviderTest, ProviderFailureFailsTheRoutineAndTheCallback)
{
    // The threadsafe style runs the child by re-running the test binary, so the child starts with
    // the provider not yet set up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // OPENSSL_MODULES points at a folder that does not exist, and it is set before the first use,
    // so loading the provider fails. The child exits with 0 only if both calls fail.
    EXPECT_EXIT(
        {
            setenv("OPENSSL_MODULES", "/nonexistent/panehost-openssl-modules", 1);
            Bytes input(10, 1);
            OrsaDataCrypto::Buffer output;
            DWORD length = 0;
            bool protectedOk =
                OrsaDataCrypto::Protect(ProtectDirection::Encrypt, "x", input.data(), 10, output, length);
            Bytes buffer(10);
            ORSA_STATUS status = OrsaDataCrypto::EncryptCallback("x", input.data(), 10, buffer.data(), 10, &length);
            std::exit(!protectedOk && status == ORSA_E_ENCRYPTION_FAILED ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The failure is logged with the provider's error and its text, under "Util COMMON" at level 5.
TEST(OrsaDataCryptoProviderTest, ProviderFailureIsLogged)
{
    // The same fresh-process setup as the test above, with the log captured inside the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testsupport::TempDir logFolder;
    EXPECT_EXIT(
        {
            setenv("OPENSSL_MODULES", "/nonexistent/panehost-openssl-modules", 1);
            testsupport::LogCapture log(logFolder.path());
            if (!log.Ready())
                std::exit(2);
            Bytes input(10, 1);
            OrsaDataCrypto::Buffer output;
            DWORD length = 0;
            (void)OrsaDataCrypto::Protect(ProtectDirection::Encrypt, "x", input.data(), 10, output, length);
            bool found = false;
            auto records = log.Records();
            for (size_t i = 0; i + 1 < records.size(); ++i) {
                // Looks for two records in a row: the failure message with its module, level and
                // source file, followed by the provider's error code and text.
                found = found || (records[i].text == "OrsaDataCrypto error. Error during CryptAcquireContext!" &&
                                  records[i].module == "Util COMMON" && records[i].level == 5 &&
                                  records[i].sourceFile == "util_OrsaDataCrypto.cpp" &&
                                  records[i + 1].text ==
                                      "error(0x8009001d). Msg = \"Provider DLL failed to initialize correctly.");
            }
            std::exit(found ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Eight threads each run Protect 20 times on the same input, and every result must match the
// reference.
TEST_F(OrsaDataCryptoTest, ThreadsProtectAtTheSameTime)
{
    Bytes input = RandomBytes(5000, 8);
    Bytes expected = testsupport::Rc4(testsupport::Md5("shared"), input);
    std::vector<Bytes> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        // Each thread writes only its own element of results and reads the shared input, so the
        // test shares no writable data between threads.
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i)
                result = Protected(ProtectDirection::Encrypt, "shared", input);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}
