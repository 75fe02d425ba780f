#include "text_reading.h"

#include <tivrel/utf8.h>

#include <algorithm>
#include <cstring>

namespace Tivrel::detail {
namespace {

// The raw bytes read at a time, so that the characters of a stretch stay in the fastest cache
// between the reading and the decoding.
constexpr std::size_t StretchSize = 16 * 1024;

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

constexpr unsigned Mask6 = 0x3F;

} // namespace

TextReading::TextReading(const Codec& codec, const ReadOptions& options) : codec_(codec), options_(options)
{
    const std::string_view key = codec.Key();
    for (const char c : key) {
        inKey_[static_cast<unsigned char>(c)] = true;
    }
    for (unsigned b = 0; b < 256; ++b) {
        values_[b] = codec.ValueOf(static_cast<char>(b));
    }
    // Line breaks are skipped only where they cannot be digits.
    const bool breaksSkipped = options.skipLineBreaks && !inKey_['\n'] && !inKey_['\r'];
    for (unsigned b = 0; b < 256; ++b) {
        skip_[b] = (options.ignoreForeign && !inKey_[b]) || (breaksSkipped && (b == '\n' || b == '\r'));
        skipping_ = skipping_ || skip_[b];
    }
    // 65 key bytes and two line breaks leave a byte free.
    unsigned free = 0;
    while (inKey_[free] || free == '\n' || free == '\r') {
        ++free;
    }
    foreign_ = static_cast<char>(free);
    if (options.form == TextForm::Utf8) {
        chars_.reset(new char[StretchSize]);
    }
    if (skipping_) {
        kept_.reset(new char[StretchSize]);
    }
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

std::size_t TextReading::Raw(std::string_view bytes, bool atEnd, std::size_t& consumed, char* out) noexcept
{
    std::size_t written = 0;
    if (options_.form == TextForm::Bytes) {
        // Every byte is a character; a stretch at a time only where skipping needs room.
        const std::size_t step = skipping_ ? StretchSize : std::max<std::size_t>(bytes.size(), 1);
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
        char* const chars = chars_.get();
        std::size_t n = 0;
        while (n < StretchSize && i < bytes.size()) {
            if (p[i] < 0x80) {
                // A run of ASCII reads as it stands.
                std::size_t run = 0;
                const std::size_t most = std::min(StretchSize - n, bytes.size() - i);
                while (run < most && p[i + run] < 0x80) {
                    ++run;
                }
                std::memcpy(chars + n, bytes.data() + i, run);
                n += run;
                i += run;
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
    const char* kept = stretch.chars;
    std::size_t size = stretch.size;
    if (skipping_) {
        char* const into = kept_.get();
        std::size_t k = 0;
        for (std::size_t i = 0; i < stretch.size; ++i) {
            const char c = stretch.chars[i];
            into[k] = c;
            k += !skip_[static_cast<unsigned char>(c)];
        }
        kept = into;
        size = k;
    }
    if (options_.strict) {
        return StrictGroups(kept, size, stretch, out);
    }
    return Groups(kept, size, out);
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
        if (!CheckGroup(held_, [this](std::size_t s) { return heldAt_[s]; }, o)) {
            return static_cast<std::size_t>(o - out);
        }
    }
    for (; size - i >= 4; i += 4) {
        if (padPassed_) {
            Stop(padAt_, StrictCause::PadInMiddle);
            return static_cast<std::size_t>(o - out);
        }
        const std::size_t g = i;
        if (!CheckGroup(kept + g, [&](std::size_t s) { return PlaceOf(stretch, g + s); }, o)) {
            return static_cast<std::size_t>(o - out);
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
