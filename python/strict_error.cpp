// SPDX-License-Identifier: MIT
#include "strict_error.h"

#include <string>

namespace py = pybind11;

namespace TivrelPython {
namespace {

// Made once, with the module, and kept for as long as the process runs.
PyObject* strictErrorType = nullptr;

constexpr const char* StrictErrorDoc =
    R"(A strict reading found a text that encoding does not write.

position is the index (from 0) of the first faulty character in the text as given, counting
every character, skipped ones included; for a missing pad it is where the pad belongs. cause says
what is wrong in a few words ("pad in the middle", "character not in the key", ...). decoded holds
the bytes of every group before the faulty one.)";

} // namespace

void AddStrictError(py::module_& m)
{
    strictErrorType =
        PyErr_NewExceptionWithDoc("tivrel.StrictError", StrictErrorDoc, PyExc_ValueError, nullptr);
    if (strictErrorType == nullptr) {
        throw py::error_already_set();
    }
    m.attr("StrictError") = py::reinterpret_borrow<py::object>(strictErrorType);
}

void RaiseStrictError(const Tivrel::StrictFault& fault, const py::bytes& decoded)
{
    const std::string cause(Tivrel::CauseText(fault.cause));
    const py::str message("invalid input at index " + std::to_string(fault.position) + ": "
                          + cause);
    py::object error = py::reinterpret_borrow<py::object>(strictErrorType)(message);
    error.attr("position") = py::int_(fault.position);
    error.attr("cause") = py::str(cause);
    error.attr("decoded") = decoded;
    PyErr_SetObject(strictErrorType, error.ptr());
    throw py::error_already_set();
}

} // namespace TivrelPython
