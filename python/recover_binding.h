// SPDX-License-Identifier: MIT
// tivrel.recover_key and the report it returns.
#pragma once

#include <pybind11/pybind11.h>

namespace TivrelPython {

void AddRecovery(pybind11::module_& module);

} // namespace TivrelPython
