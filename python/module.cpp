// SPDX-License-Identifier: MIT
// The Python module tivrel: the library's Codec, and module-level functions under the built-in key
// or any other, over bytes-like objects and str.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <tivrel/codec.h>
#include <tivrel/tivrel.h>

#include <memory>
#include <new>
#include <optional>
#include <span>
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
#include "strict_error.h"

namespace py = pybind11;

namespace TivrelPython {
namespace {

using SharedCodec = std::shared_ptr<const Tivrel::Codec>;

// A flag is any object, read by its truth as Python's own flags are; a missing one is off.
bool Flag(PyObject* value)
{
    if (value == nullptr) {
        return false;
    }
    const int truth = PyObject_IsTrue(value);
    if (truth < 0) {
        throw py::error_already_set();
    }
    return truth != 0;
}

// A line width is a whole number from 0 (one line) on.
std::size_t Width(PyObject* value)
{
    if (value == nullptr) {
        return 0;
    }
    if (!PyLong_Check(value) || PyBool_Check(value)) {
        throw py::type_error(std::string("wrap must be an int, not '") + Py_TYPE(value)->tp_name
                             + "'");
    }
    const int negative = PyObject_RichCompareBool(value, py::int_(0).ptr(), Py_LT);
    if (negative != 0) {
        if (negative < 0) {
            throw py::error_already_set();
        }
        throw py::value_error("wrap must be 0 or more");
    }
    const std::size_t width = PyLong_AsSize_t(value);
    if (width == static_cast<std::size_t>(-1) && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return width;
}

Tivrel::WriteOptions WritingOf(PyObject* wrap, PyObject* utf8)
{
    Tivrel::WriteOptions options;
    options.lineWidth = Width(wrap);
    options.form = Flag(utf8) ? Tivrel::TextForm::Utf8 : Tivrel::TextForm::Bytes;
    return options;
}

// UTF-8 text is read as a file holds it, a byte-order mark in front skipped; a str is read as
// its characters either way.
Tivrel::ReadOptions ReadingOf(PyObject* skipLineBreaks, PyObject* ignoreGarbage, PyObject* strict,
                              PyObject* utf8)
{
    Tivrel::ReadOptions options;
    options.skipLineBreaks = Flag(skipLineBreaks);
    options.ignoreForeign = Flag(ignoreGarbage);
    options.strict = Flag(strict);
    if (Flag(utf8)) {
        options.form = Tivrel::TextForm::Utf8;
        options.skipByteOrderMark = true;
    }
    return options;
}

// How a reading takes a str: as its UTF-8 form where the text is read as UTF-8, else one byte
// per character.
TextArgument TextOf(const Tivrel::ReadOptions& options)
{
    return options.form == Tivrel::TextForm::Utf8 ? TextArgument::AsUtf8 : TextArgument::Accepted;
}

py::bytes Encode(const Tivrel::Codec& codec, PyObject* data, const Tivrel::WriteOptions& options)
{
    const InputBytes source(data, TextArgument::Refused, codec.ForeignByte());
    const std::string_view bytes = source.View();
    const std::size_t room = bytes.size() > Tivrel::Codec::MaxEncodableSize
                                 ? SIZE_MAX
                                 : codec.MaxEncodedSize(bytes.size(), options);
    if (room == SIZE_MAX) {
        throw py::value_error("the data is too large to encode");
    }
    return CodedBytes(room, bytes.size(), [&](char* out) {
        return codec.EncodeInto(bytes, options, std::span<char>(out, room));
    });
}

py::bytes Decode(const Tivrel::Codec& codec, PyObject* text, const Tivrel::ReadOptions& options)
{
    const InputBytes encoded(text, TextOf(options), codec.ForeignByte());
    const std::string_view chars = encoded.View();
    const std::size_t room = Tivrel::Codec::MaxDecodedSize(chars.size());
    std::optional<Tivrel::StrictFault> fault;
    py::bytes bytes = CodedBytes(room, chars.size(), [&](char* out) {
        const Tivrel::ReadResult result =
            codec.DecodeInto(chars, options, std::span<char>(out, room));
        fault = result.fault;
        return result.written;
    });
    if (fault) {
        RaiseStrictError(*fault, bytes);
    }
    return bytes;
}

// The key as Python shows it: a str of one character per byte.
py::str KeyText(std::string_view key)
{
    PyObject* text =
        PyUnicode_DecodeLatin1(key.data(), static_cast<Py_ssize_t>(key.size()), nullptr);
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
        return std::string_view(PyBytes_AS_STRING(key),
                                static_cast<std::size_t>(PyBytes_GET_SIZE(key)));
    }
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_CheckExact(key) && PyUnicode_IS_READY(key)
        && PyUnicode_KIND(key) == PyUnicode_1BYTE_KIND) {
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

// The codec for a key argument: a Codec as it is, or a key.
SharedCodec CodecArgument(PyObject* key)
{
    if (key != nullptr && py::isinstance<Tivrel::Codec>(key)) {
        (void)Built<Tivrel::Codec>(key);
        return py::reinterpret_borrow<py::object>(key).cast<std::shared_ptr<Tivrel::Codec>>();
    }
    return Codecs().For(key);
}

// The arguments of encode and decode: the first, the key (where it is taken), then the
// keyword-only options.
template <std::size_t N>
struct Call {
    Parameter parameters[N];
    std::size_t options; // the index of the first option
    PyObject* First() const { return parameters[0].value; }
    PyObject* Key() const { return options == 2 ? parameters[1].value : nullptr; }
    PyObject* Option(std::size_t i) const { return parameters[options + i].value; }
};

// encode(data, key, *, wrap, utf8), with the key left out for a Codec's own method.
template <bool TakesKey>
PyObject* EncodeCall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    Call<4> call = TakesKey ? Call<4>{{{"data"}, {"key"}, {"wrap", true}, {"utf8", true}}, 2}
                            : Call<4>{{{"data"}, {"wrap", true}, {"utf8", true}, {""}}, 1};
    if (!ReadCallArguments("encode", std::span<Parameter>(call.parameters, call.options + 2), 1,
                           args, nargs, kwnames)) {
        return nullptr;
    }
    return Guarded([&] {
        const Tivrel::WriteOptions options = WritingOf(call.Option(0), call.Option(1));
        if (!TakesKey) {
            return Encode(CodecOf(self), call.First(), options);
        }
        const SharedCodec codec = CodecArgument(call.Key());
        return Encode(*codec, call.First(), options);
    });
}

// decode(text, key, *, skip_line_breaks, ignore_garbage, strict, utf8), with the key left out for
// a Codec's own method.
template <bool TakesKey>
PyObject* DecodeCall(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    Call<6> call = TakesKey ? Call<6>{{{"text"},
                                       {"key"},
                                       {"skip_line_breaks", true},
                                       {"ignore_garbage", true},
                                       {"strict", true},
                                       {"utf8", true}},
                                      2}
                            : Call<6>{{{"text"},
                                       {"skip_line_breaks", true},
                                       {"ignore_garbage", true},
                                       {"strict", true},
                                       {"utf8", true},
                                       {""}},
                                      1};
    if (!ReadCallArguments("decode", std::span<Parameter>(call.parameters, call.options + 4), 1,
                           args, nargs, kwnames)) {
        return nullptr;
    }
    return Guarded([&] {
        const Tivrel::ReadOptions options =
            ReadingOf(call.Option(0), call.Option(1), call.Option(2), call.Option(3));
        if (!TakesKey) {
            return Decode(CodecOf(self), call.First(), options);
        }
        const SharedCodec codec = CodecArgument(call.Key());
        return Decode(*codec, call.First(), options);
    });
}

// The first lines up to "--" give the signature that help() and inspect show.
PyMethodDef CodecEncodeDef = {
    "encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(EncodeCall<false>)),
    METH_FASTCALL | METH_KEYWORDS, R"(encode($self, data, *, wrap=0, utf8=False)
--

Returns the encoding of data, any bytes-like object (bytes, bytearray, memoryview, array, ...) whose
bytes lie in one contiguous block. Every three bytes become four key characters; a short last group
is completed with pad characters.

wrap, when not 0, breaks the text into lines of that many characters by a line feed (none at the
end). utf8=True writes the text as UTF-8, as the tivrel tool and the window write it: a key
character U+0080..U+00FF takes two bytes; by default each character is its key byte.)"};

PyMethodDef CodecDecodeDef = {
    "decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(DecodeCall<false>)),
    METH_FASTCALL | METH_KEYWORDS,
    R"(decode($self, text, *, skip_line_breaks=False, ignore_garbage=False, strict=False, utf8=False)
--

Returns the bytes that text decodes to. text is a bytes-like object, one byte per character, or a
str whose characters U+0000..U+00FF are one byte each; a character beyond U+00FF is a character that
is not in the key. Every text decodes unless strict is set.

skip_line_breaks skips every LF and CR (under a key that holds neither), so that wrapped text and
text with CR LF line ends decode. ignore_garbage skips every character that is not in the key.
strict accepts only what encoding writes and raises StrictError at the first fault. utf8=True reads
bytes as UTF-8 text, as the tivrel tool and the window write it, a byte-order mark in front
skipped; a str is then read as the same characters.)"};

PyMethodDef ModuleEncodeDef = {
    "encode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(EncodeCall<true>)),
    METH_FASTCALL | METH_KEYWORDS, R"(encode(data, key=DEFAULT_KEY, *, wrap=0, utf8=False)
--

Codec(key).encode(data, wrap=wrap, utf8=utf8); key may also be a Codec. The built-in key's codec,
and the last other key's, are kept, so that repeated calls do not build a key's tables again.)"};

PyMethodDef ModuleDecodeDef = {
    "decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(DecodeCall<true>)),
    METH_FASTCALL | METH_KEYWORDS,
    R"(decode(text, key=DEFAULT_KEY, *, skip_line_breaks=False, ignore_garbage=False, strict=False, utf8=False)
--

Codec(key).decode(text, ...) with the same options; key may also be a Codec. The built-in key's
codec, and the last other key's, are kept, so that repeated calls do not build a key's tables
again.)"};

// The stream coders' update and finish, with real names in their signatures.
template <typename Coder>
PyObject* CoderUpdate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    Parameter parameters[] = {{"piece"}};
    if (!ReadCallArguments("update", parameters, 1, args, nargs, kwnames)) {
        return nullptr;
    }
    return Guarded([&] { return Built<Coder>(self).Update(parameters[0].value); });
}

template <typename Coder>
PyObject* CoderFinish(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    if (!ReadCallArguments("finish", {}, 0, args, nargs, kwnames)) {
        return nullptr;
    }
    return Guarded([&] { return Built<Coder>(self).Finish(); });
}

PyMethodDef EncoderUpdateDef = {
    "update",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(CoderUpdate<StreamEncoder>)),
    METH_FASTCALL | METH_KEYWORDS, R"(update($self, piece)
--

Returns the encoding of the whole groups that piece, a bytes-like object, completes.)"};

