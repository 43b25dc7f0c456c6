// FastCallFixture: a host root whose signer list accepts the build's signer, with the built plug-ins copied into
// "<common base folder>/plugins", and a record of what the test plug-ins' entry points were asked to do.
#pragma once

#include "channel/JsonWrapper.h"
#include "fastcall/CFastCallMgr.h"
#include "support/HostRootFixture.h"

#include <filesystem>
#include <string>

namespace fastcalltest {

class FastCallFixture : public testsupport::HostRootFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies "<name>.so" (and its signature, when the build made one) from the build into `folder`.
    static std::filesystem::path CopyPlugin(const std::string& name, const std::filesystem::path& folder);
    std::filesystem::path PluginFolder() const;
    std::filesystem::path PluginPath(const std::string& name) const { return PluginFolder() / (name + ".so"); }
    std::wstring WidePluginPath(const std::string& name) const { return PluginPath(name).wstring(); }

    // How often the test plug-in `name` ran `entryPoint` ("versioning", "initialize", "call", "uninitialize").
    int Count(const std::string& name, const std::string& entryPoint) const;

    // Whether the library at `path` is mapped into the process (asked without loading it).
    static bool IsLoaded(const std::filesystem::path& path);

    // Looks the library up, calls it with `input` (JSON text) and gives the output's text; fails the test when
    // either step fails.
    static std::wstring Call(const std::wstring& path, const std::wstring& input);

    std::filesystem::path m_eventLog;
};

} // namespace fastcalltest
