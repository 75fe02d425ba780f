// SPDX-License-Identifier: MIT
// Tivrel: a reversible text codec with the bit layout of Base64, written in the characters of a
// replaceable 65-character key.
//
//     Tivrel::Encode("abc")            // four key characters: the values 24, 22, 9 and 35
//     Tivrel::Decode(Tivrel::Encode(s)) == s
//     if (Tivrel::IsValidKey(k)) Tivrel::Key = k;   // later calls use the new key
//
// Threads: Key, Encode and Decode are for a program with one key at a time. Any number of threads
// may call Encode and Decode while no thread assigns Key. Assigning Key while any other thread
// calls Encode, Decode or CurrentCodec, or only reads Key, is a data race: not allowed, with no
// promise of what happens. Code that changes keys while other threads work, or that needs several
// keys, uses Tivrel::Codec objects (<tivrel/codec.h>), which are immutable: any number of threads
// may share one. Each Encoder and Decoder (<tivrel/stream.h>) serves one thread at a time.
//
// Tivrel is an encoding, not encryption: anyone who has the key, or a few encoded samples, can
// read every text written with it. Never use it to protect a secret.
#pragma once

#include <string>
#include <string_view>

#include <tivrel/codec.h>
#include <tivrel/key_text.h>

namespace Tivrel {

// DefaultKey is the built-in key: the ten digits, the 26 lower-case and the 26 upper-case letters,
// '-' and '_', then '.' as the pad character. Its digits form runs of consecutive ASCII characters
// in their natural order, which lets structured-key fast paths serve it; its order differs from
// Base64's, so what it writes is not Base64 text.
inline constexpr std::string_view DefaultKey =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.";

// Key is the key in force for Encode and Decode. It holds DefaultKey before any other static
// initialiser of the program runs. Assign only strings for which IsValidKey is true; a call of
// Encode or Decode under a key that breaks the rule throws std::invalid_argument.
extern TIVREL_EXPORT std::string Key;

// Encode returns the encoding of source under the current Key.
[[nodiscard]] TIVREL_EXPORT std::string Encode(std::string_view source);

// Decode returns the bytes that text decodes to under the current Key. Every text decodes.
[[nodiscard]] TIVREL_EXPORT std::string Decode(std::string_view text);

// CurrentCodec returns the Codec for the current Key. Each thread keeps the codecs of the last four
// keys it used, so switching among up to four keys builds each one's tables once. The reference
// stays valid on this thread while Key is unchanged; after Key has changed, a later call of
// CurrentCodec, Encode or Decode may put another key's Codec in its place: copy it to keep it (a
// copy shares the tables, so it is cheap).
[[nodiscard]] TIVREL_EXPORT const Codec& CurrentCodec();

// GenerateKey returns a new key drawn at random from the operating system's generator: 65
// distinct characters of printable ASCII, none of them a space, '"', '\'', '`' or '\\', so that
// the key can be typed, and pasted into a shell or a source file, as it stands. Every such key is
// equally likely. Throws std::system_error when the system has no randomness to give.
[[nodiscard]] TIVREL_EXPORT std::string GenerateKey();

} // namespace Tivrel
