// TempDir: a fresh folder below the system's temporary folder, removed with everything in it on destruction.
#pragma once

#include <filesystem>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The folder where the build puts programs and shared libraries.
std::filesystem::path BinaryDir();

} // namespace testsupport
