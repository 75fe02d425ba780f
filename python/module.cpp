// SPDX-License-Identifier: MIT
// The Python module tivrel: the library's Codec, and module-level functions under the built-in key
// or any other, over bytes-like objects and str.
#include <pybind11/pybind11.h>

#include <tivrel/codec.h>
#include <tivrel/tivrel.h>

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "call_arguments.h"
#include "coded_bytes.h"
#include "input_bytes.h"
#include "key_argument.h"
#include "recover_binding.h"
#include "stream_coder.h"

namespace py = pybind11;

namespace TivrelPython {
namespace {

using SharedCodec = std::shared_ptr<const Tivrel::Codec>;

py::bytes Encode(const Tivrel::Codec& codec, PyObject* data)
{
    const InputBytes source(data, TextArgument::Refused, codec.ForeignByte());
    const std::string_view bytes = source.View();
    if (bytes.size() > Tivrel::Codec::MaxEncodableSize) {
        throw py::value_error("the data is too large to encode");
    }
    return CodedBytes(Tivrel::Codec::EncodedSize(bytes.size()), bytes.size(),
                      [&](char* out) { return codec.EncodeInto(bytes, out); });
}

py::bytes Decode(const Tivrel::Codec& codec, PyObject* text)
{
    const InputBytes encoded(text, TextArgument::Accepted, codec.ForeignByte());
    const std::string_view chars = encoded.View();
    return CodedBytes(Tivrel::Codec::MaxDecodedSize(chars.size()), chars.size(),
                      [&](char* out) { return codec.DecodeInto(chars, out); });
}

// The key as Python shows it: a str of one character per byte.
py::str KeyText(std::string_view key)
{
    PyObject* text = PyUnicode_DecodeLatin1(key.data(), static_cast<Py_ssize_t>(key.size()), nullptr);
    if (text == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(text);
}

// The bytes of a key that Python holds as they are: a bytes object, or a str stored one byte
// per character; nothing for any other key.
std::optional<std::string_view> KeyInPlace(PyObject* key)
{
    if (PyBytes_CheckExact(key)) {
        return std::string_view(PyBytes_AS_STRING(key), static_cast<std::size_t>(PyBytes_GET_SIZE(key)));
    }
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_CheckExact(key) && PyUnicode_IS_READY(key) && PyUnicode_KIND(key) == PyUnicode_1BYTE_KIND) {
#else
    if (PyUnicode_CheckExact(key) && PyUnicode_KIND(key) == PyUnicode_1BYTE_KIND) {
#endif
        return std::string_view(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(key)),
                                static_cast<std::size_t>(PyUnicode_GET_LENGTH(key)));
    }
    return std::nullopt;
}

// The codecs behind the module-level functions: the built-in key's, made once, and the one for
// the last other key asked for, so that a script calling encode(data, key=k) again and again
// builds the tables once. Both are read and replaced only while the GIL is held.
struct ModuleCodecs {
    PyObject* defaultKeyObject = nullptr;
    SharedCodec defaultCodec;
    SharedCodec lastCodec;

