// Caller: the process at the other end of a client connection, as the kernel tells it (never as the client
// says it).
#pragma once

#include <cstdint>
#include <optional>

namespace orsa {

struct Caller {
    int pid = 0;
    long uid = -1;
    // The kernel's start time of `pid` while the caller ran; 0 when the caller had already ended at accept time
    // (nothing is then kept for it).
    std::uint64_t startTime = 0;

    // The caller of a connected socket (SO_PEERCRED: the process that connected), or nothing when the kernel
    // does not say.
    static std::optional<Caller> Of(int fd);

    bool SameProcess(const Caller& other) const { return pid == other.pid && startTime == other.startTime; }
};

} // namespace orsa
