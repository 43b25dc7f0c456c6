// XPathError: why an XPath expression could not be compiled or evaluated.
#pragma once

#include <cstddef>
#include <string>

struct XPathError {
    std::string message;
    std::size_t position = 0; // the offset in the expression's text where the problem starts
};