PyMethodDef EncoderFinishDef = {
    "finish",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(CoderFinish<StreamEncoder>)),
    METH_FASTCALL | METH_KEYWORDS, R"(finish($self)
--

Returns the last group, completed with pads, of the bytes kept back (nothing if none are), and
readies the encoder for a new source.)"};

PyMethodDef DecoderUpdateDef = {
    "update",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(CoderUpdate<StreamDecoder>)),
    METH_FASTCALL | METH_KEYWORDS, R"(update($self, piece)
--

Returns the bytes of the whole groups that piece completes. piece is a bytes-like object, or a str
read as Codec.decode reads one. Under strict, raises StrictError at the first fault.)"};

PyMethodDef DecoderFinishDef = {
    "finish",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(CoderFinish<StreamDecoder>)),
    METH_FASTCALL | METH_KEYWORDS, R"(finish($self)
--

Returns the bytes of the characters kept back, read as the text's tail, and readies the decoder
for a new text. Under strict, raises StrictError for a fault at the text's end.)"};

PyObject* GenerateKeyCall(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    if (!ReadCallArguments("generate_key", {}, 0, args, nargs, kwnames)) {
        return nullptr;
    }
    return Guarded([] {
        try {
            return KeyText(Tivrel::GenerateKey());
        } catch (const std::system_error& error) {
            PyErr_SetObject(PyExc_OSError,
                            py::make_tuple(error.code().value(), error.what()).ptr());
            throw py::error_already_set();
        }
    });
}

