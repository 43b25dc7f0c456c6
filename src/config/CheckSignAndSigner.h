// CheckSignAndSigner: the check that a library carries a valid signature of an accepted signer.
#pragma once

#include "platform/OrsaStatus.h"

#include <string>

namespace CorvaneUtility::Configuration {

// The status of a library that fails the check.
inline constexpr ORSA_STATUS kSignerCheckFailed = 0xE0FF0015u;

// ORSA_SUCCESS when the file at `path` has a signature file beside it (SignatureFile) whose signer is in the
// accepted signer list (SignerList::DefaultFile(), deciphered with the default pass phrase) and whose signature
// is valid over the file's current content; kSignerCheckFailed otherwise, with the reason logged. Any thread may
// call it; nothing is cached, so a changed file or list counts from the next call on.
ORSA_STATUS CheckSignAndSigner(const std::wstring& path);

} // namespace CorvaneUtility::Configuration
