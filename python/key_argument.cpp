// SPDX-License-Identifier: MIT
#include "key_argument.h"

#include <pybind11/pybind11.h>

#include <tivrel/codec.h>
#include <tivrel/key_text.h>
#include <tivrel/text.h>

#include <optional>
#include <string_view>

#include "input_bytes.h"

namespace TivrelPython {
namespace {

[[noreturn]] void Refuse(const Tivrel::KeyFault& fault)
{
    throw pybind11::value_error(std::string(Tivrel::KeyRuleMessage) + " "
                                + Tivrel::KeyFaultText(fault));
}

// The key's characters as UTF-8, for the library's reader: a str's own, with a lone surrogate
// written as it stands, so that it is found as a character that is not UTF-8.
pybind11::bytes Utf8Of(PyObject* text)
{
    PyObject* utf8 = PyUnicode_AsEncodedString(text, "utf-8", "surrogatepass");
    if (utf8 == nullptr) {
        throw pybind11::error_already_set();
    }
    return pybind11::reinterpret_steal<pybind11::bytes>(utf8);
}

} // namespace

std::string KeyBytes(PyObject* key)
{
    if (PyUnicode_Check(key)) {
        const pybind11::bytes utf8 = Utf8Of(key);
        const std::string_view text(PyBytes_AS_STRING(utf8.ptr()),
                                    static_cast<std::size_t>(PyBytes_GET_SIZE(utf8.ptr())));
        if (const std::optional<Tivrel::KeyFault> fault =
                Tivrel::FindKeyFault(text, Tivrel::TextForm::Utf8)) {
            Refuse(*fault);
        }
        return *Tivrel::KeyFromUtf8(text);
    }
    if (!PyObject_CheckBuffer(key)) {
        throw pybind11::type_error(
            std::string("a key must be a str, a bytes-like object or a Codec, not '")
            + Py_TYPE(key)->tp_name + "'");
    }
    // The foreign byte is never used: a bytes-like key is taken as it is.
    const InputBytes bytes(key, TextArgument::Refused, '\0');
    if (const std::optional<Tivrel::KeyFault> fault =
            Tivrel::FindKeyFault(bytes.View(), Tivrel::TextForm::Bytes)) {
        Refuse(*fault);
    }
    return std::string(bytes.View());
}

} // namespace TivrelPython
