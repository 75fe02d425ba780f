// SPDX-License-Identifier: MIT
#include "call_arguments.h"

namespace TivrelPython {

// Slots fill in two passes, positional arguments first and then keywords, and a slot that is still
// null counts as not given. So out must arrive with both fields null. The stored pointers are
// borrowed from args; no reference is taken.
bool ReadCallArguments(const char* function, const char* firstName, bool takesKey,
                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       CallArguments& out)
{
    const Py_ssize_t most = takesKey ? 2 : 1;
    if (nargs > most) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zd argument%s (%zd given)", function,
                     most, most == 1 ? "" : "s", nargs);
        return false;
    }
    PyObject** slots[2] = {&out.first, &out.key};
    const char* names[2] = {firstName, "key"};
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        *slots[i] = args[i];
    }
    // In a vectorcall the keyword values follow the positional ones in args, in the order of
    // kwnames. For f(data, key=k), nargs is 1 and the value of key is args[1].
    const Py_ssize_t named = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < named; ++k) {
        PyObject* name = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t slot = -1;
        // Searching only the first most names makes "key" an unexpected keyword when takesKey is
        // false.
        for (Py_ssize_t i = 0; i < most; ++i) {
            if (PyUnicode_CompareWithASCIIString(name, names[i]) == 0) {
                slot = i;
            }
        }
        if (slot < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function, name);
            return false;
        }
        if (*slots[slot] != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function,
                         names[slot]);
            return false;
        }
        *slots[slot] = args[nargs + k];
    }
    if (out.first == nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function, firstName);
        return false;
    }
    return true;
}

} // namespace TivrelPython
