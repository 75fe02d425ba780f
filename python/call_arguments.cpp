// SPDX-License-Identifier: MIT
#include "call_arguments.h"

namespace TivrelPython {

bool ReadCallArguments(const char* function, std::span<Parameter> parameters, std::size_t required,
                       PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    Py_ssize_t positional = 0;
    while (static_cast<std::size_t>(positional) < parameters.size()
           && !parameters[positional].keywordOnly) {
        ++positional;
    }
    if (nargs > positional) {
        PyErr_Format(PyExc_TypeError, "%s() takes at most %zd positional argument%s (%zd given)",
                     function, positional, positional == 1 ? "" : "s", nargs);
        return false;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) {
        parameters[static_cast<std::size_t>(i)].value = args[i];
    }
    const Py_ssize_t named = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < named; ++k) {
        PyObject* name = PyTuple_GET_ITEM(kwnames, k);
        Parameter* match = nullptr;
        for (Parameter& parameter : parameters) {
            if (PyUnicode_CompareWithASCIIString(name, parameter.name) == 0) {
                match = &parameter;
            }
        }
        if (match == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function,
                         name);
            return false;
        }
        if (match->value != nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function,
                         match->name);
            return false;
        }
        match->value = args[nargs + k];
    }
    for (std::size_t i = 0; i < required; ++i) {
        if (parameters[i].value == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() missing required argument '%s'", function,
                         parameters[i].name);
            return false;
        }
    }
    return true;
}

} // namespace TivrelPython
