// ServiceCVControl: CorvaneUtility::Service::CVControl, the control of the platform service as the client helper
// uses it.
#pragma once

#include "platform/ServiceControl.h"

namespace CorvaneUtility::Service {

// A Control of its own type, so that what the client helper does with the platform service stays apart from
// other users of the service control.
class CVControl : public Control {
public:
    using Control::Control;
    ~CVControl() override = default;
};

} // namespace CorvaneUtility::Service
