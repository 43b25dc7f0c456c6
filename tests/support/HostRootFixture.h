// HostRootFixture: a GoogleTest fixture whose every test runs in a fresh host root of its own.
#pragma once

#include "support/ScopedHostRoot.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// Each CTest case is its own process, so the PANEHOST_ROOT the fixture sets reaches everything the test runs,
// child processes included.
class HostRootFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A fixture that needs the platform libraries in the installed folder overrides this.
    virtual PlatformLibraries Platform() const { return PlatformLibraries::None; }

    const ScopedHostRoot& Root() const { return *m_root; }
    const os::registry::HostRootLayout& Layout() const { return m_root->Layout(); }

private:
    std::unique_ptr<ScopedHostRoot> m_root;
};

} // namespace testsupport
