#pragma once
// The one error of the stability tool's input: a file that cannot be read, a
// line that does not parse, a channel the log does not have, an option that
// makes no sense for the data. The text names the file and line where there is
// one; the tool prints it and ends with status 2.

#include <stdexcept>

class EStabilityInput : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
