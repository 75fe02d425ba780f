// SPDX-License-Identifier: MIT
// The arguments of a vectorcall, read as Python reads those of f(first, key=...): by position or
// by name, each once. The module's busiest functions are plain CPython functions of this kind,
// since a call through them costs a fraction of one through pybind11's general dispatcher, and a
// call on 16 bytes is little else.
#pragma once

#include <Python.h>

namespace TivrelPython {

struct CallArguments {
    PyObject* first = nullptr;
    PyObject* key = nullptr; // stays null when the call gives no key
};

// ReadCallArguments reads args, nargs and kwnames for a function named function whose first
// parameter is named firstName and which, when takesKey is true, takes a second one named "key".
// Returns false, with a TypeError set in Python's own words, when the call does not fit.
bool ReadCallArguments(const char* function, const char* firstName, bool takesKey,
                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       CallArguments& out);

} // namespace TivrelPython
