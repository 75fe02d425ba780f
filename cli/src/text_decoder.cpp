// SPDX-License-Identifier: MIT
#include "text_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <tivrel/key_text.h>

namespace Tivrel::Cli {
namespace {

// The most bytes that the end of one block can leave to the next: what may be a final line
// break (two bytes), and the start of a UTF-8 sequence that the block cuts off (three).
constexpr std::size_t MaxRawCarry = 2 + 3;

// The first read is page-aligned, since the kernel copies into aligned memory several times
// faster than into memory that is not.
constexpr std::size_t Alignment = 4096;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool HoldsLineBreak(std::string_view key) noexcept
{
    return key.find_first_of("\r\n") != std::string_view::npos;
}

// Removes every LF and CR from chars, in place, a line at a time.
std::size_t RemoveLineBreaks(char* chars, std::size_t size) noexcept
{
    const bool hasCr = std::memchr(chars, '\r', size) != nullptr;
    if (hasCr) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const char c = chars[i];
            chars[kept] = c;
            kept += c != '\n' && c != '\r';
        }
        return kept;
    }
    char* end = chars + size;
    char* kept = static_cast<char*>(std::memchr(chars, '\n', size));
    if (kept == nullptr) {
        return size;
    }
    for (const char* from = kept + 1; from < end;) {
        const char* next = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
        const char* stop = next != nullptr ? next : end;
        std::memmove(kept, from, static_cast<std::size_t>(stop - from));
        kept += stop - from;
        from = stop + 1;
    }
    return static_cast<std::size_t>(kept - chars);
}

} // namespace

bool SkipsLineBreaks(const Codec& codec) noexcept
{
    return !HoldsLineBreak(codec.Key());
}

TextDecoder::TextDecoder(const Codec& codec, DecodeOptions options, std::size_t blockSize)
    : codec_(codec), options_(options), skipBreaks_(SkipsLineBreaks(codec)),
      crIsDigit_(codec.Key().find('\r') != std::string_view::npos), groups_(codec), strict_(codec),
      blockSize_(std::max<std::size_t>(blockSize, 1)),
      storage_(new char[MaxRawCarry + Alignment + blockSize_])
{
    for (const char c : codec.Key()) {
        inKey_[static_cast<unsigned char>(c)] = true;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(storage_.get()) + MaxRawCarry;
    space_ = storage_.get() + MaxRawCarry + (Alignment - start % Alignment) % Alignment;
}

void TextDecoder::GoOn(std::string_view held) noexcept
{
    started_ = true;
    char none[Decoder::MaxUpdateSize(3)];
    (void)groups_.Update(held, none);
}

std::size_t TextDecoder::MaxOutputSize() const noexcept
{
    return Decoder::MaxUpdateSize(MaxRawCarry + blockSize_) + Decoder::MaxFinishSize + 3;
}

std::size_t TextDecoder::Skip(char* chars, std::size_t size) const noexcept
{
    if (options_.ignoreGarbage) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const char c = chars[i];
            chars[kept] = c;
            kept += inKey_[static_cast<unsigned char>(c)];
        }
        return kept;
    }
    return skipBreaks_ ? RemoveLineBreaks(chars, size) : size;
}

std::size_t TextDecoder::Check(const char* chars, std::size_t size, bool atEnd, char* out)
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < size && !strict_.Invalid(); ++i) {
        const char c = chars[i];
        ++place_;
        const bool skipped = options_.ignoreGarbage ? !inKey_[static_cast<unsigned char>(c)]
                                                    : skipBreaks_ && (c == '\n' || c == '\r');
        if (!skipped) {
            written += strict_.Put(c, place_, out + written);
        }
    }
    if (atEnd) {
        written += strict_.Finish(out + written);
    }
    return written;
}

std::size_t TextDecoder::Take(std::size_t got, char* out)
{
    if (strict_.Invalid()) {
        return 0;
    }
    const bool atEnd = got == 0;
    char* raw = space_ - rawCarry_;
    std::size_t rawSize = rawCarry_ + got;
    if (!started_) {
        // Whether the input opens with a byte-order mark is known after three bytes.
        const std::size_t seen = std::min(rawSize, ByteOrderMark.size());
        if (!atEnd && rawSize < ByteOrderMark.size() && ByteOrderMark.starts_with({raw, seen})) {
            std::memmove(space_ - rawSize, raw, rawSize);
            rawCarry_ = rawSize;
            return 0;
        }
        started_ = true;
        if (std::string_view(raw, rawSize).starts_with(ByteOrderMark)) {
            raw += ByteOrderMark.size();
            rawSize -= ByteOrderMark.size();
            ++place_;
        }
    }
    // Under a key that holds a line break, the input's final one is dropped from the raw bytes
    // before they become characters: a character that has no byte of its own stands in as the
    // codec's foreign byte, which may be LF or CR, and must not be taken for a line break. Until
    // the end is known, the last two bytes wait, as they might be that line break.
    std::size_t convertible = rawSize;
    if (!skipBreaks_) {
        if (atEnd) {
            if (std::string_view(raw, rawSize).ends_with("\r\n") && !crIsDigit_) {
                rawSize -= 2;
            } else if (std::string_view(raw, rawSize).ends_with('\n')) {
                rawSize -= 1;
            }
            convertible = rawSize;
        } else {
            convertible = rawSize - std::min<std::size_t>(rawSize, 2);
        }
    }
    const auto [consumed, size] = Utf8ToLatin1({raw, convertible}, codec_.ForeignByte(), raw, atEnd);
    std::size_t written = 0;
    if (options_.strict) {
        written = Check(raw, size, atEnd, out);
    } else {
        written = groups_.Update({raw, Skip(raw, size)}, out);
        if (atEnd) {
            written += groups_.Finish(out + written);
        }
    }
    rawCarry_ = rawSize - consumed;
    std::memmove(space_ - rawCarry_, raw + consumed, rawCarry_);
    return written;
}

} // namespace Tivrel::Cli
