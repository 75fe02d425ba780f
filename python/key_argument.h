// SPDX-License-Identifier: MIT
// A key as Python code hands it over: bytes-like, or a str of characters U+0000..U+00FF that
// stand for one byte each (ISO-8859-1), as in the window and the command-line tool.
#pragma once

#include <Python.h>

#include <string>

namespace TivrelPython {

// KeyBytes returns the 65 bytes of key. A key that breaks the key rule raises ValueError with the
// rule's sentence followed by what is wrong with this one: its length, its first repeated
// character and its first character beyond U+00FF, each that applies. An object that is neither
// a str nor bytes-like raises TypeError.
[[nodiscard]] std::string KeyBytes(PyObject* key);

} // namespace TivrelPython
