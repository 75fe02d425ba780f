// SPDX-License-Identifier: MIT
#include "recover_binding.h"

#include <pybind11/stl.h>

#include <chrono>
#include <string>
#include <string_view>

#include <tivrel/recover.h>

#include "input_bytes.h"

namespace py = pybind11;

namespace TivrelPython {
namespace {

py::str Latin1(std::string_view bytes)
{
    PyObject* text =
        PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
    if (text == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(text);
}

const char* MethodName(Tivrel::RecoveryMethod method)
{
    switch (method) {
    case Tivrel::RecoveryMethod::NamedKey:
        return "named key";
    case Tivrel::RecoveryMethod::KnownPlain:
        return "known plain";
    default:
        return "solved";
    }
}

const char* StateName(Tivrel::DigitState state)
{
    switch (state) {
    case Tivrel::DigitState::Known:
        return "known";
    case Tivrel::DigitState::Filled:
        return "filled";
    default:
        return "uncertain";
    }
}

py::tuple RecoverKey(py::handle text, py::handle plain, unsigned threads, py::object timeLimit,
                     std::uint64_t seed)
{
    // A byte that no key could hold stands for characters beyond U+00FF; such a text has no key.
    const InputBytes encoded(text.ptr(), TextArgument::Accepted, '\0');
    Tivrel::Recovery found;
    try {
        if (!plain.is_none()) {
            const InputBytes source(plain.ptr(), TextArgument::Refused, '\0');
            py::gil_scoped_release unlocked;
            found = Tivrel::RecoverKeyFromPlain(encoded.View(), source.View());
        } else {
            Tivrel::RecoveryOptions options;
            options.threads = threads;
            options.seed = seed;
            if (!timeLimit.is_none()) {
                options.timeLimit = std::chrono::milliseconds(
                    static_cast<long long>(timeLimit.cast<double>() * 1000.0));
            }
            py::gil_scoped_release unlocked;
            found = Tivrel::RecoverKey(encoded.View(), options);
        }
    } catch (const Tivrel::RecoveryError& error) {
        throw py::value_error(error.what());
    }
    py::str key = Latin1(found.key);
    return py::make_tuple(key, py::cast(std::move(found)));
}

} // namespace

void AddRecovery(py::module_& module)
{
    py::class_<Tivrel::RecoveryAlternative>(
        module, "RecoveryAlternative", "Another value that an uncertain character may stand for.")
        .def_readonly("value", &Tivrel::RecoveryAlternative::value,
                      "The value (0..63) the character would stand for.")
        .def_readonly("score_loss", &Tivrel::RecoveryAlternative::scoreLoss,
                      "How much less like text the whole text reads with it, in nats.")
        .def_property_readonly(
            "reads_now", [](const Tivrel::RecoveryAlternative& a) { return py::bytes(a.readsNow); },
            "A few decoded bytes around the character's first use, as found.")
        .def_property_readonly(
            "reads_then",
            [](const Tivrel::RecoveryAlternative& a) { return py::bytes(a.readsThen); },
            "The same bytes under the alternative.");
    py::class_<Tivrel::UncertainCharacter>(module, "UncertainCharacter",
                                           "A character whose value is in doubt.")
        .def_property_readonly(
            "character",
            [](const Tivrel::UncertainCharacter& u) { return Latin1(std::string(1, u.character)); },
            "The character of the encoded text.")
        .def_readonly("value", &Tivrel::UncertainCharacter::value,
                      "The value (0..63) it was found to stand for.")
        .def_readonly("occurrences", &Tivrel::UncertainCharacter::occurrences,
                      "How often the text holds it.")
        .def_readonly("first_byte", &Tivrel::UncertainCharacter::firstByte,
                      "Where, in the decoded bytes, its first use begins to show.")
        .def_readonly("alternatives", &Tivrel::UncertainCharacter::alternatives,
                      "The closest two or three other values, closest first.");
    py::class_<Tivrel::Recovery>(module, "RecoveryReport",
                                 "How a key was found, and how sure it is.")
        .def_property_readonly(
            "key", [](const Tivrel::Recovery& r) { return Latin1(r.key); },
            "The key, 65 characters U+0000..U+00FF.")
        .def_property_readonly(
            "method", [](const Tivrel::Recovery& r) { return MethodName(r.method); },
            "'named key', 'known plain' or 'solved'.")
        .def_readonly("key_name", &Tivrel::Recovery::keyName,
                      "For a named key, its name; '' for the built-in key.")
        .def_property_readonly(
            "digits",
            [](const Tivrel::Recovery& r) {
                py::list states;
                for (const Tivrel::DigitState state : r.digits) {
                    states.append(StateName(state));
                }
                return states;
            },
            "Each key index's state: 'known', 'filled' or 'uncertain' (index 64 is the pad).")
        .def_readonly("known", &Tivrel::Recovery::known, "Digits (and pad) known.")
        .def_readonly("filled", &Tivrel::Recovery::filled,
                      "Digits the text never uses, filled with characters it does not hold.")
        .def_readonly("uncertain_count", &Tivrel::Recovery::uncertainCount, "Digits in doubt.")
        .def_readonly("uncertain", &Tivrel::Recovery::uncertain,
                      "The characters in doubt, with their alternatives.")
        .def_readonly("confidence", &Tivrel::Recovery::confidence, "How sure the key is, 0 to 1.")
        .def_property_readonly(
            "confident",
            [](const Tivrel::Recovery& r) { return r.confidence >= Tivrel::ConfidenceLine; },
            "Whether confidence is at or above CONFIDENCE_LINE.")
        .def_readonly("line_breaks_skipped", &Tivrel::Recovery::lineBreaksSkipped,
                      "The text's line breaks were read as wrapping, not as digits.");
    module.attr("CONFIDENCE_LINE") = Tivrel::ConfidenceLine;
    // The doc's first lines, up to "--", are the signature that help() and inspect show.
    py::options options;
    options.disable_function_signatures();
    module.def("recover_key", &RecoverKey, py::arg("text"), py::arg("plain") = py::none(),
               py::kw_only(), py::arg("threads") = 1, py::arg("time_limit") = py::none(),
               py::arg("seed") = 1,
               R"(recover_key(text, plain=None, *, threads=1, time_limit=None, seed=1)
--

Finds the key that text (encoded text: bytes-like, or str of characters U+0000..U+00FF) was
written with: exactly from plain, the bytes it encodes, when given; otherwise from text alone,
which works when it encodes text (prose, code, JSON, configuration). Returns the key (str) and a RecoveryReport.
threads may be 0 for every core; time_limit is in seconds. Raises ValueError when text tells
nothing of a key, or plain cannot be what text encodes.)");
}

} // namespace TivrelPython