PyMethodDef GenerateKeyDef = {
    "generate_key", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(GenerateKeyCall)),
    METH_FASTCALL | METH_KEYWORDS, R"(generate_key()
--

Returns a new key drawn at random from the operating system's generator: 65 distinct characters
from the 62 ASCII letters and digits and %+,-./:=@_, the characters that a POSIX shell word needs no
quotes for, so that the key pastes unquoted into a shell command or a Markdown code span. Raises
OSError when the system has no randomness to give.)"};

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

constexpr const char* ModuleDoc =
    R"(Tivrel: Base64's bit layout in the characters of a replaceable 65-character key.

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
one character is ignored. Keyword options read text as the tivrel tool reads it: skip_line_breaks,
ignore_garbage, and strict, which raises StrictError at the first fault.

Encoded text takes one of two forms: byte text, one byte per key character (the default for
bytes), and UTF-8 text, as the tivrel tool and the window write it (utf8=True), in which a key
character U+0080..U+00FF takes two bytes.

    >>> tivrel.decode(b"Zm9v\nYmFy\n", rfc, skip_line_breaks=True)
    b'foobar'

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
--

Encodes and decodes under one key. The key is bytes or a bytes-like object of 65 distinct bytes,
or a str of 65 distinct characters U+0000..U+00FF, one byte each. Any other key raises ValueError
saying what is wrong with it.

