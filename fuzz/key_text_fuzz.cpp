// SPDX-License-Identifier: MIT
// The UTF-8 layer for key text: reading UTF-8 in pieces must give what reading it whole gives, and
// bytes written as UTF-8 must read back as the same bytes.
//
// Input: the foreign byte, a seed for where the pieces are cut, then the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tivrel/key_text.h>

#include "check.h"
#include "exact_block.h"
#include "fuzz_input.h"

namespace {

// Feeds text to Utf8ToLatin1 in pieces of 0 to 7 bytes, as a reader of a stream would, carrying
// the bytes that a call left over to the front of the next piece.
std::string ReadInPieces(std::string_view text, char foreign, std::uint32_t seed)
{
    std::string result;
    std::string pending;
    std::size_t at = 0;
    for (;;) {
        seed = seed * 1664525u + 1013904223u;
        const std::size_t piece = std::min<std::size_t>((seed >> 24) % 8, text.size() - at);
        pending.append(text.substr(at, piece));
        at += piece;
        const bool atEnd = at == text.size();

        ExactBlock out(0, pending.size());
        const Tivrel::Utf8ToLatin1Result step =
            Tivrel::Utf8ToLatin1(pending, foreign, out.data(), atEnd);
        Require(step.consumed <= pending.size() && step.written <= step.consumed,
                "Utf8ToLatin1 reports more than it was given");
        result.append(out.data(), step.written);
        pending.erase(0, step.consumed);
        if (atEnd) {
            Require(pending.empty(), "Utf8ToLatin1 left bytes over at the end");
            return result;
        }
        // Only a sequence that the end of the piece cut off may wait for the next piece.
        Require(pending.size() <= 3, "Utf8ToLatin1 held back more than a cut sequence");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const auto foreign = static_cast<char>(input.Byte());
    const std::uint32_t seed = input.Byte();
    const std::string_view text = input.Rest();

    const std::string whole = Tivrel::EncodedTextFromUtf8(text, foreign);
    Require(ReadInPieces(text, foreign, seed) == whole,
            "Utf8ToLatin1 in pieces differs from whole");

    // Any bytes, written as UTF-8, read back as themselves, both as a key and as encoded text.
    const std::string utf8 = Tivrel::Latin1ToUtf8(text);
    Require(Tivrel::KeyFromUtf8(utf8) == std::optional<std::string>(text),
            "KeyFromUtf8 does not undo Latin1ToUtf8");
    Require(Tivrel::EncodedTextFromUtf8(utf8, foreign) == text,
            "EncodedTextFromUtf8 does not undo Latin1ToUtf8");

    // Text that KeyFromUtf8 accepts is well-formed UTF-8 of code points up to U+00FF, and exactly
    // what Latin1ToUtf8 writes for those bytes.
    if (const std::optional<std::string> bytes = Tivrel::KeyFromUtf8(text)) {
        Require(Tivrel::Latin1ToUtf8(*bytes) == text, "Latin1ToUtf8 does not undo KeyFromUtf8");
        Require(whole == *bytes, "EncodedTextFromUtf8 and KeyFromUtf8 read the same text apart");
    }
    return 0;
}
