// SPDX-License-Identifier: MIT
// Tivrel's codec for one key: Base64's bit layout written in the characters of a 65-byte key.
//
// A key is 65 distinct bytes. The byte at index v (0..63) is the digit for the six-bit value v;
// the byte at index 64 is the pad character. Encoding turns every three source bytes into four
// digits and completes a short last group with pads. Decoding never fails: a byte that is not in
// the key reads as the value 0, a pad in the first two slots of a group reads as zero bits, a pad
// in the third or fourth slot ends its group early, and a tail of one character is ignored.
//
// Every group is coded on its own, which makes parallel work easy: a source cut at multiples of 3
// bytes, or a text cut at multiples of 4 characters, encodes or decodes piece by piece (each
// piece on any thread) to the same result as the whole, once the pieces' results are joined in
// order. For cuts anywhere, <tivrel/stream.h> keeps the few bytes between groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <tivrel/export.h>
#include <tivrel/text.h>

namespace Tivrel {

namespace detail {
class TextReading;
} // namespace detail

// The number of bytes in every key.
inline constexpr std::size_t KeySize = 65;

// The value that the pad character (the key's last byte) stands for.
inline constexpr std::uint8_t PadValue = 64;

// The sentence that explains the key rule to a person whose key broke it, in general terms;
// KeyFaultText (<tivrel/text.h>) says what is wrong with a given candidate.
inline constexpr std::string_view KeyRuleMessage =
    "Key must be 65 characters and no duplicate chars.";

// IsValidKey reports whether candidate is exactly 65 bytes with no byte value twice.
// Bytes compare exactly: 'a' and 'A' differ, and any byte 0..255 (NUL included) may take part.
// FindKeyFault (<tivrel/text.h>) says what is wrong with a candidate that is not.
[[nodiscard]] TIVREL_EXPORT bool IsValidKey(std::string_view candidate) noexcept;

// Codec converts between bytes and key text under one key. It can only be made from a valid key,
// holds every lookup table the conversions need, and is immutable afterwards, so one Codec may be
// shared by any number of threads. The tables are built once, by the constructor, and shared by
// every copy, so copying a Codec costs a reference count, and a copy stays valid when the
// original is gone.
class TIVREL_EXPORT Codec {
public:
    // Builds the tables for key. Throws KeyError, a std::invalid_argument whose Fault() says what
    // is wrong and whose what() words it, when IsValidKey(key) is false.
    explicit Codec(std::string_view key);

    // Builds the tables for key and runs the named kernel, for tests, benchmarks and bug reports
    // (<tivrel/kernels.h> lists them). Throws std::invalid_argument when the key is invalid or
    // KernelSupported(kernel) is false.
    Codec(std::string_view key, std::string_view kernel);

    // Copies share the tables. A Codec has no empty state: moving one copies it, so the source
    // stays a working Codec.
    Codec(const Codec&) = default;
    Codec& operator=(const Codec&) = default;
    ~Codec() = default;

    // KernelName names the kernel this codec runs.
    [[nodiscard]] std::string_view KernelName() const noexcept;

    // Key returns the 65 bytes this codec was made from.
    [[nodiscard]] std::string_view Key() const noexcept;

    // EncodedSize returns the exact length of the encoding of sourceSize bytes.
    // sourceSize must not exceed MaxEncodableSize.
    [[nodiscard]] static constexpr std::size_t EncodedSize(std::size_t sourceSize) noexcept
    {
        return sourceSize / 3 * 4 + (sourceSize % 3 != 0 ? 4 : 0);
    }

    // The largest source whose encoded length still fits in a std::size_t.
    static constexpr std::size_t MaxEncodableSize = SIZE_MAX / 4 * 3;

    // MaxDecodedSize returns the most bytes that a text of textSize characters can decode to:
    // three for each whole group, and one fewer than its length for a tail of two or three.
    [[nodiscard]] static constexpr std::size_t MaxDecodedSize(std::size_t textSize) noexcept
    {
        const std::size_t tail = textSize % 4;
        return textSize / 4 * 3 + (tail != 0 ? tail - 1 : 0);
    }

