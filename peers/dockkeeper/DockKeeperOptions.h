// DockKeeperOptions: what dockkeeper is asked to do, read from its command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct DockKeeperOptions {
    std::string commandFile;       // empty or "-": standard input
    std::string paneHostPath;      // empty: paneHost beside dockkeeper
    std::uint32_t ackTimeoutMs = 10000;
    std::uint32_t blockSize = 1;   // commands per write
    std::uint32_t splitBytes = 0;  // 0: each block in one write; else pieces of this many bytes
    std::uint32_t pauseMs = 20;    // between the pieces of a split block
    bool waitForAcks = true;
    bool cutLast = false;          // the last command is written only half, without its NUL
    bool closeInput = false;       // close the pipe after the last command
    bool exitEarly = false;        // leave without waiting for paneHost to end
    std::uint32_t waitExitMs = 0xFFFFFFFF; // how long to wait for paneHost to end (INFINITE)
    bool timestamps = false;       // end each report with " t=<microseconds since start>"

    // Null (after printing why) when the command line is wrong.
    static std::optional<DockKeeperOptions> Parse(int argc, char** argv);
    static const char* Usage();
};
