#pragma once

#include <string>

// A container file standing in for a classic data file (and its index). `classic` names the
// classic file, for the reports of a reader that has neither.
struct ContainerPath {
    std::string path;
    std::string classic;
};