    // EncodeInto writes the encoding of source to out, which must have room for
    // EncodedSize(source.size()) bytes, and returns that size. out is not read.
    std::size_t EncodeInto(std::string_view source, char* out) const noexcept;

    // EncodeInto into a span checks the room first: throws std::length_error, writing nothing,
    // when out is shorter than EncodedSize(source.size()) or source exceeds MaxEncodableSize.
    std::size_t EncodeInto(std::string_view source, std::span<char> out) const;

    // DecodeInto writes the bytes that text decodes to into out, which must have room for
    // MaxDecodedSize(text.size()) bytes, and returns how many it wrote. Every text decodes.
    std::size_t DecodeInto(std::string_view text, char* out) const noexcept;

    // DecodeInto into a span checks the room first: throws std::length_error, writing nothing,
    // when out is shorter than MaxDecodedSize(text.size()), even if pads would leave it enough,
    // since the kernels may use all of that room on the way.
    std::size_t DecodeInto(std::string_view text, std::span<char> out) const;

    // Encode returns the encoding of source. Throws std::length_error past MaxEncodableSize.
    [[nodiscard]] std::string Encode(std::string_view source) const;

    // Decode returns the bytes that text decodes to.
    [[nodiscard]] std::string Decode(std::string_view text) const;

    // MaxEncodedSize returns the most bytes that EncodeInto with options writes for sourceSize
    // bytes (exact for byte text; UTF-8 text is shorter when few digits take two bytes), or
    // SIZE_MAX when that would not fit in a std::size_t.
    [[nodiscard]] std::size_t MaxEncodedSize(std::size_t sourceSize,
                                             const WriteOptions& options) const noexcept;

    // EncodeInto with options writes the encoding of source in options' form and lines to out and
    // returns its size. Throws std::length_error, writing nothing, when out is shorter than
    // MaxEncodedSize(source.size(), options) or that size does not fit.
    std::size_t EncodeInto(std::string_view source, const WriteOptions& options,
                           std::span<char> out) const;

    // Encode with options returns the encoding of source in options' form and lines.
    [[nodiscard]] std::string Encode(std::string_view source, const WriteOptions& options) const;

    // DecodeInto with options reads text as options say and writes its bytes to out, which needs
    // room for MaxDecodedSize(text.size()) bytes whatever the options (std::length_error, writing
    // nothing, otherwise). Under strict reading it stops at the first fault and says where.
    ReadResult DecodeInto(std::string_view text, const ReadOptions& options,
                          std::span<char> out) const;

    // Decode with options returns the bytes of text read as options say. Throws StrictError when
    // a strict reading finds a fault.
    [[nodiscard]] std::string Decode(std::string_view text, const ReadOptions& options) const;

    // DigitOf returns the key byte for value, which must be 0..64 (64 gives the pad character).
    [[nodiscard]] char DigitOf(unsigned value) const noexcept;

    // ValueOf returns the index of c in the key, or 0 when c is not in the key (as the reading
    // rules take a foreign byte); Contains tells the two apart.
    [[nodiscard]] std::uint8_t ValueOf(char c) const noexcept;

    // Contains reports whether c is one of the key's 65 bytes (a digit or the pad).
    [[nodiscard]] bool Contains(char c) const noexcept;

    // ForeignByte returns a byte that is neither in the key nor a line break (the lowest such),
    // for callers that need to stand in for a character that has no byte of its own, such as one
    // beyond U+00FF: every reading takes it as it takes that character. Text read with ReadOptions
    // needs no stand-in.
    [[nodiscard]] char ForeignByte() const noexcept;

    // Codecs are equal when they were made from the same key, whichever kernels they run.
    friend bool operator==(const Codec& a, const Codec& b) noexcept { return a.Key() == b.Key(); }

private:
    // The reading of text with options runs the kernels' loops of its own.
    friend class detail::TextReading;

    // Everything a key needs, in the library only, so that its layout is no part of a program
    // that holds a Codec.
    struct Tables;
    std::shared_ptr<const Tables> tables_;
};

} // namespace Tivrel
