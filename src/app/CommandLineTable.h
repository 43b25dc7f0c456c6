// CommandLineTable: the option table built from the process arguments: each option with the list of values
// that follow it.
#pragma once

#include <map>
#include <string>
#include <vector>

// An argument is an option when it has at least two characters, starts with '-' and its second character is
// not a decimal digit (so "-5" is a value). An option takes the next argument as its value unless there is
// none or it is an option itself; a repeated option keeps its first entry; an argument that is not an option
// is added to the values of the most recent option, and ignored before any option. Options compare
// case-sensitively.
class CommandLineTable {
public:
    using Table = std::map<std::wstring, std::vector<std::wstring>>;

    // `arguments` are those after the program name. Returns the number of distinct options.
    static std::size_t Build(const std::vector<std::wstring>& arguments, Table& table);
    static bool IsOption(const std::wstring& argument);
};
