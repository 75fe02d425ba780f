// SPDX-License-Identifier: MIT
// The module's results: each a bytes object allocated once at its final size (or, for decoding,
// at the most it can need, then shrunk in place) and written by the codec directly, with the GIL
// released while a large input is coded.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string_view>

namespace TivrelPython {

// Inputs from this size on are coded without the GIL, so that other Python threads run meanwhile.
// Taking the GIL back waits, while another thread runs Python code, until that thread gives it
// up, which it does only once the switch interval has passed (5 ms unless a script changes it):
// so the GIL is let go only where coding on the fastest kernels takes longer than that interval,
// and the wait is at most about the call's own length.
inline constexpr std::size_t GilReleaseSize = 64 << 20;

// CodedBytes calls code(out) to fill a new bytes object of capacity bytes; code returns how many
// it wrote, at most capacity, and the object is shrunk to that. inputSize decides whether the GIL
// is released meanwhile; code must not touch any Python object.
template <typename Code>
pybind11::bytes CodedBytes(std::size_t capacity, std::size_t inputSize, Code&& code)
{
    if (capacity > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
        throw pybind11::value_error("the result would be too large for a bytes object");
    }
    PyObject* result = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(capacity));
    if (result == nullptr) {
        throw pybind11::error_already_set();
    }
    char* out = PyBytes_AS_STRING(result);
    std::size_t written = 0;
    try {
        if (inputSize >= GilReleaseSize) {
            const pybind11::gil_scoped_release release;
            written = code(out);
        } else {
            written = code(out);
        }
    } catch (...) {
        Py_DECREF(result);
        throw;
    }
    if (written != capacity && _PyBytes_Resize(&result, static_cast<Py_ssize_t>(written)) != 0) {
        throw pybind11::error_already_set();
    }
    return pybind11::reinterpret_steal<pybind11::bytes>(result);
}

} // namespace TivrelPython
