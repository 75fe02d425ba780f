// The kernels this machine runs, each once, "plain" among them.
#pragma once

#include <string_view>
#include <vector>

#include <tivrel/codec.h>

inline const std::vector<std::string_view>& SupportedKernels()
{
    static const std::vector<std::string_view> kernels = [] {
        std::vector<std::string_view> names;
        for (const std::string_view name : Tivrel::KernelNames()) {
            if (Tivrel::KernelSupported(name)) {
                names.push_back(name);
            }
        }
        return names;
    }();
    return kernels;
}
