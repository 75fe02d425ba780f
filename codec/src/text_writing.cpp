// SPDX-License-Identifier: MIT
#include "text_writing.h"

#include <algorithm>

namespace Tivrel::detail {
namespace {

// The source bytes encoded at a time, a multiple of three so that only the last stretch can end
// in a short group; its digits stay in the fastest cache until they are laid out.
constexpr std::size_t SourceStretch = 12 * 1024;

// a * b + c, or SIZE_MAX when that does not fit.
std::size_t Sized(std::size_t a, std::size_t b, std::size_t c) noexcept
{
    std::size_t product = 0;
    std::size_t sum = 0;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum)) {
        return SIZE_MAX;
    }
    return sum;
}

} // namespace

// The digits' room is taken here, where a failure can be thrown, so that Encode, which the
// coders' noexcept updates call, allocates nothing.
TextWriting::TextWriting(const Codec& codec, const WriteOptions& options)
    : codec_(codec), options_(options),
      digits_(std::make_unique_for_overwrite<char[]>(Codec::EncodedSize(SourceStretch)))
{
    if (options.form == TextForm::Utf8) {
        for (const char c : codec.Key()) {
            const bool high = static_cast<unsigned char>(c) >= 0x80;
            twoBytes_[static_cast<unsigned char>(c)] = high;
            wide_ = wide_ || high;
        }
    }
}

std::size_t TextWriting::Room(std::size_t digits) const noexcept
{
    const std::size_t breaks = options_.lineWidth != 0 ? digits / options_.lineWidth + 1 : 0;
    return Sized(digits, wide_ ? 2 : 1, breaks + (options_.finalLineBreak ? 1 : 0));
}

std::size_t TextWriting::TextSize(std::size_t digits) const noexcept
{
    const std::size_t breaks =
        options_.lineWidth != 0 && digits != 0 ? (digits - 1) / options_.lineWidth : 0;
    const std::size_t final = options_.finalLineBreak && digits != 0 ? 1 : 0;
    return Sized(digits, wide_ ? 2 : 1, breaks + final);
}

std::size_t TextWriting::Lay(const char* digits, std::size_t size, char* out) noexcept
{
    char* o = out;
    const std::size_t width = options_.lineWidth;
    std::size_t i = 0;
    while (i < size) {
        // A line break goes in front of the character that a full line leaves over, so that no
        // text ends in one unless asked.
        if (width != 0 && column_ == width) {
            *o++ = '\n';
            column_ = 0;
        }
        const std::size_t run = width != 0 ? std::min(width - column_, size - i) : size - i;
        if (!wide_) {
            std::copy_n(digits + i, run, o);
            o += run;
        } else {
            for (std::size_t k = 0; k < run; ++k) {
                const auto byte = static_cast<unsigned char>(digits[i + k]);
                if (twoBytes_[byte]) {
                    *o++ = static_cast<char>(0xC0 | (byte >> 6));
                    *o++ = static_cast<char>(0x80 | (byte & 0x3F));
                } else {
                    *o++ = static_cast<char>(byte);
                }
            }
        }
        i += run;
        column_ += run;
    }
    wroteAny_ = wroteAny_ || size != 0;
    return static_cast<std::size_t>(o - out);
}

std::size_t TextWriting::Encode(std::string_view source, char* out) noexcept
{
    std::size_t written = 0;
    while (!source.empty()) {
        const std::string_view stretch = source.substr(0, SourceStretch);
        source.remove_prefix(stretch.size());
        const std::size_t digits = codec_.EncodeInto(stretch, digits_.get());
        written += Lay(digits_.get(), digits, out + written);
    }
    return written;
}

std::size_t TextWriting::End(char* out) noexcept
{
    const bool lineBreak = options_.finalLineBreak && wroteAny_;
    if (lineBreak) {
        *out = '\n';
    }
    column_ = 0;
    wroteAny_ = false;
    return lineBreak ? 1 : 0;
}

} // namespace Tivrel::detail