    SharedCodec For(PyObject* key)
    {
        if (key == nullptr || key == defaultKeyObject) {
            return defaultCodec;
        }
        // The kept codecs' keys are valid, so a key equal to one of them is too: seen in place,
        // it needs neither a copy nor the key rule.
        if (const std::optional<std::string_view> bytes = KeyInPlace(key)) {
            if (*bytes == defaultCodec->Key()) {
                return defaultCodec;
            }
            if (lastCodec && *bytes == lastCodec->Key()) {
                return lastCodec;
            }
        }
        const std::string bytes = KeyBytes(key);
        if (bytes == defaultCodec->Key()) {
            return defaultCodec;
        }
        if (!lastCodec || lastCodec->Key() != bytes) {
            lastCodec = std::make_shared<const Tivrel::Codec>(bytes);
        }
        return lastCodec;
    }
};

ModuleCodecs& Codecs()
{
    // Never destroyed: the module may still be called while the interpreter shuts down.
    static auto* codecs = new ModuleCodecs;
    return *codecs;
}

// The C++ object behind self, an object of the class that holds a T. An object made by __new__
// alone holds none, and pybind11 would hand over uninitialised memory in its place, so every
// entry point asks here: TypeError for such an object, and for one of any other class.
template <typename T>
T& Built(PyObject* self)
{
    static const py::detail::type_info* const type = py::detail::get_type_info(typeid(T));
    if (PyObject_TypeCheck(self, type->type)) {
        auto* instance = reinterpret_cast<py::detail::instance*>(self);
        const py::detail::value_and_holder held = instance->get_value_and_holder(type, false);
        if (held && held.holder_constructed()) {
            return *held.value_ptr<T>();
        }
        throw py::type_error(std::string("this ") + type->type->tp_name
                             + " was made by __new__() without __init__(), so it holds nothing");
    }
    throw py::type_error(std::string("a ") + type->type->tp_name + " is required, not '"
                         + Py_TYPE(self)->tp_name + "'");
}

// Runs call, which returns the result, and turns a C++ exception into the Python one that it
// stands for, by the module's own rules rather than pybind11's internal translator: a Python error
// already set stays as it is, pybind11's exceptions raise their Python types, and the standard
// library's raise what Python raises for the same fault.
template <typename Call>
PyObject* Guarded(Call&& call) noexcept
{
    try {
        return call().release().ptr();
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (const py::builtin_exception& error) {
        error.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const std::invalid_argument& error) {
        PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const std::system_error& error) {
        PyErr_SetString(PyExc_OSError, error.what());
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_RuntimeError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "tivrel: an unknown C++ exception");
    }
    return nullptr;
}

const Tivrel::Codec& CodecOf(PyObject* self)
{
    return Built<Tivrel::Codec>(self);
}

PyObject* CodecEncode(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    CallArguments call;
    if (!ReadCallArguments("encode", "data", false, args, nargs, kwnames, call)) {
        return nullptr;
    }
    return Guarded([&] { return Encode(CodecOf(self), call.first); });
}

PyObject* CodecDecode(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    CallArguments call;
    if (!ReadCallArguments("decode", "text", false, args, nargs, kwnames, call)) {
        return nullptr;
    }
    return Guarded([&] { return Decode(CodecOf(self), call.first); });
}

PyObject* ModuleEncode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    CallArguments call;
    if (!ReadCallArguments("encode", "data", true, args, nargs, kwnames, call)) {
        return nullptr;
    }
    return Guarded([&] {
        const SharedCodec codec = Codecs().For(call.key);
        return Encode(*codec, call.first);
    });
}

PyObject* ModuleDecode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    CallArguments call;
    if (!ReadCallArguments("decode", "text", true, args, nargs, kwnames, call)) {
        return nullptr;
    }
    return Guarded([&] {
        const SharedCodec codec = Codecs().For(call.key);
        return Decode(*codec, call.first);
    });
}

// The first lines up to "--" give the signature that help() and inspect show.
PyMethodDef CodecEncodeDef = {
    "encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(CodecEncode)),
    METH_FASTCALL | METH_KEYWORDS, R"(encode($self, data)
--

Returns the encoding of data, any bytes-like object (bytes, bytearray, memoryview, array, ...) whose
bytes lie in one contiguous block. Every three bytes become four key characters; a short last group
is completed with pad characters.)"};

PyMethodDef CodecDecodeDef = {
    "decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(CodecDecode)),
    METH_FASTCALL | METH_KEYWORDS, R"(decode($self, text)
--

Returns the bytes that text decodes to. text is a bytes-like object, one byte per character, or a
str whose characters U+0000..U+00FF are one byte each; a character beyond U+00FF is a character that
is not in the key. Every text decodes.)"};

