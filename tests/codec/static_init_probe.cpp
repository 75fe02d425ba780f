// SPDX-License-Identifier: MIT
// Reads the process-wide key from a static initialiser of its own translation unit. This file is
// linked before the library, so without the library's early initialisation of Key these reads
// would see an unconstructed string.
#include "static_init_probe.h"

#include <tivrel/tivrel.h>

namespace {

struct Probe {
    std::string keyAtStart;
    std::string encodedAtStart;
    Probe() : keyAtStart(Tivrel::Key), encodedAtStart(Tivrel::Encode("abc")) {}
};

const Probe probe;

} // namespace

const std::string& KeySeenByStaticInit()
{
    return probe.keyAtStart;
}
const std::string& EncodingMadeByStaticInit()
{
    return probe.encodedAtStart;
}
