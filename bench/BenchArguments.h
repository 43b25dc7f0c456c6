// BenchArguments: the command line of a benchmark driver: values in a fixed order, "--help", and nothing else.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace bench {

// Prints the usage and exits: on standard output with 0 when it was asked for, else on standard error with 2.
[[noreturn]] inline void ExitWithUsage(const char* usage, bool asked)
{
    std::fputs(usage, asked ? stdout : stderr);
    std::exit(asked ? 0 : 2);
}

// "--help" or "-h" anywhere prints the usage and exits 0; any other argument that starts with "-" is an option
// the driver does not know: the usage and exit status 2.
inline void RefuseOptions(int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            ExitWithUsage(usage, true);
    }
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-')
            ExitWithUsage(usage, false);
    }
}

// A whole number of at least `minimum`, written without anything around it.
inline bool ReadWhole(const char* text, int minimum, int& value)
{
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || parsed < minimum || parsed > 1000000000L)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// One value of the command line: a whole number of at least `minimum`; it keeps its default when not given.
struct Count {
    int* value;
    int minimum = 1;
};

// Reads argv[1...] into `counts` in order, after RefuseOptions. A value that is not such a number, or more values
// than `counts`, prints the usage and exits 2: a driver never runs on a value it misread.
inline void ReadCounts(int argc, char** argv, const char* usage, std::initializer_list<Count> counts)
{
    RefuseOptions(argc, argv, usage);
    if (argc - 1 > static_cast<int>(counts.size()))
        ExitWithUsage(usage, false);
    int i = 1;
    for (const Count& count : counts) {
        if (i >= argc)
            break;
        if (!ReadWhole(argv[i++], count.minimum, *count.value))
            ExitWithUsage(usage, false);
    }
}

} // namespace bench
