// SPDX-License-Identifier: MIT
// What a fuzz target does when it finds a fault: say which property broke and under which kernel,
// then abort, which libFuzzer reports as a crash and saves the input for.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

inline void Require(bool holds, std::string_view property, std::string_view kernel = "")
{
    if (!holds) {
        std::string message = "FAILED: " + std::string(property);
        if (!kernel.empty()) {
            message += ", kernel " + std::string(kernel);
        }
        std::fprintf(stderr, "%s\n", message.c_str());
        std::abort();
    }
}