A Codec builds its tables once and never changes afterwards: keep one for a key that is used
often, and share it between threads freely. Codec(codec) is that codec itself.)");
    codecClass
        .def(py::init([](py::object key) -> std::shared_ptr<Tivrel::Codec> {
                 if (py::isinstance<Tivrel::Codec>(key)) {
                     return std::make_shared<Tivrel::Codec>(CodecOf(key.ptr()));
                 }
                 return std::make_shared<Tivrel::Codec>(KeyBytes(key.ptr()));
             }),
             py::arg("key"))
        .def_property_readonly(
            "key", [](py::handle self) { return KeyText(CodecOf(self.ptr()).Key()); },
            "The key, as a str of 65 characters U+0000..U+00FF.")
        .def("__repr__",
             [](py::handle self) {
                 return "tivrel.Codec("
                        + py::repr(KeyText(CodecOf(self.ptr()).Key())).cast<std::string>() + ")";
             })
        .def("__eq__",
             [](py::handle self, py::handle other) -> py::object {
                 if (!py::isinstance<Tivrel::Codec>(other)) {
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 }
                 return py::bool_(CodecOf(self.ptr()) == CodecOf(other.ptr()));
             })
        .def("__hash__", [](py::handle self) {
            return py::hash(py::bytes(std::string(CodecOf(self.ptr()).Key())));
        });
    AddMethod(codecClass, CodecEncodeDef);
    AddMethod(codecClass, CodecDecodeDef);

    AddFunction(m, ModuleEncodeDef);
    AddFunction(m, ModuleDecodeDef);
    AddRecovery(m);
    // A class's signature is the first line of its doc, up to "--", as for a function.
    py::class_<StreamEncoder>(m, "Encoder", R"(Encoder(key=DEFAULT_KEY, *, wrap=0, utf8=False)
--

Encodes a source that arrives in pieces: the pieces' outputs, joined, are the encoding of the
whole source, wherever it was cut, with wrap and utf8 as Codec.encode takes them. key is a key as
Codec takes it, or a Codec. An encoder keeps back the one or two bytes that do not yet make a
group of three; finish() writes them and readies the encoder for a new source. Threads that feed
one encoder at once are served one at a time.)")
        .def(py::init([](py::object key, py::object wrap, py::object utf8) {
                 return std::make_unique<StreamEncoder>(*CodecArgument(key.ptr()),
                                                        WritingOf(wrap.ptr(), utf8.ptr()),
                                                        TextArgument::Refused);
             }),
             py::arg("key") = defaultKey, py::kw_only(), py::arg("wrap") = 0,
             py::arg("utf8") = false);
    AddMethod(m.attr("Encoder"), EncoderUpdateDef);
    AddMethod(m.attr("Encoder"), EncoderFinishDef);

    py::class_<StreamDecoder>(
        m, "Decoder",
        R"(Decoder(key=DEFAULT_KEY, *, skip_line_breaks=False, ignore_garbage=False, strict=False, utf8=False)
--

Decodes a text that arrives in pieces: the pieces' outputs, joined, are the decoding of the whole
text, by every reading rule and with the options as Codec.decode takes them, wherever it was cut.
key is a key as Codec takes it, or a Codec. A decoder keeps back up to three characters that do not
yet make a group of four; finish() reads them as the text's tail and readies the decoder for a new
text. Under strict, the call that meets the first fault raises StrictError, and the decoder
writes nothing more of that text. Threads that feed one decoder at once are served one at a
time.)")
        .def(py::init([](py::object key, py::object skipLineBreaks, py::object ignoreGarbage,
                         py::object strict, py::object utf8) {
                 const Tivrel::ReadOptions options =
                     ReadingOf(skipLineBreaks.ptr(), ignoreGarbage.ptr(), strict.ptr(), utf8.ptr());
                 return std::make_unique<StreamDecoder>(*CodecArgument(key.ptr()), options,
                                                        TextOf(options));
             }),
             py::arg("key") = defaultKey, py::kw_only(), py::arg("skip_line_breaks") = false,
             py::arg("ignore_garbage") = false, py::arg("strict") = false, py::arg("utf8") = false);
    AddMethod(m.attr("Decoder"), DecoderUpdateDef);
    AddMethod(m.attr("Decoder"), DecoderFinishDef);

    // inspect.signature asks pybind11's __init__ first, which tells nothing; each class answers
    // from its doc's first line instead, when first asked, so that importing stays quick.
    py::dict scope;
    py::exec(R"(
class ClassSignature:
    def __get__(self, instance, owner):
        import inspect, sys
        parameters = owner.__text_signature__[1:-1]
        return inspect.signature(eval("lambda " + parameters + ": None", vars(sys.modules[owner.__module__])))
)",
             scope);
    const py::object signature = scope["ClassSignature"]();
    for (const char* name : {"Codec", "Encoder", "Decoder"}) {
        m.attr(name).attr("__signature__") = signature;
    }

    AddStrictError(m);
    m.attr("__version__") = TIVREL_VERSION;

    AddFunction(m, GenerateKeyDef);
}
