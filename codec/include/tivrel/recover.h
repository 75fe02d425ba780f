// SPDX-License-Identifier: MIT
// Key recovery: the key of an encoded text, found from a plain text known to belong to it, or from
// the encoded text alone when what it encodes is text (prose, source code, JSON, configuration, in
// ASCII or UTF-8).
//
//     const Tivrel::Recovery found = Tivrel::RecoverKey(encoded);
//     Tivrel::Codec(found.key).Decode(encoded)    // the text, when found.confident
//
// A known plain text tells every digit that occurs exactly. The encoded text alone is first read
// under every named key (<tivrel/named_keys.h>) and the built-in key; when none of them reads it
// as text, the key is solved for: the pad from the text's end, a first key from how often each
// character stands at each slot of a group, then a search over keys scored by a model of text
// bytes, and a last look at each character against the decoded text's own repetitions. Digits
// that the text never uses cannot be told; they are filled with characters that the text does not
// hold, so the key is always a valid key and decodes this text as found.
//
// Line breaks (LF, CR LF) that wrap the encoded text are skipped where they are no key
// characters: where they end the text, or end lines of one length.
//
// This is an encoding, not encryption: a few kilobytes of encoded text give its key away.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <tivrel/export.h>

namespace Tivrel {

// How a key was found.
enum class RecoveryMethod {
    NamedKey,   // a named key, or the built-in key, reads the text
    KnownPlain, // from a plain text and its encoding
    Solved,     // solved from the encoded text alone
};

// What is known of one digit of a recovered key (or of its pad character).
enum class DigitState {
    Known,     // the text uses it, and its character is certain
    Filled,    // the text never uses it: a character that the text does not hold stands in
    Uncertain, // the text uses it, but another character would read almost as well
};

// Another value that an uncertain character might stand for, and what the text would read then.
struct RecoveryAlternative {
    std::uint8_t value = 0; // the value (0..63) that the character would stand for instead
    double scoreLoss = 0;   // how much less like text the whole text reads then, in nats (>= 0)
    std::string readsNow;   // a few decoded bytes around the character's first use, as found
    std::string readsThen;  // the same bytes under the alternative
};

// A character of the text whose value is in doubt.
struct UncertainCharacter {
    char character = 0;          // the character of the encoded text
    std::uint8_t value = 0;      // the value (0..63) it was found to stand for
    std::size_t occurrences = 0; // how often the text holds it
    std::size_t firstByte = 0;   // where, in the decoded bytes, its first use begins to show
    std::vector<RecoveryAlternative> alternatives; // the closest two or three, closest first
};

struct Recovery {
    std::string key; // 65 bytes, a valid key
    RecoveryMethod method = RecoveryMethod::Solved;
    std::string keyName;                 // for NamedKey: the name, or "" for the built-in key
    std::array<DigitState, 65> digits{}; // by key index; index 64 is the pad character
    std::vector<UncertainCharacter> uncertain;
    std::size_t known = 0; // digits (and pad) known, filled and uncertain
    std::size_t filled = 0;
    std::size_t uncertainCount = 0;
    // How sure the key is, from 0 to 1. At or above ConfidenceLine, the key reads the whole text
    // as it was written, in every case the recovery was measured on.
    double confidence = 0;
    bool lineBreaksSkipped = false; // the text's line breaks were not read as digits
    std::size_t decodedBytes = 0;   // bytes that the text decodes to under the key
};

// Confidence at or above this line means the key is taken to be right.
inline constexpr double ConfidenceLine = 0.9;

struct RecoveryOptions {
    // Threads that solving may use; 0 for as many as the machine runs at once. Only long texts
    // are solved on more than one.
    unsigned threads = 1;
    // Solving stops by this time and keeps the best key found so far; zero for no limit.
    std::chrono::milliseconds timeLimit{0};
    // Seed of the search's random choices: the same seed gives the same key.
    std::uint64_t seed = 1;
    // Try the named keys and the built-in key before solving.
    bool tryNamedKeys = true;
};

// Thrown when a text tells nothing of a key: an empty text, one of fewer than two groups, a text
// of more different characters than a key holds.
class TIVREL_EXPORT RecoveryError : public std::runtime_error {
public:
    explicit RecoveryError(const std::string& what);
};

// Thrown when a plain text cannot be what an encoded text encodes.
class TIVREL_EXPORT TextMismatch : public RecoveryError {
public:
    // position counts the encoded text's characters from 1, line breaks included.
    explicit TextMismatch(std::size_t position);
    [[nodiscard]] std::size_t Position() const noexcept { return position_; }

private:
    std::size_t position_;
};

// RecoverKey finds the key of text, one byte per character (<tivrel/key_text.h> reads UTF-8).
// Throws RecoveryError when the text tells nothing.
[[nodiscard]] TIVREL_EXPORT Recovery RecoverKey(std::string_view text,
                                                const RecoveryOptions& options = {});

// RecoverKeyFromPlain finds the key under which plain encodes to text: every digit that text uses
// exactly, and the pad when text holds one. Throws TextMismatch at the first character that no
// key can make agree, RecoveryError when text is empty.
[[nodiscard]] TIVREL_EXPORT Recovery RecoverKeyFromPlain(std::string_view text,
                                                         std::string_view plain);

} // namespace Tivrel
