// SystemGuid: CorvaneUtility::System::GetGUID, a fresh GUID in its 36-character lower-case text form.
#pragma once

#include "platform/OrsaStatus.h"

#include <string>

namespace CorvaneUtility::System {

inline constexpr ORSA_STATUS kGuidCreateFailed = 0xE0FF0004u;

// 0x20FF0000 with the text; 0xE0FF0004 when no GUID can be created, 0xE0FF0001 when it cannot be turned into
// text. `text` is left empty on failure.
ORSA_STATUS GetGUID(std::wstring& text);

} // namespace CorvaneUtility::System
