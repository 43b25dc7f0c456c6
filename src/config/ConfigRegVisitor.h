// ConfigRegVisitor: CConfigRegVisitorImport, which writes a visited key tree into the registry, and the walk that
// reports a registry key tree to a visitor.
#pragma once

#include "config/IConfigVisitorInterface.h"
#include "config/RegKeyHandle.h"
#include "os/registry/Registry.h"

#include <string>
#include <vector>

// Writes below a key the caller keeps open. Keys visited at a depth up to `nBaseDepth` stand for that key itself
// (the tree's top levels name where it lives, not what to create); deeper keys are created or opened below the
// key last visited one level up. Values are set in the key visited last.
class CConfigRegVisitorImport : public IConfigVisitorInterface {
public:
    CConfigRegVisitorImport(HKEY hBaseKey, int nBaseDepth) : m_hBaseKey(hBaseKey), m_nBaseDepth(nBaseDepth) {}

    ORSA_STATUS VisitSubKey(const std::wstring& wstrName, int nDepth) override;
    ORSA_STATUS VisitValue(const std::wstring& wstrName, std::uint32_t uiValueType, const BYTE* pbData,
                           DWORD cbData) override;

private:
    HKEY Current() const;

    HKEY m_hBaseKey;
    int m_nBaseDepth;
    // One entry per depth visited so far; an empty handle stands for the base key.
    std::vector<CRegKeyHandle> m_vecKeys;
};

// Reports the tree of HKEY_LOCAL_MACHINE `wstrKeyPath`, a key the caller has visited at `nDepth`: first its
// values in enumeration order, then each subkey at `nDepth` + 1 followed by its own tree. Each key is opened for
// the walk and closed after it. Registry failures give their mapped status, a visitor's failure its own.
ORSA_STATUS utilCfgEnumRegSubKey(const std::wstring& wstrKeyPath, int nDepth, IConfigVisitorInterface& visitor);
