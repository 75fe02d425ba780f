// SPDX-License-Identifier: MIT
// How encoded text is read and written beyond the format itself: the two forms the text takes,
// the options of a reading (line breaks, a byte-order mark, foreign characters, strict reading),
// the faults a strict reading finds, and the faults of a candidate key.
//
// Encoded text takes one of two forms. In byte text, which Codec::Encode writes, each character is
// one byte, the key byte itself. In UTF-8 text, which a terminal, a file or a text box holds, each
// key byte 0xXX is written as the UTF-8 form of the character U+00XX, so a key byte from 0x80 on
// takes two bytes; a character beyond U+00FF, or a byte sequence that is not well-formed UTF-8, is
// one character that is not in any key (a foreign character).
//
// Every option is off by default: ReadOptions{} reads exactly as Codec::Decode does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <tivrel/export.h>

namespace Tivrel {

class Codec;

// TextForm says how the characters of encoded text (or of a key) are stored as bytes.
enum class TextForm : std::uint8_t {
    Bytes, // one byte per character: the key byte itself
    Utf8,  // each key byte 0xXX as the UTF-8 form of U+00XX
};

// ReadOptions says how a text is read before its groups are decoded.
struct ReadOptions {
    TextForm form = TextForm::Bytes;
    // Skip every LF and CR, wherever it stands, so that wrapped text and text with CR LF line ends
    // decode. Only under a key that holds neither: under a key that holds LF or CR they are digits
    // (or the pad) and are read as such.
    bool skipLineBreaks = false;
    // Skip a byte-order mark at the very start of the text: the character U+FEFF in UTF-8 text,
    // its UTF-8 bytes 0xEF 0xBB 0xBF in byte text.
    bool skipByteOrderMark = false;
    // Skip every character that is not in the key (foreign characters included), as
    // `base64 -d -i` does; line breaks are then skipped too unless the key holds them.
    bool ignoreForeign = false;
    // Accept only what encoding writes, group by group, and stop at the first fault (see
    // StrictCause). Skipped characters are skipped first; they are never a fault.
    bool strict = false;
};

// WriteOptions says how encoded text is written.
struct WriteOptions {
    TextForm form = TextForm::Bytes;
    // Characters per line, 0 for one line: an LF follows every lineWidth characters, except at the
    // very end of the text.
    std::size_t lineWidth = 0;
    // Ends a text of at least one character with an LF (one, also when the last line is full).
    bool finalLineBreak = false;
};

// StrictCause is why a strict reading stopped.
enum class StrictCause : std::uint8_t {
    ForeignCharacter, // a character that is not in the key
    PadInMiddle,      // a pad where a digit belongs, or a pad that more text follows
    MissingPad,       // the text ends in a group of two or three characters without its pads
    NonZeroBits,      // the last digit of a short group holds bits that no byte fills
    LoneCharacter,    // the text ends in a group of one character, which holds no whole byte
};

// CauseText words cause as a short English phrase, such as "pad in the middle", that fits in
// "invalid input at character N: <phrase>".
[[nodiscard]] TIVREL_EXPORT std::string_view CauseText(StrictCause cause) noexcept;

// StrictFault is the first character of a text that a strict reading found faulty.
struct StrictFault {
    // The index (from 0) of the faulty character in the text as given, counting every character
    // (skipped ones and a byte-order mark included): a byte in byte text, a character (a
    // well-formed sequence, or one foreign character) in UTF-8 text. For a missing pad it is the
    // place where the pad belongs, right after the group's last character.
    std::uint64_t position = 0;
    StrictCause cause = StrictCause::ForeignCharacter;

    friend bool operator==(const StrictFault&, const StrictFault&) = default;
};

// ReadResult is what a reading into caller memory did: the bytes it wrote, and under strict
// reading the first fault, if any. On a fault, written counts the bytes of every group before the
// faulty one; a padded group that more text follows counts as before its fault.
struct ReadResult {
    std::size_t written = 0;
    std::optional<StrictFault> fault;
};

// StrictError is thrown by the string-returning reads when a strict reading finds a fault.
class TIVREL_EXPORT StrictError : public std::invalid_argument {
public:
    explicit StrictError(const StrictFault& fault);
    [[nodiscard]] const StrictFault& Fault() const noexcept { return fault_; }

private:
    StrictFault fault_;
};

// KeyFault is what is wrong with a candidate key, the first fault in this order: a character
// that cannot be a key byte, the length, the first repeated character.
struct KeyFault {
    enum class Kind : std::uint8_t {
        NotUtf8,      // (UTF-8 form) a byte sequence that is not well-formed UTF-8
        BeyondLatin1, // (UTF-8 form) a character beyond U+00FF, which has no byte of its own
        Length,       // not 65 characters
        Repeat,       // a character that occurs earlier in the key
    };
    Kind kind = Kind::Length;
    // Characters in the candidate (for Length; set for every kind).
    std::size_t length = 0;
    // The index (from 0, in characters) of the faulty character: the repeat, the character beyond
    // U+00FF, or the first character of the ill-formed sequence. 0 for Length.
    std::size_t position = 0;
    // For Repeat, the index of the earlier occurrence that position repeats.
    std::size_t first = 0;
    // The character: for Repeat its value 0..255, for BeyondLatin1 its code point, for NotUtf8 the
    // sequence's first byte.
    char32_t character = 0;

    friend bool operator==(const KeyFault&, const KeyFault&) = default;
};

// FindKeyFault returns what is wrong with candidate as a key written in form, or nothing when it
// is a key (65 characters U+0000..U+00FF, none twice).
[[nodiscard]] TIVREL_EXPORT std::optional<KeyFault> FindKeyFault(std::string_view candidate,
                                                                 TextForm form = TextForm::Bytes);

// KeyFaultText words fault as one English sentence, such as "The key has 64 characters; it needs
// 65." or "Its 3rd character, 'a', repeats the 1st.". Characters are counted from 1 for people;
// one that does not print is written as U+XXXX.
[[nodiscard]] TIVREL_EXPORT std::string KeyFaultText(const KeyFault& fault);

// KeyError is the std::invalid_argument that Codec(key) throws for an invalid key; what() is
// KeyFaultText(Fault()).
class TIVREL_EXPORT KeyError : public std::invalid_argument {
public:
    explicit KeyError(const KeyFault& fault);
    [[nodiscard]] const KeyFault& Fault() const noexcept { return fault_; }

private:
    KeyFault fault_;
};

// CharactersRead is what ReadCharacters did: the characters it wrote, and those it read.
struct CharactersRead {
    std::size_t kept = 0;
    // Every character of the text as given, skipped ones and a byte-order mark included.
    std::uint64_t characters = 0;
};

// ReadCharacters writes the characters of text that a reading with options decodes, one byte each,
// having struck out a byte-order mark (when asked) and the skipped characters: the key byte of
// each, and for a character that is in no key, Codec::ForeignByte(). Decoding what it wrote as byte
// text, with options' strict alone, gives the reading's bytes. It serves readers that cut a text in
// slices to read them on several threads: each slice is read whole, so it must not begin or end
// inside a UTF-8 sequence (a cut between two ASCII bytes never is), and only the first slice may
// skip a byte-order mark, which it must hold whole. out needs room for text.size() + 64 bytes and
// must not overlap text.
TIVREL_EXPORT CharactersRead ReadCharacters(const Codec& codec, std::string_view text,
                                            const ReadOptions& options, char* out) noexcept;

} // namespace Tivrel
