/*
 * Checks a file against its detached signature by going through fixed steps in order: the path is
 * converted, the signature file beside it is read, the accepted signer list is loaded, the signer
 * is looked up, and only then is the signature verified over the file. Each step that fails logs
 * its own reason and returns kSignerCheckFailed, so a caller sees one status for every cause and
 * must read the log to tell them apart. Verification runs only for a signer the list accepts.
 */
#include "config/CheckSignAndSigner.h"

#include "config/SignatureFile.h"
#include "config/SignerList.h"
#include "diag/FunctionTracer.h"
#include "diag/LogRecord.h"
#include "os/crypto/FileSignature.h"
#include "os/crypto/WinCrypt.h"
#include "os/kernel/LastError.h"
#include "os/kernel/Text.h"

namespace CorvaneUtility::Configuration {

ORSA_STATUS CheckSignAndSigner(const std::wstring& path)
{
    PH_TRACE(diag::module::Configuration, L"CorvaneUtility::Configuration::CheckSignAndSigner");
    PH_LOG(diag::module::Configuration, diag::kTrace) << diag::Pair(L"path", path);
    // An empty path is refused before any file is touched, with the same status as every other
    // failure.
    if (path.empty()) {
        PH_LOG(diag::module::Configuration, diag::kError) << L"Invalid argument: path is empty. ORSA_STATUS="
                                                          << kSignerCheckFailed;
        return kSignerCheckFailed;
    }
    // The wide path is converted to UTF-8 text to build the std::filesystem::path that the
    // signature and verify steps take.
    std::filesystem::path file(os::kernel::WideToUtf8(path));

    auto signature = SignatureFile::Read(file);
    if (!signature) {
        PH_LOG(diag::module::Configuration, diag::kError)
            << L"The file has no readable signature. ORSA_STATUS=" << kSignerCheckFailed
            << diag::Pair(L"signature", SignatureFile::PathFor(file).wstring());
        return kSignerCheckFailed;
    }
    auto signers = SignerList::Load(SignerList::DefaultFile());
    if (!signers) {
        PH_LOG(diag::module::Configuration, diag::kError)
            << L"The list of accepted signers could not be read. ORSA_STATUS=" << kSignerCheckFailed
            << diag::Pair(L"list", SignerList::DefaultFile().wstring());
        return kSignerCheckFailed;
    }
    // The signer comes from the signature file itself, which is why the list can only be consulted
    // after the signature was read.
    if (!signers->Contains(signature->signer)) {
        PH_LOG(diag::module::Configuration, diag::kError)
            << L"The signer is not an accepted signer. ORSA_STATUS=" << kSignerCheckFailed;
        return kSignerCheckFailed;
    }
    // Verify returns a Win32 error code rather than a status; the code is only logged, and the
    // caller gets kSignerCheckFailed.
    DWORD error = os::crypto::FileSignature::Verify(signature->signer, file, signature->signature);
    if (error != ERROR_SUCCESS) {
        PH_LOG(diag::module::Configuration, diag::kError)
            << L"The signature does not verify. GetLastError=" << error << L" ORSA_STATUS=" << kSignerCheckFailed;
        return kSignerCheckFailed;
    }
    PH_LOG(diag::module::Configuration, diag::kTrace) << L"The signature is valid.";
    return ORSA_SUCCESS;
}

} // namespace CorvaneUtility::Configuration
