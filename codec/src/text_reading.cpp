// SPDX-License-Identifier: MIT
#include "text_reading.h"

#include "ascii_run.h"
#include "codec_tables.h"

#include <tivrel/utf8.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace Tivrel::detail {
namespace {

// The raw bytes read at a time, so that the characters of a stretch stay in the fastest cache
// between the reading and the decoding.
constexpr std::size_t StretchSize = 16 * 1024;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

constexpr unsigned Mask6 = 0x3F;

// The room past a stretch's kept characters that the vector compaction may write to.
constexpr std::size_t CompactionSlack = 64;

// Copies the characters of [in, in + size) that are neither LF nor CR to out, which needs room
// for size + CompactionSlack bytes, and returns how many it kept. A stretch without line breaks
// goes by whole vectors; at each break the piece before it moves by one vector copy, so the cost
// is a few operations per line, not per character.
#if defined(__x86_64__)
[[gnu::target("avx2")]] std::size_t RemoveLineBreaksAvx2(const char* in, std::size_t size,
                                                         char* out) noexcept
{
    const char* const end = in + size;
    char* o = out;
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    // Every load below reads at most 64 bytes from the block's start.
    while (end - in >= 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32));
        const auto maskA = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(a, cr))));
        const auto maskB = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(b, lf), _mm256_cmpeq_epi8(b, cr))));
        std::uint64_t breaks = (std::uint64_t{maskB} << 32) | maskA;
        if (breaks == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), a);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), b);
            o += 64;
            in += 64;
            continue;
        }
        // Only the first 32 bytes are taken here, so that every copy stays within the 64 read.
        breaks &= 0xFFFFFFFFu;
        std::size_t from = 0;
        while (breaks != 0) {
            const auto at = static_cast<std::size_t>(__builtin_ctzll(breaks));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + from)));
            o += at - from;
            from = at + 1;
            breaks &= breaks - 1;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + from)));
        o += 32 - std::min<std::size_t>(from, 32);
        in += 32;
    }
    for (; in < end; ++in) {
        *o = *in;
        o += *in != '\n' && *in != '\r';
    }
    return static_cast<std::size_t>(o - out);
}
#endif

// The same a character at a time, where the CPU has no AVX2.
std::size_t RemoveLineBreaksPlain(const char* in, std::size_t size, char* out) noexcept
{
    char* o = out;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = in[i];
        *o = c;
        o += c != '\n' && c != '\r';
    }
    return static_cast<std::size_t>(o - out);
}

using RemoveLineBreaks = std::size_t (*)(const char*, std::size_t, char*) noexcept;

RemoveLineBreaks ChooseRemoveLineBreaks() noexcept
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return &RemoveLineBreaksAvx2;
    }
#endif
    return &RemoveLineBreaksPlain;
}

const RemoveLineBreaks removeLineBreaks = ChooseRemoveLineBreaks();

} // namespace

TextReading::TextReading(const Codec& codec, const ReadOptions& options)
    : codec_(codec), options_(options), inKey_(codec.tables_->inKey), values_(codec.tables_->values)
{
    // Line breaks are skipped only where they cannot be digits.
    const bool breaksSkipped = options.skipLineBreaks && !inKey_['\n'] && !inKey_['\r'];
    for (unsigned b = 0; b < 256; ++b) {
        skip_[b] =
            (options.ignoreForeign && !inKey_[b]) || (breaksSkipped && (b == '\n' || b == '\r'));
        skipping_ = skipping_ || skip_[b];
    }
    foreign_ = codec.ForeignByte();
    for (unsigned byte = 0; byte < 256; ++byte) {
        strictValues_[byte] = !inKey_[byte]               ? 0x80
                              : values_[byte] == PadValue ? 0x40
                                                          : values_[byte];
    }
    if (options.form == TextForm::Utf8) {
        chars_.reset(new char[StretchSize]);
    }
    if (skipping_) {
        kept_.reset(new char[StretchSize + CompactionSlack]);
    }
    onlyLineBreaks_ = breaksSkipped && !options.ignoreForeign;
    linesInPlace_ = onlyLineBreaks_ && codec.tables_->strictDecode != nullptr;
}

