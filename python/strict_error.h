// SPDX-License-Identifier: MIT
// tivrel.StrictError, the ValueError that a strict reading raises at the first fault of a text.
#pragma once

#include <pybind11/pybind11.h>

#include <tivrel/text.h>

namespace TivrelPython {

// AddStrictError adds the class StrictError to m.
void AddStrictError(pybind11::module_& m);

// RaiseStrictError raises StrictError for fault, with decoded, the bytes of every group before
// the faulty one, so that nothing read is lost.
[[noreturn]] void RaiseStrictError(const Tivrel::StrictFault& fault,
                                   const pybind11::bytes& decoded);

} // namespace TivrelPython