PyMethodDef ModuleEncodeDef = {
    "encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ModuleEncode)),
    METH_FASTCALL | METH_KEYWORDS, R"(encode(data, key=DEFAULT_KEY)
--

Codec(key).encode(data). The built-in key's codec, and the last other key's, are kept, so that
repeated calls do not build a key's tables again.)"};

PyMethodDef ModuleDecodeDef = {
    "decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(ModuleDecode)),
    METH_FASTCALL | METH_KEYWORDS, R"(decode(text, key=DEFAULT_KEY)
--

Codec(key).decode(text). The built-in key's codec, and the last other key's, are kept, so that
repeated calls do not build a key's tables again.)"};

void AddMethod(py::handle type, PyMethodDef& definition)
{
    PyObject* method = PyDescr_NewMethod(reinterpret_cast<PyTypeObject*>(type.ptr()), &definition);
    if (method == nullptr) {
        throw py::error_already_set();
    }
    type.attr(definition.ml_name) = py::reinterpret_steal<py::object>(method);
}

void AddFunction(py::module_& m, PyMethodDef& definition)
{
    PyObject* function = PyCFunction_NewEx(&definition, nullptr, m.attr("__name__").ptr());
    if (function == nullptr) {
        throw py::error_already_set();
    }
    m.attr(definition.ml_name) = py::reinterpret_steal<py::object>(function);
}

// The codec for a coder's key argument: a Codec as it is, or a key.
SharedCodec CodecArgument(py::handle key)
{
    if (py::isinstance<Tivrel::Codec>(key)) {
        (void)Built<Tivrel::Codec>(key.ptr());
        return key.cast<std::shared_ptr<Tivrel::Codec>>();
    }
    return Codecs().For(key.ptr());
}

constexpr const char* ModuleDoc = R"(Tivrel: Base64's bit layout in the characters of a replaceable 65-character key.

A key is 65 distinct bytes: the first 64 are the digits for the six-bit values 0..63, the 65th is
the pad character. A key is given as bytes, or as a str whose characters are all U+0000..U+00FF,
each standing for the byte of that value (ISO-8859-1).

    >>> import tivrel
    >>> tivrel.encode(b"a very secret string.")
    b'oi1Spn9V87dBoT9Bt21Pt79FrCsK'
    >>> tivrel.decode("oi1Spn9V87dBoT9Bt21Pt79FrCsK")
    b'a very secret string.'
    >>> rfc = tivrel.Codec("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=")
    >>> rfc.encode(b"foobar")
    b'Zm9vYmFy'

Decoding never fails: a character that is not in the key reads as the value 0, a pad in a group's
first two slots counts as zero bits, in its third or fourth slot it ends the group, and a tail of
one character is ignored.

Tivrel is an encoding, not encryption: never use it to protect a secret.
)";

} // namespace
} // namespace TivrelPython

