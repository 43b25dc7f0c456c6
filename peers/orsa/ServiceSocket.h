// ServiceSocket: the service's listening socket, held by one instance at a time and removed only by the
// instance that made it.
#pragma once

#include "os/kernel/UniqueFd.h"

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace orsa {

// Open takes the instance lock (a file beside the socket, locked for the instance's life), refuses to start
// while another instance holds it or while anything answers on the socket, and listens. The folder is opened
// without following a link and must be this user's (see orsawire::OpenPrivateFolder). At destruction the
// socket file is removed only when it is still the one this instance bound.
class ServiceSocket {
public:
    enum class Outcome {
        Listening,
        AnotherInstance, // another instance serves (or something answers) on the socket
        UnsafeFolder,    // the folder is a symbolic link or another user's
        Failed,          // errno tells
    };

    ServiceSocket() = default;
    ~ServiceSocket();
    ServiceSocket(const ServiceSocket&) = delete;
    ServiceSocket& operator=(const ServiceSocket&) = delete;

    Outcome Open(const std::filesystem::path& path);
    int Listener() const { return m_listener.Get(); }

private:
    os::kernel::UniqueFd m_folder;
    os::kernel::UniqueFd m_lock;
    os::kernel::UniqueFd m_listener;
    std::string m_name;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace orsa
