// SPDX-License-Identifier: MIT
#include "machine_context.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include <tivrel/codec.h>
#include <tivrel/kernels.h>

void AddMachineContext()
{
    std::string model = "unknown";
    std::set<std::string> flags;
    // Linux describes each CPU in /proc/cpuinfo; the first one stands for all of them.
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const std::string field = line.substr(0, line.find_first_of("\t:"));
        std::istringstream value(line.substr(colon + 1));
        if (field == "model name" && model == "unknown") {
            std::getline(value >> std::ws, model);
        } else if (field == "flags" && flags.empty()) {
            for (std::string flag; value >> flag;) {
                flags.insert(flag);
            }
        }
    }
    std::string vector;
    for (const char* set : {"ssse3", "sse4_1", "avx2", "avx512f", "avx512vbmi"}) {
        if (flags.contains(set)) {
            if (!vector.empty()) {
                vector += ' ';
            }
            vector += set;
        }
    }
    benchmark::AddCustomContext("cpu_model", model);
    benchmark::AddCustomContext("cpu_vector_sets", vector.empty() ? "none found" : vector);
    benchmark::AddCustomContext("tivrel_best_kernel", std::string(Tivrel::BestKernel()));
    // Every kernel of the build, best first, which the report orders its rows by.
    std::string kernels;
    for (const std::string_view name : Tivrel::KernelNames()) {
        if (!kernels.empty()) {
            kernels += ',';
        }
        kernels += name;
    }
    benchmark::AddCustomContext("tivrel_kernels", kernels);
}
