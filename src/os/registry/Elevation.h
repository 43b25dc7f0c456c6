// Elevation: whether the calling process runs with administrator rights.
#pragma once

namespace os::registry {

class Elevation {
public:
    // True when the environment holds PANEHOST_ELEVATED=1 (set by the launcher's "runas" restart). Read on every
    // call, so a process that changes its environment changes its rights.
    static bool IsAdministrator();
};

} // namespace os::registry
