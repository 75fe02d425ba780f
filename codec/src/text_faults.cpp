// SPDX-License-Identifier: MIT
#include <tivrel/codec.h>
#include <tivrel/text.h>
#include <tivrel/utf8.h>

#include <array>
#include <cstdio>
#include <string>

namespace Tivrel {
namespace {

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", "21st", ...
std::string Ordinal(std::size_t n)
{
    const std::size_t lastTwo = n % 100;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        switch (n % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return std::to_string(n) + suffix;
}

// A character as a person reads it in a sentence: quoted when it prints, as U+XXXX when it is a
// control character or a space, which would not be seen.
std::string Shown(char32_t c)
{
    std::string shown;
    if (c > 0x20 && c < 0x7F) {
        shown.push_back('\'');
        shown.push_back(static_cast<char>(c));
        shown.push_back('\'');
        return shown;
    }
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(c));
    if (c >= 0xA0 && c != 0xAD) {
        char utf8[MaxUtf8Length];
        shown.push_back('\'');
        shown.append(utf8, WriteUtf8(c, utf8));
        shown.append("' (");
        shown.append(code.data());
        shown.push_back(')');
        return shown;
    }
    shown.append(code.data());
    return shown;
}

std::string StrictMessage(const StrictFault& fault)
{
    // People count characters from 1.
    return "Tivrel: invalid input at character " + std::to_string(fault.position + 1) + ": "
           + std::string(CauseText(fault.cause));
}

} // namespace

std::string_view CauseText(StrictCause cause) noexcept
{
    switch (cause) {
    case StrictCause::ForeignCharacter:
        return "character not in the key";
    case StrictCause::PadInMiddle:
        return "pad in the middle";
    case StrictCause::MissingPad:
        return "missing pad at the end";
    case StrictCause::NonZeroBits:
        return "non-zero bits in the last digit";
    case StrictCause::LoneCharacter:
        return "lone character at the end";
    }
    return "unknown fault";
}

StrictError::StrictError(const StrictFault& fault)
    : std::invalid_argument(StrictMessage(fault)), fault_(fault)
{
}

std::optional<KeyFault> FindKeyFault(std::string_view candidate, TextForm form)
{
    // The candidate's characters as values 0..255, with the first fault that reading them finds.
    std::string bytes;
    if (form == TextForm::Utf8) {
        std::size_t count = 0;
        std::optional<KeyFault> unreadable;
        for (std::size_t i = 0; i < candidate.size(); ++count) {
            const Utf8Character c = ReadUtf8(candidate.substr(i));
            if (!unreadable && c.kind != Utf8Character::Kind::WellFormed) {
                unreadable = KeyFault{KeyFault::Kind::NotUtf8, 0, count, 0,
                                      static_cast<unsigned char>(candidate[i])};
            } else if (!unreadable && c.codePoint > 0xFF) {
                unreadable = KeyFault{KeyFault::Kind::BeyondLatin1, 0, count, 0, c.codePoint};
            }
            bytes += static_cast<char>(c.codePoint);
            i += c.length;
        }
        if (unreadable) {
            unreadable->length = count;
            return unreadable;
        }
    } else {
        bytes = candidate;
    }
    if (bytes.size() != KeySize) {
        return KeyFault{KeyFault::Kind::Length, bytes.size(), 0, 0, 0};
    }
    std::array<std::size_t, 256> seenAt{};
    seenAt.fill(KeySize);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (seenAt[byte] != KeySize) {
            return KeyFault{KeyFault::Kind::Repeat, bytes.size(), i, seenAt[byte], byte};
        }
        seenAt[byte] = i;
    }
    return std::nullopt;
}

std::string KeyFaultText(const KeyFault& fault)
{
    const std::string at = Ordinal(fault.position + 1);
    switch (fault.kind) {
    case KeyFault::Kind::NotUtf8: {
        std::array<char, 8> byte{};
        std::snprintf(byte.data(), byte.size(), "0x%02X", static_cast<unsigned>(fault.character));
        return "Its " + at + " character begins with the byte " + byte.data()
               + ", which is not UTF-8.";
    }
    case KeyFault::Kind::BeyondLatin1:
        return "Its " + at + " character, " + Shown(fault.character)
               + ", is beyond U+00FF and has no byte of its own.";
    case KeyFault::Kind::Length:
        return "The key has " + std::to_string(fault.length)
               + (fault.length == 1 ? " character" : " characters") + "; it needs 65.";
    case KeyFault::Kind::Repeat:
        return "Its " + at + " character, " + Shown(fault.character) + ", repeats the "
               + Ordinal(fault.first + 1) + ".";
    }
    return std::string(KeyRuleMessage);
}

KeyError::KeyError(const KeyFault& fault)
    : std::invalid_argument(KeyFaultText(fault)), fault_(fault)
{
}

} // namespace Tivrel
