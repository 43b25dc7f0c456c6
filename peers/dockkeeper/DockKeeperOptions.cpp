/*
 * Turns dockkeeper's command line into a DockKeeperOptions value, and holds the usage text that
 * describes it. Parse walks the arguments once, left to right. Numeric options take the next
 * argument through ReadNumber, and a number that is read consumes that argument. Any unknown
 * option, bad number or second file name prints the usage to standard error and yields no options.
 */
#include "DockKeeperOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts only a whole decimal text that fits in 32 bits: "12x" fails because end stops at 'x',
// "4294967296" is too large, and "-1" fails because strtoull wraps it to a value above 0xFFFFFFFF.
// A null text (an option given as the last argument) or an empty one also fails.
bool ReadNumber(const char* text, std::uint32_t& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    unsigned long long number = std::strtoull(text, &end, 10);
    if (*end != '\0' || number > 0xFFFFFFFFull)
        return false;
    // value is written only on success, so on failure the target keeps what it had.
    value = static_cast<std::uint32_t>(number);
    return true;
}

} // namespace

const char* DockKeeperOptions::Usage()
{
    return "usage: dockkeeper [options] [command-file]\n"
           "Creates the event \"Local\\\\Norvale.Corvane.DockKeeper.PipeSyncEvent\" and a pipe, starts\n"
           "\"paneHost -pid <own pid>\" with the pipe as its standard input, and writes window commands into it:\n"
           "JSON objects one per line, from the file or (without one, or with \"-\") from standard input, each\n"
           "written as UTF-16LE followed by one NUL code unit. Every line is a command (an empty line is an empty\n"
           "command) except those starting with '#': \"#sleep MS\" pauses, \"#close\" asks paneHost to close its\n"
           "windows (SIGTERM), any other is a comment. Reports on standard output, one line each:\n"
           "  paneHost started pid=N | ack N | ack timeout got=N expected=M | write failed error=N |\n"
           "  paneHost exited code=N | paneHost still running | commands=N acks=N |\n"
           "  ack event already exists: another session agent shares it (its acknowledgements count too) |\n"
           "  ack missing, paneHost exited got=N expected=M (no waiting once paneHost has ended)\n"
           "and, whenever they come, from its message window of class \"dockKeeper.WndClass\" and the event\n"
           "\"Global\\\\EVENT_ID_CORVANE_WATCHDOG_RELOAD\":\n"
           "  launcher event wParam=N lParam=N | watchdog reload | launcher window failed error=N\n"
           "Exit status: 0 every acknowledgement came and paneHost ended (or --exit-early), 1 otherwise, 2 usage.\n"
           "options:\n"
           "  --panehost PATH     program to start (default: paneHost beside dockkeeper)\n"
           "  --ack-timeout MS    wait for the acknowledgements of each write (default 10000)\n"
           "  --no-ack            do not wait for acknowledgements\n"
           "  --block N           write N commands in one write (default 1)\n"
           "  --split N           write each block in pieces of N bytes\n"
           "  --pause MS          pause between pieces (default 20)\n"
           "  --cut-last          write only the first half of the last command, without its NUL\n"
           "  --close-input       close the pipe after the last command\n"
           "  --exit-early        exit after the last command without waiting for paneHost\n"
           "  --wait-exit MS      wait at most MS for paneHost to end (default: no limit)\n"
           "  --timestamps        end every report with \" t=<microseconds since dockkeeper started>\"\n";
}

std::optional<DockKeeperOptions> DockKeeperOptions::Parse(int argc, char** argv)
{
    DockKeeperOptions options;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Null when the argument is the last one, which makes a value-taking option at the end
        // fail.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Moves past the value only when it parsed; otherwise it prints a message naming the
        // option, and the usage follows below.
        auto number = [&](std::uint32_t& target) {
            if (!ReadNumber(value, target)) {
                std::fprintf(stderr, "dockkeeper: %s needs a number\n", argument);
                return false;
            }
            ++i;
            return true;
        };
        bool ok = true;
        // Without a following value, "--panehost" matches no branch and ends in the else branch as
        // an unknown option.
        if (std::strcmp(argument, "--panehost") == 0 && value) {
            options.paneHostPath = value;
            ++i;
        } else if (std::strcmp(argument, "--ack-timeout") == 0) {
            ok = number(options.ackTimeoutMs);
        } else if (std::strcmp(argument, "--block") == 0) {
            // "--block 0" is read as a number but then refused, so a block always holds at least
            // one command.
            ok = number(options.blockSize) && options.blockSize > 0;
        } else if (std::strcmp(argument, "--split") == 0) {
            ok = number(options.splitBytes);
        } else if (std::strcmp(argument, "--pause") == 0) {
            ok = number(options.pauseMs);
        } else if (std::strcmp(argument, "--wait-exit") == 0) {
            ok = number(options.waitExitMs);
        } else if (std::strcmp(argument, "--no-ack") == 0) {
            options.waitForAcks = false;
        } else if (std::strcmp(argument, "--cut-last") == 0) {
            options.cutLast = true;
        } else if (std::strcmp(argument, "--close-input") == 0) {
            options.closeInput = true;
        } else if (std::strcmp(argument, "--exit-early") == 0) {
            options.exitEarly = true;
        } else if (std::strcmp(argument, "--timestamps") == 0) {
            options.timestamps = true;
        } else if ((argument[0] != '-' || std::strcmp(argument, "-") == 0) && !haveFile) {
            options.commandFile = argument;
            haveFile = true;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fputs(Usage(), stderr);
            return std::nullopt;
        }
    }
    // Options not given keep the values of a default-constructed DockKeeperOptions.
    return options;
}
