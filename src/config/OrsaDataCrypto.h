// OrsaDataCrypto: the data-protection routine (RC4 with a key derived from the MD5 hash of a pass phrase) and the
// encryption callback offered to the platform client library.
#pragma once

#include "os/Win32Types.h"
#include "platform/OrsaStatus.h"

#include <memory>

namespace CorvaneUtility::Configuration {

enum class ProtectDirection : DWORD {
    Decrypt = 0,
    Encrypt = 1,
};

// Process-wide routine without state of its own; any thread may call it. A null pass phrase selects the default
// pass phrase setting (DataProtectionSetting). The output has as many bytes as the input. Failures are logged
// under "Util COMMON" and reported as false; the output is then empty.
class OrsaDataCrypto {
public:
    using Buffer = std::shared_ptr<BYTE[]>;

    static bool Protect(ProtectDirection direction, const char* passPhrase, const BYTE* data, DWORD length,
                        Buffer& output, DWORD& outputLength);

    static bool Decrypt(const char* passPhrase, const BYTE* data, DWORD length, Buffer& output,
                        DWORD& outputLength)
    {
        return Protect(ProtectDirection::Decrypt, passPhrase, data, length, output, outputLength);
    }

    // Encrypts into the caller's buffer: ORSA_SUCCESS with the length; ORSA_E_INVALID_ARG without a length
    // pointer; ORSA_E_ENCRYPTION_FAILED when protection fails; ORSA_E_OUTPUT_TOO_SMALL when no buffer is given or
    // the result does not fit, the needed length still being reported.
    static ORSA_STATUS EncryptCallback(const char* passPhrase, const BYTE* data, DWORD length, BYTE* output,
                                       DWORD capacity, DWORD* outputLength);
};

} // namespace CorvaneUtility::Configuration
