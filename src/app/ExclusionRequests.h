// ExclusionRequests: the window manager asks the platform to leave its own process out of scanning at start-up
// and takes that back at exit, through the process-wide platform client helper.
#pragma once

#include <memory>

class OrsaCVClientHelper;

// Used on the main thread only: Add during start-up (both modes), Remove during the ordered exit. Failures are
// only logged; nothing here stops start-up.
class CExclusionRequests {
public:
    // Creates the process-wide helper (which registers the product) and sends "OrsaSysAdapterAddExclusionPid".
    static void Add();
    // Sends "OrsaSysAdapterRemoveExclusionPid" and releases the helper, which logs the product off.
    static void Remove();

    // The process-wide helper; null before Add, when it could not be made, and after Remove.
    static std::shared_ptr<OrsaCVClientHelper>& Helper();
};
