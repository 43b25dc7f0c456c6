/*
 * Creates a fresh ScopedHostRoot before each test and destroys it after that test.
 */
#include "support/HostRootFixture.h"

namespace testsupport {

void HostRootFixture::SetUp()
{
    m_root = std::make_unique<ScopedHostRoot>(Platform());
}

void HostRootFixture::TearDown()
{
    m_root.reset();
}

} // namespace testsupport
