// SPDX-License-Identifier: MIT
// The arguments of a vectorcall, read as Python reads those of f(first, key=..., *, flag=...): by
// position or by name, each once, the keyword-only ones by name alone. The module's busiest
// functions are plain CPython functions of this kind, since a call through them costs a fraction
// of one through pybind11's general dispatcher, and a call on 16 bytes is little else.
#pragma once

#include <Python.h>

#include <cstddef>
#include <span>

namespace TivrelPython {

struct Parameter {
    const char* name;
    bool keywordOnly = false;
    PyObject* value = nullptr; // stays null when the call does not give it
};

// ReadCallArguments reads args, nargs and kwnames for a function named function into parameters,
// of which the first `required` must be given. Returns false, with a TypeError set in Python's
// own words, when the call does not fit.
bool ReadCallArguments(const char* function, std::span<Parameter> parameters, std::size_t required,
                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

} // namespace TivrelPython
