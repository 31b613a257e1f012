// Lines the tool prints in many of its outputs, written once for the tests
// that expect them.
#pragma once

#include <string>

// After the figures of a matrix's default background: how to choose another.
inline const std::string kAnotherBackground =
    "  another background: --background uniform, robinson or a file of \"letter frequency\" "
    "lines\n";
