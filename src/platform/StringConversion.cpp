/*
 * Both functions clear the output first, so a refused conversion leaves it empty. Empty input
 * counts as success without calling the kernel text helpers.
 */
#include "platform/StringConversion.h"

#include "os/kernel/Text.h"

namespace CorvaneUtility::String {

ORSA_STATUS Utf8ToWide(const std::string& text, std::wstring& wide)
{
    wide.clear();
    if (text.empty())
        return ORSA_SUCCESS;
    bool valid = false;
    std::wstring converted = os::kernel::Utf8ToWide(text, &valid);
    if (!valid)
        return ORSA_E_FAIL;
    wide = std::move(converted);
    return ORSA_SUCCESS;
}

ORSA_STATUS WideToCodePage(const std::wstring& wide, UINT codePage, std::string& text)
{
    text.clear();
    if (wide.empty())
        return ORSA_SUCCESS;
    if (codePage == CP_UTF8 || codePage == CP_ACP) {
        text = os::kernel::WideToUtf8(wide);
        return ORSA_SUCCESS;
    }
    wchar_t highest = 0;
    if (codePage == CP_US_ASCII)
        highest = 0x7F;
    else if (codePage == CP_LATIN1)
        highest = 0xFF;
    else
        return ORSA_E_FAIL;
    bool usedDefault = false;
    text.reserve(wide.size());
    for (wchar_t c : wide) {
        // The sign test matters where wchar_t is signed: a negative unit would otherwise pass the
        // upper bound. Example: L'é' (0xE9) is kept for Latin-1 but becomes '?' for US-ASCII.
        if (c < 0 || c > highest) {
            text.push_back('?');
            usedDefault = true;
        } else {
            text.push_back(static_cast<char>(static_cast<unsigned char>(c)));
        }
    }
    return usedDefault ? ORSA_E_DEFAULT_CHAR_USED : ORSA_SUCCESS;
}

} // namespace CorvaneUtility::String
