// SPDX-License-Identifier: MIT
#include <tivrel/codec.h>
#include <tivrel/kernels.h>

#include <algorithm>
#include <stdexcept>

#include "codec_tables.h"
#include "kernels/descriptor.h"
#include "text_reading.h"
#include "text_writing.h"

namespace Tivrel {
namespace {

// One encoded group, source bits to digits:
//
//     x: 7 6 5 4 3 2 1 0   y: 7 6 5 4 3 2 1 0   z: 7 6 5 4 3 2 1 0
//        \---- q0 ---/ \------ q1 ---/ \----- q2 ------/ \--- q3 --/
//
// A short last group fills the missing bits of its last data digit with zeros and writes the pad
// character for each digit that holds no bit of the source.
constexpr unsigned Mask6 = 0x3F;

// Decodes size characters from in by the reading rules, slots past the end reading as pads, and
// returns where the output ends.
std::uint8_t* DecodePlain(const std::array<std::uint8_t, 256>& values, const std::uint8_t* in,
                          std::size_t size, std::uint8_t* o) noexcept
{
    // A group begins only where at least two characters remain; slots past the end read as pads.
    for (std::size_t p = 0; p + 1 < size; p += 4) {
        const unsigned d0 = values[in[p]];
        const unsigned d1 = values[in[p + 1]];
        const unsigned d2 = p + 2 < size ? values[in[p + 2]] : PadValue;
        const unsigned d3 = p + 3 < size ? values[in[p + 3]] : PadValue;
        // Masking to six bits makes a pad in the first two slots count as zero bits.
        *o++ = static_cast<std::uint8_t>(((d0 & Mask6) << 2) | ((d1 & Mask6) >> 4));
        if (d2 == PadValue) {
            continue;
        }
        *o++ = static_cast<std::uint8_t>(((d1 & 0x0Fu) << 4) | (d2 >> 2));
        if (d3 == PadValue) {
            continue;
        }
        *o++ = static_cast<std::uint8_t>(((d2 & 0x03u) << 6) | d3);
    }
    return o;
}

// What follows a stop of the kernel in front of a block that holds a pad: such a block moves the
// output back by the bytes its pads withhold, which only the plain rules get right. They read a
// stretch from there on, which grows while pads are dense (see BackOff), and the kernel goes on
// after it. A function of its own, so that a text the kernel takes whole pays for none of it.
[[gnu::noinline]] std::uint8_t* DecodeAfterPad(detail::DecodeBlocks decode,
                                               const detail::KernelTables& tables,
                                               const std::array<std::uint8_t, 256>& values,
                                               const std::uint8_t* in, const std::uint8_t* end,
                                               std::uint8_t* o, const std::uint8_t* outEnd,
                                               bool stoppedAtOnce) noexcept
{
    detail::BackOff backOff;
    for (;;) {
        const std::size_t span = backOff.Next(stoppedAtOnce);
        const std::size_t plain = std::min(span, static_cast<std::size_t>(end - in) / 4 * 4);
        o = DecodePlain(values, in, plain, o);
        in += plain;
        const std::uint8_t* const resumed = in;
        if (!decode(tables, in, end, o, outEnd)) {
            break;
        }
        stoppedAtOnce = in == resumed;
    }
    return DecodePlain(values, in, static_cast<std::size_t>(end - in), o);
}

} // namespace

Codec::Codec(std::string_view key) : Codec(key, BestKernel())
{
}

Codec::Codec(std::string_view key, std::string_view kernel)
{
    const detail::Kernel* const chosen = detail::FindKernel(kernel);
    if (chosen == nullptr) {
        throw std::invalid_argument("Tivrel::Codec: no kernel named '" + std::string(kernel)
                                    + "' runs on this machine");
    }
    if (!IsValidKey(key)) {
        throw KeyError(*FindKeyFault(key));
    }
    auto t = std::make_shared<Tables>();
    t->kernel = chosen;
    // A byte that is not in the key reads as 0, like the key's first digit. Every key byte has one
    // index because the key holds no byte twice.
    for (std::size_t i = 0; i < KeySize; ++i) {
        t->digits[i] = key[i];
        t->values[static_cast<unsigned char>(key[i])] = static_cast<std::uint8_t>(i);
    }
    // 65 bytes and two line breaks cannot cover all 256 values, so a foreign byte always exists.
    for (const char c : key) {
        t->inKey[static_cast<unsigned char>(c)] = true;
    }
    unsigned first = 0;
    while (t->inKey[first] || first == '\n' || first == '\r') {
        ++first;
    }
    t->foreign = static_cast<char>(first);
    // The plain kernel reads only the two tables above.
    if (chosen->encodeFor != nullptr || chosen->decodeFor != nullptr) {
        t->kernelTables = detail::BuildKernelTables(t->digits, t->values, chosen->decodeCosts);
    }
    if (chosen->encodeFor != nullptr) {
        t->encode = chosen->encodeFor(t->kernelTables);
        t->encodeMinimum = chosen->encodeMinimum;
    }
    if (chosen->decodeFor != nullptr) {
        t->decode = chosen->decodeFor(t->kernelTables);
        if (chosen->strictDecodeFor != nullptr) {
            t->strictDecode = chosen->strictDecodeFor(t->kernelTables);
        }
        t->decodeMinimum = chosen->decodeMinimum;
    }
    tables_ = std::move(t);
}

std::string_view Codec::KernelName() const noexcept
{
    return tables_->kernel->name;
}

std::string_view Codec::Key() const noexcept
{
    return {tables_->digits.data(), tables_->digits.size()};
}

char Codec::DigitOf(unsigned value) const noexcept
{
    return tables_->digits[value];
}

std::uint8_t Codec::ValueOf(char c) const noexcept
{
    return tables_->values[static_cast<unsigned char>(c)];
}

bool Codec::Contains(char c) const noexcept
{
    return tables_->inKey[static_cast<unsigned char>(c)];
}

char Codec::ForeignByte() const noexcept
{
    return tables_->foreign;
}

std::size_t Codec::EncodeInto(std::string_view source, char* out) const noexcept
{
    const Tables& t = *tables_;
    const std::array<char, KeySize>& digits = t.digits;
    const auto* start = reinterpret_cast<const std::uint8_t*>(source.data());
    const std::uint8_t* const end = start + source.size();
    char* kernelOut = out;
    // No string is as long as the plain kernel's minimum, which stands in for a null loop.
    if (source.size() >= t.encodeMinimum) {
        t.encode(t.kernelTables, start, end, kernelOut);
    }
    // Fresh copies of the pointers that the kernel moved: the kernel saw their addresses, so
    // every char store below might change them, and the compiler would reload them after each.
    const std::uint8_t* in = start;
    char* o = kernelOut;
    // The kernel took whole groups, or everything: what remains ends like the source does.
    const auto rest = static_cast<std::size_t>(end - in);
    for (std::size_t g = 0; g < rest / 3; ++g, in += 3, o += 4) {
        const unsigned bits = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
        o[0] = digits[bits >> 18];
        o[1] = digits[(bits >> 12) & Mask6];
        o[2] = digits[(bits >> 6) & Mask6];
        o[3] = digits[bits & Mask6];
    }
    switch (rest % 3) {
    case 1:
        o[0] = digits[in[0] >> 2];
        o[1] = digits[(in[0] & 0x03u) << 4];
        o[2] = digits[PadValue];
        o[3] = digits[PadValue];
        o += 4;
        break;
    case 2:
        o[0] = digits[in[0] >> 2];
        o[1] = digits[((in[0] & 0x03u) << 4) | (in[1] >> 4)];
        o[2] = digits[(in[1] & 0x0Fu) << 2];
        o[3] = digits[PadValue];
        o += 4;
        break;
    default:
        break;
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t Codec::DecodeInto(std::string_view text, char* out) const noexcept
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::uint8_t* const end = in + text.size();
    auto* const first = reinterpret_cast<std::uint8_t*>(out);
    std::uint8_t* o = first;
    const Tables& t = *tables_;
    // No string is as long as the plain kernel's minimum, which stands in for a null loop.
    if (text.size() >= t.decodeMinimum) {
        const std::uint8_t* const start = in;
        const std::uint8_t* const outEnd = o + MaxDecodedSize(text.size());
        if (t.decode(t.kernelTables, in, end, o, outEnd)) {
            o = DecodeAfterPad(t.decode, t.kernelTables, t.values, in, end, o, outEnd, in == start);
            return static_cast<std::size_t>(o - first);
        }
        if (in == end) {
            return static_cast<std::size_t>(o - first);
        }
    }
    o = DecodePlain(t.values, in, static_cast<std::size_t>(end - in), o);
    return static_cast<std::size_t>(o - first);
}

std::size_t Codec::EncodeInto(std::string_view source, std::span<char> out) const
{
    if (source.size() > MaxEncodableSize || out.size() < EncodedSize(source.size())) {
        throw std::length_error("Tivrel::Codec::EncodeInto: no room for the encoding");
    }
    return EncodeInto(source, out.data());
}

std::size_t Codec::DecodeInto(std::string_view text, std::span<char> out) const
{
    if (out.size() < MaxDecodedSize(text.size())) {
        throw std::length_error("Tivrel::Codec::DecodeInto: no room for the decoded bytes");
    }
    return DecodeInto(text, out.data());
}

// Makes a string of up to size bytes that write fills, and cuts it to the length write returns.
// The string is allocated once; where the library has resize_and_overwrite (C++23), its bytes are
// not even set to zero before write overwrites them.
template <typename Write>
std::string WrittenString(std::size_t size, const Write& write)
{
    std::string s;
#if defined(__cpp_lib_string_resize_and_overwrite)
    s.resize_and_overwrite(size, [&](char* data, std::size_t) { return write(data); });
#else
    s.resize(size);
    s.resize(write(s.data()));
#endif
    return s;
}

std::string Codec::Encode(std::string_view source) const
{
    if (source.size() > MaxEncodableSize) {
        throw std::length_error("Tivrel::Codec::Encode: source too long");
    }
    return WrittenString(EncodedSize(source.size()),
                         [&](char* out) { return EncodeInto(source, out); });
}

std::string Codec::Decode(std::string_view text) const
{
    return WrittenString(MaxDecodedSize(text.size()),
                         [&](char* out) { return DecodeInto(text, out); });
}

std::size_t Codec::MaxEncodedSize(std::size_t sourceSize,
                                  const WriteOptions& options) const noexcept
{
    if (sourceSize > MaxEncodableSize) {
        return SIZE_MAX;
    }
    if (!detail::TextWriting::Needed(options)) {
        return EncodedSize(sourceSize);
    }
    return detail::TextWriting(*this, options).TextSize(EncodedSize(sourceSize));
}

std::size_t Codec::EncodeInto(std::string_view source, const WriteOptions& options,
                              std::span<char> out) const
{
    if (source.size() > MaxEncodableSize) {
        throw std::length_error("Tivrel::Codec::EncodeInto: source too long");
    }
    if (!detail::TextWriting::Needed(options)) {
        return EncodeInto(source, out);
    }
    detail::TextWriting writing(*this, options);
    const std::size_t size = writing.TextSize(EncodedSize(source.size()));
    if (size == SIZE_MAX || out.size() < size) {
        throw std::length_error("Tivrel::Codec::EncodeInto: no room for the encoding");
    }
    const std::size_t written = writing.Encode(source, out.data());
    return written + writing.End(out.data() + written);
}

std::string Codec::Encode(std::string_view source, const WriteOptions& options) const
{
    const std::size_t size = MaxEncodedSize(source.size(), options);
    if (size == SIZE_MAX) {
        throw std::length_error("Tivrel::Codec::Encode: source too long");
    }
    return WrittenString(
        size, [&](char* out) { return EncodeInto(source, options, std::span<char>(out, size)); });
}

ReadResult Codec::DecodeInto(std::string_view text, const ReadOptions& options,
                             std::span<char> out) const
{
    if (out.size() < MaxDecodedSize(text.size())) {
        throw std::length_error("Tivrel::Codec::DecodeInto: no room for the decoded bytes");
    }
    if (!detail::TextReading::Needed(options)) {
        return {DecodeInto(text, out.data()), std::nullopt};
    }
    detail::TextReading reading(*this, options);
    std::size_t written = reading.Update(text, out.data());
    written += reading.Finish(out.data() + written);
    return {written, reading.Fault()};
}

std::string Codec::Decode(std::string_view text, const ReadOptions& options) const
{
    std::optional<StrictFault> fault;
    std::string bytes = WrittenString(MaxDecodedSize(text.size()), [&](char* out) {
        const ReadResult result =
            DecodeInto(text, options, std::span<char>(out, MaxDecodedSize(text.size())));
        fault = result.fault;
        return result.written;
    });
    if (fault) {
        throw StrictError(*fault);
    }
    return bytes;
}

} // namespace Tivrel