void TextReading::Restart() noexcept
{
    started_ = false;
    carrySize_ = 0;
    position_ = 0;
    heldSize_ = 0;
    padPassed_ = false;
    fault_.reset();
}

void TextReading::Stop(std::uint64_t position, StrictCause cause) noexcept
{
    fault_ = StrictFault{position, cause};
}

std::size_t TextReading::Update(std::string_view piece, char* out) noexcept
{
    if (finished_) {
        finished_ = false;
        Restart();
    }
    if (fault_) {
        return 0;
    }
    if (!started_ && options_.skipByteOrderMark) {
        // Whether the text opens with a byte-order mark is known after three bytes.
        char front[3];
        const std::size_t taken = std::min(piece.size(), ByteOrderMark.size() - carrySize_);
        std::memcpy(front, carry_, carrySize_);
        std::memcpy(front + carrySize_, piece.data(), taken);
        const std::string_view seen(front, carrySize_ + taken);
        if (seen.size() < ByteOrderMark.size() && ByteOrderMark.starts_with(seen)) {
            std::memcpy(carry_, front, seen.size());
            carrySize_ = seen.size();
            return 0;
        }
        started_ = true;
        if (seen == ByteOrderMark) {
            carrySize_ = 0;
            piece.remove_prefix(taken);
            position_ = options_.form == TextForm::Utf8 ? 1 : ByteOrderMark.size();
        }
    }
    started_ = true;
    std::size_t written = 0;
    if (carrySize_ != 0) {
        // The bytes kept back go first, with enough of the piece to end the character they begin.
        char joined[sizeof carry_ + 8];
        const std::size_t taken = std::min<std::size_t>(piece.size(), 8);
        const std::size_t held = carrySize_;
        std::memcpy(joined, carry_, held);
        std::memcpy(joined + held, piece.data(), taken);
        std::size_t consumed = 0;
        written += Raw({joined, held + taken}, false, consumed, out);
        if (fault_) {
            return written;
        }
        if (consumed < held) {
            // Still cut: the piece was too short to end the character.
            std::memcpy(carry_, joined + consumed, held + taken - consumed);
            carrySize_ = held + taken - consumed;
            return written;
        }
        carrySize_ = 0;
        piece.remove_prefix(consumed - held);
        if (fault_) {
            return written;
        }
    }
    std::size_t consumed = 0;
    written += Raw(piece, false, consumed, out + written);
    if (fault_) {
        // Nothing after a fault is read.
        return written;
    }
    std::memcpy(carry_, piece.data() + consumed, piece.size() - consumed);
    carrySize_ = piece.size() - consumed;
    return written;
}

std::size_t TextReading::Finish(char* out) noexcept
{
    if (finished_) {
        Restart();
    }
    finished_ = true;
    if (fault_) {
        return 0;
    }
    started_ = true;
    std::size_t written = 0;
    if (carrySize_ != 0) {
        std::size_t consumed = 0;
        written = Raw({carry_, carrySize_}, true, consumed, out);
        carrySize_ = 0;
        if (fault_) {
            return written;
        }
    }
    if (options_.strict) {
        CheckTail();
    } else {
        written += codec_.DecodeInto({held_, heldSize_}, out + written);
    }
    heldSize_ = 0;
    return written;
}

