// The C entry points of setupcore.so.
#pragma GCC visibility push(default)
#include "orsa/setupcore.h"
#pragma GCC visibility pop

#include "InstallationRecord.h"
#include "UniText.h"

#include <sys/stat.h>

extern "C" {

int ORSA_INST_IsPreviousOrsaExist(void)
{
    // Any exception, a missing record, or a named path that does not exist or is not a directory
    // all give 0.
    try {
        std::wstring folder = setuprecord::InstallationRecord::InstalledFolder();
        if (folder.empty())
            return 0;
        struct stat info {};
        std::string path = peers::unitext::WideToUtf8(folder);
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
