// SPDX-License-Identifier: MIT
#include "input_bytes.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>

namespace TivrelPython {
namespace {

std::string TypeName(PyObject* object)
{
    return Py_TYPE(object)->tp_name;
}

// Reads the code units of a str stored two or four bytes per character.
template <typename Unit>
std::string NarrowText(const Unit* units, std::size_t size, char foreign)
{
    // One byte per character keeps every index the same as in the str: U+00E9 becomes the byte
    // 0xE9, while U+20AC becomes foreign.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = units[i] <= 0xFF ? static_cast<char>(units[i]) : foreign;
    }
    return bytes;
}

} // namespace

// view_ ends up pointing at the str's own storage, at converted_ or at the exporter's buffer. For
// a str no reference is taken, so the caller must keep object alive while the view is in use.
InputBytes::InputBytes(PyObject* object, TextArgument text, char foreign)
{
    if (PyUnicode_Check(object)) {
        if (text == TextArgument::Refused) {
            throw pybind11::type_error("a bytes-like object is required, not 'str'");
        }
#if PY_VERSION_HEX < 0x030C0000
        // Before Python 3.12 a str could exist without its final storage; the kind and data macros
        // below need it made ready first.
        if (PyUnicode_READY(object) != 0) {
            throw pybind11::error_already_set();
        }
#endif
        const auto size = static_cast<std::size_t>(PyUnicode_GET_LENGTH(object));
        switch (PyUnicode_KIND(object)) {
        case PyUnicode_1BYTE_KIND:
            view_ = {reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(object)), size};
            return;
        case PyUnicode_2BYTE_KIND:
            converted_ = NarrowText(PyUnicode_2BYTE_DATA(object), size, foreign);
            break;
        default:
            converted_ = NarrowText(PyUnicode_4BYTE_DATA(object), size, foreign);
            break;
        }
        // The view is taken only once converted_ has its final contents, since a later change to
        // that string could move its bytes.
        view_ = converted_;
        return;
    }
    if (!PyObject_CheckBuffer(object)) {
        throw pybind11::type_error(std::string(text == TextArgument::Accepted
                                                   ? "a bytes-like object or str is required, not '"
                                                   : "a bytes-like object is required, not '")
                                   + TypeName(object) + "'");
    }
    // Asking for strides accepts every exporter; contiguity is checked here so that the error can
    // say what is wrong and how to get past it.
    if (PyObject_GetBuffer(object, &buffer_, PyBUF_STRIDED_RO) != 0) {
        throw pybind11::error_already_set();
    }
    holdsBuffer_ = true;
    if (PyBuffer_IsContiguous(&buffer_, 'C') == 0) {
        // A constructor that throws never reaches its destructor, so the buffer has to be given
        // back here.
        PyBuffer_Release(&buffer_);
        holdsBuffer_ = false;
        throw pybind11::buffer_error("the " + TypeName(object)
                                     + " is not C-contiguous: its bytes are not one block in "
                                       "memory; pass bytes(...) of it instead");
    }
    // len counts bytes, not items: an array of four 4-byte integers gives a view of 16.
    view_ = {static_cast<const char*>(buffer_.buf), static_cast<std::size_t>(buffer_.len)};
}

InputBytes::~InputBytes()
{
    // Only a buffer needs giving back; for a str the flag stays false. Releasing touches Python
    // objects, so the GIL must be held here.
    if (holdsBuffer_) {
        PyBuffer_Release(&buffer_);
    }
}

} // namespace TivrelPython