std::size_t TextReading::Raw(std::string_view bytes, bool atEnd, std::size_t& consumed,
                             char* out) noexcept
{
    std::size_t written = 0;
    if (options_.form == TextForm::Bytes) {
        // Every byte is a character; a stretch at a time only where skipping needs room.
        const std::size_t step =
            skipping_ && !linesInPlace_ ? StretchSize : std::max<std::size_t>(bytes.size(), 1);
        for (std::size_t at = 0; at < bytes.size() && !fault_; at += step) {
            const std::size_t size = std::min(step, bytes.size() - at);
            written += Characters({bytes.data() + at, size, position_}, out + written);
            position_ += size;
        }
        consumed = bytes.size();
        return written;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size() && !fault_) {
        // ASCII is its own characters, one byte each: a long run of it is read in place.
        const std::size_t run = AsciiRun(p + i, bytes.size() - i);
        if (run >= 256 || run == bytes.size() - i) {
            const std::size_t step =
                skipping_ && !linesInPlace_ ? StretchSize : std::max<std::size_t>(run, 1);
            for (std::size_t at = 0; at < run && !fault_; at += step) {
                const std::size_t size = std::min(step, run - at);
                written += Characters({bytes.data() + i + at, size, position_}, out + written);
                position_ += size;
            }
            i += run;
            continue;
        }
        char* const chars = chars_.get();
        std::size_t n = 0;
        while (n < StretchSize && i < bytes.size()) {
            if (p[i] < 0x80) {
                // A short run of ASCII reads as it stands.
                const std::size_t ascii =
                    AsciiRun(p + i, std::min(StretchSize - n, bytes.size() - i));
                std::memcpy(chars + n, bytes.data() + i, ascii);
                n += ascii;
                i += ascii;
                continue;
            }
            const Utf8Character c = ReadUtf8(bytes.substr(i));
            if (c.kind == Utf8Character::Kind::Cut && !atEnd) {
                break;
            }
            const bool latin1 = c.kind == Utf8Character::Kind::WellFormed && c.codePoint <= 0xFF;
            chars[n++] = latin1 ? static_cast<char>(c.codePoint) : foreign_;
            i += c.length;
        }
        if (n == 0) {
            break;
        }
        written += Characters({chars, n, position_}, out + written);
        position_ += n;
    }
    consumed = i;
    return written;
}

std::size_t TextReading::Characters(const Stretch& stretch, char* out) noexcept
{
    if (linesInPlace_) {
        return Lines(stretch, out);
    }
    const char* kept = stretch.chars;
    std::size_t size = stretch.size;
    if (skipping_) {
        char* const into = kept_.get();
        std::size_t k = 0;
        if (onlyLineBreaks_) {
            k = removeLineBreaks(stretch.chars, stretch.size, into);
        } else {
            for (std::size_t i = 0; i < stretch.size; ++i) {
                const char c = stretch.chars[i];
                into[k] = c;
                k += !skip_[static_cast<unsigned char>(c)];
            }
        }
        kept = into;
        size = k;
    }
    if (options_.strict) {
        return StrictGroups(kept, size, stretch, out);
    }
    return Groups(kept, size, out);
}

