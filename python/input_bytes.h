// SPDX-License-Identifier: MIT
// The arguments of the module's functions as the codec reads them: the bytes of any bytes-like
// object, seen in place for as long as the call runs, or a str read one byte per character.
#pragma once

#include <Python.h>

#include <string>
#include <string_view>

namespace TivrelPython {

// Whether a str is welcome where bytes are read.
enum class TextArgument {
    Refused,  // only bytes-like objects: the data to encode
    Accepted, // a str is read one byte per character, as encoded text
};

// InputBytes holds the bytes of one argument. For a bytes-like object it keeps the object's
// buffer (so that a bytearray cannot be resized meanwhile) and points into it without copying.
// A str whose characters are all U+0000..U+00FF is stored by Python one byte per character, and
// those bytes are read in place too; any other str is read into a buffer of its own, each
// character beyond U+00FF becoming `foreign`, a byte that is not in the key.
class InputBytes {
public:
    // Throws TypeError for an object that is neither, and BufferError for a buffer whose bytes do
    // not lie in one C-contiguous block, such as a memoryview of every second byte.
    InputBytes(PyObject* object, TextArgument text, char foreign);
    ~InputBytes();

    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;

    [[nodiscard]] std::string_view View() const noexcept { return view_; }

private:
    Py_buffer buffer_{};
    bool holdsBuffer_ = false;
    std::string converted_;
    std::string_view view_;
};

} // namespace TivrelPython