PYBIND11_MODULE(tivrel, m)
{
    using namespace TivrelPython;
    m.doc() = ModuleDoc;

    py::str defaultKey = KeyText(Tivrel::DefaultKey);
    ModuleCodecs& codecs = Codecs();
    codecs.defaultKeyObject = defaultKey.inc_ref().ptr();
    codecs.defaultCodec = std::make_shared<const Tivrel::Codec>(Tivrel::DefaultKey);
    m.attr("DEFAULT_KEY") = defaultKey;

    py::class_<Tivrel::Codec, std::shared_ptr<Tivrel::Codec>> codecClass(m, "Codec", R"(Codec(key)

Encodes and decodes under one key. The key is bytes or a bytes-like object of 65 distinct bytes,
or a str of 65 distinct characters U+0000..U+00FF, one byte each. Any other key raises ValueError
saying what is wrong with it.

A Codec builds its tables once and never changes afterwards: keep one for a key that is used
often, and share it between threads freely.)");
    codecClass
        .def(py::init([](py::handle key) { return std::make_shared<Tivrel::Codec>(KeyBytes(key.ptr())); }),
             py::arg("key"))
        .def_property_readonly(
            "key", [](py::handle self) { return KeyText(CodecOf(self.ptr()).Key()); },
            "The key, as a str of 65 characters U+0000..U+00FF.")
        .def("__repr__",
             [](py::handle self) {
                 return "tivrel.Codec(" + py::repr(KeyText(CodecOf(self.ptr()).Key())).cast<std::string>() + ")";
             })
        .def("__eq__",
             [](py::handle self, py::handle other) -> py::object {
                 if (!py::isinstance<Tivrel::Codec>(other)) {
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 }
                 return py::bool_(CodecOf(self.ptr()) == CodecOf(other.ptr()));
             })
        .def("__hash__", [](py::handle self) { return py::hash(py::bytes(std::string(CodecOf(self.ptr()).Key()))); });
    AddMethod(codecClass, CodecEncodeDef);
    AddMethod(codecClass, CodecDecodeDef);

    AddFunction(m, ModuleEncodeDef);
    AddFunction(m, ModuleDecodeDef);
    AddRecovery(m);
    py::class_<StreamEncoder>(m, "Encoder", R"(Encoder(key=DEFAULT_KEY)

Encodes a source that arrives in pieces: the pieces' outputs, joined, are the encoding of the
whole source, wherever it was cut. key is a key as Codec takes it, or a Codec. An encoder keeps
back the one or two bytes that do not yet make a group of three; finish() writes them and readies
the encoder for a new source. Threads that feed one encoder at once are served one at a time.)")
        .def(py::init([](py::handle key) {
                 return std::make_unique<StreamEncoder>(*CodecArgument(key), TextArgument::Refused);
             }),
             py::arg("key") = defaultKey)
        .def(
            "update", [](py::handle self, py::handle piece) { return Built<StreamEncoder>(self.ptr()).Update(piece.ptr()); },
            py::arg("piece"), R"(update(piece) -> bytes

Returns the encoding of the whole groups that piece, a bytes-like object, completes.)")
        .def("finish", [](py::handle self) { return Built<StreamEncoder>(self.ptr()).Finish(); }, R"(finish() -> bytes

Returns the last group, completed with pads, of the bytes kept back (nothing if none are), and
readies the encoder for a new source.)");

    py::class_<StreamDecoder>(m, "Decoder", R"(Decoder(key=DEFAULT_KEY)

Decodes a text that arrives in pieces: the pieces' outputs, joined, are the decoding of the whole
text, by every reading rule, wherever it was cut. key is a key as Codec takes it, or a Codec. A
decoder keeps back up to three characters that do not yet make a group of four; finish() reads
them as the text's tail and readies the decoder for a new text. Threads that feed one decoder at
once are served one at a time.)")
        .def(py::init([](py::handle key) {
                 return std::make_unique<StreamDecoder>(*CodecArgument(key), TextArgument::Accepted);
             }),
             py::arg("key") = defaultKey)
        .def(
            "update", [](py::handle self, py::handle piece) { return Built<StreamDecoder>(self.ptr()).Update(piece.ptr()); },
            py::arg("piece"), R"(update(piece) -> bytes

Returns the bytes of the whole groups that piece completes. piece is a bytes-like object, or a str
read as Codec.decode reads one.)")
        .def("finish", [](py::handle self) { return Built<StreamDecoder>(self.ptr()).Finish(); }, R"(finish() -> bytes

Returns the bytes of the characters kept back, read as the text's tail, and readies the decoder
for a new text.)");

    m.def(
        "generate_key",
        [] {
            try {
                return KeyText(Tivrel::GenerateKey());
            } catch (const std::system_error& error) {
                PyErr_SetObject(PyExc_OSError, py::make_tuple(error.code().value(), error.what()).ptr());
                throw py::error_already_set();
            }
        },
        R"(generate_key() -> str

Returns a new key drawn at random from the operating system's generator: 65 distinct characters of
printable ASCII, none of them a space, a quote, a backquote or a backslash, so that the key can be
typed, and pasted into a shell or a source file, as it stands. Raises OSError when the system has
no randomness to give.)");
}