std::size_t TextReading::Lines(const Stretch& stretch, char* out) noexcept
{
    const Codec::Tables& t = *codec_.tables_;
    const char* p = stretch.chars;
    const char* const end = p + stretch.size;
    char* o = out;
    BackOff backOff;
    bool stoppedAtOnce = false;
    while (p != end && !fault_) {
        // The kernel's line loop takes whole groups only, and none after a strict reading's pad.
        if (heldSize_ == 0 && !padPassed_ && static_cast<std::size_t>(end - p) >= t.decodeMinimum) {
            const auto* in = reinterpret_cast<const std::uint8_t*>(p);
            auto* bytes = reinterpret_cast<std::uint8_t*>(o);
            // The caller's room holds three bytes for every four characters left of the text.
            const std::uint8_t* const outEnd = bytes + static_cast<std::size_t>(end - p) / 4 * 3;
            t.strictDecode(t.kernelTables, in, reinterpret_cast<const std::uint8_t*>(end), bytes,
                           outEnd, true);
            stoppedAtOnce = reinterpret_cast<const char*>(in) == p;
            p = reinterpret_cast<const char*>(in);
            o = reinterpret_cast<char*>(bytes);
            if (p == end) {
                break;
            }
        }
        // The shared code reads from where the loop stopped, on to where the groups are whole
        // again, so that the loop can take over after it.
        char* const kept = kept_.get();
        std::size_t taken =
            std::min(backOff.Next(stoppedAtOnce), static_cast<std::size_t>(end - p));
        std::size_t k = removeLineBreaks(p, taken, kept);
        while ((heldSize_ + k) % 4 != 0 && p + taken != end) {
            const char c = p[taken++];
            kept[k] = c;
            k += c != '\n' && c != '\r';
        }
        const Stretch part{p, taken, stretch.first + static_cast<std::size_t>(p - stretch.chars)};
        o += options_.strict ? StrictGroups(kept, k, part, o) : Groups(kept, k, o);
        p += taken;
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t TextReading::Groups(const char* kept, std::size_t size, char* out) noexcept
{
    char* o = out;
    if (heldSize_ != 0) {
        const std::size_t taken = std::min(4 - heldSize_, size);
        std::memcpy(held_ + heldSize_, kept, taken);
        heldSize_ += taken;
        kept += taken;
        size -= taken;
        if (heldSize_ < 4) {
            return 0;
        }
        o += codec_.DecodeInto({held_, 4}, o);
        heldSize_ = 0;
    }
    const std::size_t whole = size / 4 * 4;
    o += codec_.DecodeInto({kept, whole}, o);
    heldSize_ = size - whole;
    std::memcpy(held_, kept + whole, heldSize_);
    return static_cast<std::size_t>(o - out);
}

std::uint64_t TextReading::PlaceOf(const Stretch& stretch, std::size_t kept) const noexcept
{
    if (!skipping_) {
        return stretch.first + kept;
    }
    std::size_t seen = 0;
    for (std::size_t i = 0; i < stretch.size; ++i) {
        if (!skip_[static_cast<unsigned char>(stretch.chars[i])]) {
            if (seen == kept) {
                return stretch.first + i;
            }
            ++seen;
        }
    }
    return stretch.first + stretch.size;
}

std::uint64_t TextReading::PlaceFromEnd(const Stretch& stretch, std::size_t fromEnd) const noexcept
{
    if (!skipping_) {
        return stretch.first + stretch.size - fromEnd;
    }
    std::size_t seen = 0;
    for (std::size_t i = stretch.size; i-- > 0;) {
        if (!skip_[static_cast<unsigned char>(stretch.chars[i])] && ++seen == fromEnd) {
            return stretch.first + i;
        }
    }
    return stretch.first;
}

template <typename PlaceOfSlot>
bool TextReading::CheckGroup(const char* group, const PlaceOfSlot& placeOf, char*& out) noexcept
{
    unsigned v[4];
    for (std::size_t s = 0; s < 4; ++s) {
        const auto byte = static_cast<unsigned char>(group[s]);
        if (!inKey_[byte]) {
            Stop(placeOf(s), StrictCause::ForeignCharacter);
            return false;
        }
        v[s] = values_[byte];
        if (v[s] != PadValue) {
            continue;
        }
        // A pad ends the group; encoding writes one only in the last two slots, after a digit
        // whose unused low bits are zero, and a pad in the third slot only before another.
        if (s < 2) {
            Stop(placeOf(s), StrictCause::PadInMiddle);
            return false;
        }
        const unsigned unused = s == 2 ? 0x0Fu : 0x03u;
        if ((v[s - 1] & unused) != 0) {
            Stop(placeOf(s - 1), StrictCause::NonZeroBits);
            return false;
        }
        if (s == 2 && group[3] != group[2]) {
            Stop(placeOf(2), StrictCause::PadInMiddle);
            return false;
        }
        *out++ = static_cast<char>((v[0] << 2) | (v[1] >> 4));
        if (s == 3) {
            *out++ = static_cast<char>(((v[1] & 0x0Fu) << 4) | (v[2] >> 2));
        }
        padPassed_ = true;
        padAt_ = placeOf(s);
        return true;
    }
    *out++ = static_cast<char>((v[0] << 2) | (v[1] >> 4));
    *out++ = static_cast<char>(((v[1] & 0x0Fu) << 4) | (v[2] >> 2));
    *out++ = static_cast<char>(((v[2] & 0x03u) << 6) | (v[3] & Mask6));
    return true;
}

std::size_t TextReading::StrictGroups(const char* kept, std::size_t size, const Stretch& stretch,
                                      char* out) noexcept
{
    char* o = out;
    if (size == 0) {
        return 0;
    }
    if (padPassed_) {
        Stop(padAt_, StrictCause::PadInMiddle);
        return 0;
    }
    std::size_t i = 0;
    if (heldSize_ != 0) {
        while (heldSize_ < 4 && i < size) {
            held_[heldSize_] = kept[i];
            heldAt_[heldSize_++] = PlaceOf(stretch, i++);
        }
        if (heldSize_ < 4) {
            return 0;
        }
        heldSize_ = 0;
        if (!CheckGroup(
                held_, [this](std::size_t s) { return heldAt_[s]; }, o)) {
            return static_cast<std::size_t>(o - out);
        }
    }
    // Whole groups of digits go to the kernel's strict loop, which stops in front of a block with
    // any other byte; the shared code reads a stretch from there (longer while such blocks follow
    // each other, as for the plain reading), and the kernel goes on after it.
    const Codec::Tables& t = *codec_.tables_;
    BackOff backOff;
    bool stoppedAtOnce = false;
    while (size - i >= 4) {
        if (padPassed_) {
            Stop(padAt_, StrictCause::PadInMiddle);
            return static_cast<std::size_t>(o - out);
        }
        const std::size_t whole = (size - i) / 4 * 4;
        if (t.strictDecode != nullptr && whole >= t.decodeMinimum) {
            const auto* const start = reinterpret_cast<const std::uint8_t*>(kept + i);
            const std::uint8_t* in = start;
            auto* bytes = reinterpret_cast<std::uint8_t*>(o);
            t.strictDecode(t.kernelTables, in, start + whole, bytes, bytes + whole / 4 * 3, false);
            stoppedAtOnce = in == start;
            i += static_cast<std::size_t>(in - start);
            o = reinterpret_cast<char*>(bytes);
        }
        const std::size_t stretchEnd =
            i + std::min(backOff.Next(stoppedAtOnce), (size - i) / 4 * 4);
        for (; i < stretchEnd; i += 4) {
            if (padPassed_) {
                Stop(padAt_, StrictCause::PadInMiddle);
                return static_cast<std::size_t>(o - out);
            }
            // A group of four digits, the common case, by one test.
            const auto* group = reinterpret_cast<const unsigned char*>(kept + i);
            const unsigned a = strictValues_[group[0]];
            const unsigned b = strictValues_[group[1]];
            const unsigned c = strictValues_[group[2]];
            const unsigned d = strictValues_[group[3]];
            if (((a | b | c | d) & 0xC0u) == 0) {
                o[0] = static_cast<char>((a << 2) | (b >> 4));
                o[1] = static_cast<char>(((b & 0x0Fu) << 4) | (c >> 2));
                o[2] = static_cast<char>(((c & 0x03u) << 6) | d);
                o += 3;
                continue;
            }
            const std::size_t g = i;
            if (!CheckGroup(
                    kept + g, [&](std::size_t s) { return PlaceOf(stretch, g + s); }, o)) {
                return static_cast<std::size_t>(o - out);
            }
        }
    }
    if (i < size) {
        if (padPassed_) {
            Stop(padAt_, StrictCause::PadInMiddle);
            return static_cast<std::size_t>(o - out);
        }
        heldSize_ = size - i;
        for (std::size_t s = 0; s < heldSize_; ++s) {
            held_[s] = kept[i + s];
            heldAt_[s] = PlaceFromEnd(stretch, heldSize_ - s);
        }
    }
    return static_cast<std::size_t>(o - out);
}

void TextReading::CheckTail() noexcept
{
    const std::size_t k = heldSize_;
    if (k == 0) {
        return;
    }
    unsigned v[3] = {};
    for (std::size_t s = 0; s < k; ++s) {
        const auto byte = static_cast<unsigned char>(held_[s]);
        if (!inKey_[byte]) {
            return Stop(heldAt_[s], StrictCause::ForeignCharacter);
        }
        v[s] = values_[byte];
        if (v[s] == PadValue && s < 2) {
            return Stop(heldAt_[s], StrictCause::PadInMiddle);
        }
    }
    if (k == 1) {
        return Stop(heldAt_[0], StrictCause::LoneCharacter);
    }
    // The group's last digit: the second when the third slot is a pad or missing.
    const bool thirdIsDigit = k == 3 && v[2] != PadValue;
    const std::size_t last = thirdIsDigit ? 2 : 1;
    const unsigned unused = thirdIsDigit ? 0x03u : 0x0Fu;
    if ((v[last] & unused) != 0) {
        return Stop(heldAt_[last], StrictCause::NonZeroBits);
    }
    Stop(heldAt_[k - 1] + 1, StrictCause::MissingPad);
}

} // namespace Tivrel::detail

namespace Tivrel {

CharactersRead ReadCharacters(const Codec& codec, std::string_view text, const ReadOptions& options,
                              char* out) noexcept
{
    CharactersRead result;
    if (options.skipByteOrderMark && text.starts_with(detail::ByteOrderMark)) {
        text.remove_prefix(detail::ByteOrderMark.size());
        result.characters = options.form == TextForm::Utf8 ? 1 : detail::ByteOrderMark.size();
    }
    const bool breaksSkipped =
        options.skipLineBreaks && !codec.Contains('\n') && !codec.Contains('\r');
    std::array<bool, 256> skip{};
    for (unsigned b = 0; b < 256; ++b) {
        skip[b] = (options.ignoreForeign && !codec.Contains(static_cast<char>(b)))
                  || (breaksSkipped && (b == '\n' || b == '\r'));
    }
    const bool onlyLineBreaks = breaksSkipped && !options.ignoreForeign;
    // Characters of one byte each, as they stand, are kept or struck out a stretch at a time.
    const auto keep = [&](const char* in, std::size_t size, char* o) noexcept -> std::size_t {
        if (onlyLineBreaks) {
            return detail::removeLineBreaks(in, size, o);
        }
        if (!options.ignoreForeign) {
            std::memcpy(o, in, size);
            return size;
        }
        std::size_t k = 0;
        for (std::size_t i = 0; i < size; ++i) {
            o[k] = in[i];
            k += !skip[static_cast<unsigned char>(in[i])];
        }
        return k;
    };
    if (options.form == TextForm::Bytes) {
        result.kept = keep(text.data(), text.size(), out);
        result.characters += text.size();
        return result;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const char foreign = codec.ForeignByte();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t run = detail::AsciiRun(p + i, text.size() - i);
        result.kept += keep(text.data() + i, run, out + result.kept);
        result.characters += run;
        i += run;
        if (i == text.size()) {
            break;
        }
        const Utf8Character c = ReadUtf8(text.substr(i));
        const bool latin1 = c.kind == Utf8Character::Kind::WellFormed && c.codePoint <= 0xFF;
        const char byte = latin1 ? static_cast<char>(c.codePoint) : foreign;
        out[result.kept] = byte;
        result.kept += !skip[static_cast<unsigned char>(byte)];
        result.characters += 1;
        i += c.length;
    }
    return result;
}

} // namespace Tivrel
