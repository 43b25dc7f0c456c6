/*
 * Builds the option table in one pass, keeping a pointer to the entry of the most recent option so
 * that loose values can be added to it. For "x -a 1 2 -b -5": x is ignored, -a gets [1, 2], and -b
 * gets [-5], because a digit after '-' makes an argument a value.
 */
#include "app/CommandLineTable.h"

bool CommandLineTable::IsOption(const std::wstring& argument)
{
    return argument.size() >= 2 && argument[0] == L'-' && !(argument[1] >= L'0' && argument[1] <= L'9');
}

std::size_t CommandLineTable::Build(const std::vector<std::wstring>& arguments, Table& table)
{
    table.clear();
    std::vector<std::wstring>* recent = nullptr;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        if (!IsOption(argument)) {
            if (recent)
                recent->push_back(argument);
            continue;
        }
        std::vector<std::wstring> values;
        if (i + 1 < arguments.size() && !IsOption(arguments[i + 1]))
            values.push_back(arguments[++i]);
        // A repeated option keeps its first entry; later loose values still go to that entry.
        auto inserted = table.emplace(argument, std::move(values));
        recent = &inserted.first->second;
    }
    return table.size();
}
