// SPDX-License-Identifier: MIT
#include "key_argument.h"

#include <pybind11/pybind11.h>

#include <tivrel/codec.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "input_bytes.h"

namespace TivrelPython {
namespace {

// The characters of a key candidate: code points for a str, byte values for bytes.
struct Candidate {
    // Kept wider than a byte so that an error message can still name a character beyond U+00FF.
    std::vector<std::uint32_t> units;
    bool isText = false;
};

// Copies the key unit by unit without judging it; KeyBytes narrows and checks the result, and
// Explain reads the same units when that fails.
Candidate ReadCandidate(PyObject* key)
{
    Candidate candidate;
    if (PyUnicode_Check(key)) {
        candidate.isText = true;
        const Py_ssize_t size = PyUnicode_GetLength(key);
        if (size < 0) {
            throw pybind11::error_already_set();
        }
        candidate.units.reserve(static_cast<std::size_t>(size));
        for (Py_ssize_t i = 0; i < size; ++i) {
            candidate.units.push_back(PyUnicode_ReadChar(key, i));
        }
        return candidate;
    }
    // The foreign byte is never used: a bytes-like key is taken as it is.
    const InputBytes bytes(key, TextArgument::Refused, '\0');
    for (const char c : bytes.View()) {
        // Where char is signed, a direct conversion would turn the byte 0xE9 into 0xFFFFFFE9, so
        // it goes through unsigned char.
        candidate.units.push_back(static_cast<unsigned char>(c));
    }
    return candidate;
}

// A printable character shows itself beside its code; a control character or NUL shows its code
// only, so that the message stays on one line and visible.
std::string Describe(std::uint32_t unit, bool isText)
{
    char code[32];
    if (!isText) {
        std::snprintf(code, sizeof code, "the byte 0x%02X", static_cast<unsigned>(unit));
    } else {
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unit));
    }
    // Surrogates are left out because they have no valid UTF-8 form. In a bytes key a value from
    // 0x80 on shows its code only, since no character set is given for it.
    const bool printable = unit >= 0x20 && unit != 0x7F && !(unit >= 0x80 && unit < 0xA0)
                           && !(unit >= 0xD800 && unit < 0xE000) && (isText || unit < 0x80);
    if (!printable) {
        return code;
    }
    // The character itself, written as UTF-8 for the message.
    std::string utf8;
    // Each branch puts the high bits in the lead byte and six bits in each byte after it: U+00E9
    // gives 0xC3 0xA9, and U+20AC gives 0xE2 0x82 0xAC.
    if (unit < 0x80) {
        utf8 += static_cast<char>(unit);
    } else if (unit < 0x800) {
        utf8 += static_cast<char>(0xC0 | (unit >> 6));
        utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (unit >> 12));
        utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (unit >> 18));
        utf8 += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    }
    // The letter A reads as 'A' (U+0041) in a str and as the byte 0x41 ('A') in bytes.
    return isText ? "'" + utf8 + "' (" + code + ")" : std::string(code) + " ('" + utf8 + "')";
}

std::string Capitalised(std::string phrase)
{
    // Only a phrase such as "the byte 0x41" changes; one that opens with a quote or "U+" stays as
    // it is.
    if (!phrase.empty() && phrase[0] >= 'a' && phrase[0] <= 'z') {
        phrase[0] = static_cast<char>(phrase[0] - 'a' + 'A');
    }
    return phrase;
}

// Called once a key has been refused. Each finding is a sentence with a leading space, so they can
// be appended to the rule in any combination; the loops stop at their first finding to keep the
// message short.
std::string Explain(const Candidate& candidate)
{
    const std::string unitName = candidate.isText ? "characters" : "bytes";
    std::string why;
    if (candidate.units.size() != Tivrel::KeySize) {
        why += " It has " + std::to_string(candidate.units.size()) + " " + unitName + ".";
    }
    // Code points beyond U+00FF cannot repeat a byte, but they can repeat each other; they are
    // compared among themselves.
    std::array<std::optional<std::size_t>, 256> firstAt{};
    std::vector<std::pair<std::uint32_t, std::size_t>> wide;
    for (std::size_t i = 0; i < candidate.units.size(); ++i) {
        const std::uint32_t unit = candidate.units[i];
        std::optional<std::size_t> earlier;
        if (unit <= 0xFF) {
            // An empty optional means not seen yet, which keeps a first appearance at index 0
            // distinct. In "abca" the unit at index 3 finds 0 here, so the message says that index
            // 3 repeats index 0.
            earlier = firstAt[unit];
            if (!earlier) {
                firstAt[unit] = i;
            }
        } else {
            for (const auto& [seen, at] : wide) {
                if (seen == unit) {
                    earlier = at;
                    break;
                }
            }
            if (!earlier) {
                wide.emplace_back(unit, i);
            }
        }
        if (earlier) {
            why += " " + Capitalised(Describe(unit, candidate.isText)) + " at index "
                   + std::to_string(i) + " repeats index " + std::to_string(*earlier) + ".";
            break;
        }
    }
    // This needs a pass of its own, because the loop above may stop at a repeat before it reaches
    // a character beyond U+00FF. Such a unit can only come from a str, hence the fixed true.
    for (std::size_t i = 0; i < candidate.units.size(); ++i) {
        if (candidate.units[i] > 0xFF) {
            why += " " + Capitalised(Describe(candidate.units[i], true)) + " at index "
                   + std::to_string(i) + " is beyond U+00FF, so it stands for no byte.";
            break;
        }
    }
    return std::string(Tivrel::KeyRuleMessage) + why;
}

} // namespace

std::string KeyBytes(PyObject* key)
{
    // Checked ahead of ReadCandidate, whose own TypeError would ask for a bytes-like object and
    // not mention that a key may be a str.
    if (!PyUnicode_Check(key) && !PyObject_CheckBuffer(key)) {
        throw pybind11::type_error(std::string("a key must be a str or a bytes-like object, not '")
                                   + Py_TYPE(key)->tp_name + "'");
    }
    const Candidate candidate = ReadCandidate(key);
    std::string bytes;
    bytes.reserve(candidate.units.size());
    bool narrow = true;
    for (const std::uint32_t unit : candidate.units) {
        // The mask alone could turn a wrong key into a valid one: U+0141 would become 0x41, the
        // letter A. So narrow remembers whether any unit lost bits, and one such unit is enough to
        // refuse the key.
        narrow = narrow && unit <= 0xFF;
        bytes += static_cast<char>(unit & 0xFF);
    }
    if (!narrow || !Tivrel::IsValidKey(bytes)) {
        throw pybind11::value_error(Explain(candidate));
    }
    return bytes;
}

} // namespace TivrelPython
