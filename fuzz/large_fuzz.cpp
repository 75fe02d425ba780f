// SPDX-License-Identifier: MIT
// Long inputs, from 4 KiB to 1 MiB, where a kernel may change how it stores or prefetches: every
// kernel must encode and decode them as the plain kernel does. A long case is one piece repeated,
// which keeps the expected result cheap: no group reaches beyond its three bytes or four
// characters, so a whole number of groups repeated k times encodes (decodes) to its own result
// repeated k times.
//
// Input: key choice (see FuzzInput::Key), input offset, output offset, length (4 KiB times a power
// of two), text shape (see ShapeText), then the piece.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tivrel/codec.h>
#include <tivrel/kernels.h>

#include "check.h"
#include "exact_block.h"
#include "fuzz_input.h"
#include "text_shape.h"

namespace {

// A case of at least length bytes: the whole groups of piece, repeated, then piece itself.
struct Long {
    std::string input;
    std::string expected;
};

template <typename Convert>
Long Repeated(std::string_view piece, std::size_t groupSize, std::size_t length, Convert convert)
{
    const std::string_view body = piece.substr(0, piece.size() / groupSize * groupSize);
    const std::string bodyResult = convert(body);
    Long result;
    while (result.input.size() < length) {
        result.input += body;
        result.expected += bodyResult;
    }
    result.input += piece;
    result.expected += convert(piece);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string key = input.Key();
    const std::size_t inOffset = input.Byte() % 64;
    const std::size_t outOffset = input.Byte() % 64;
    // Lengths spread evenly over the powers of two, so that short cases, which run fast, are as
    // common as long ones.
    const std::size_t length = std::size_t{4096} << (input.Byte() % 9);
    const std::uint8_t shape = input.Byte();
    const std::string_view piece = input.Rest();
    if (piece.size() < 4) {
        return 0; // too short to hold a whole group of either kind
    }

    const Tivrel::Codec plain(key, "plain");
    const Long source =
        Repeated(piece, 3, length, [&](std::string_view s) { return plain.Encode(s); });
    const Long text = Repeated(ShapeText(piece, key, shape), 4, length,
                               [&](std::string_view t) { return plain.Decode(t); });

    const ExactBlock placedSource(inOffset, source.input);
    const ExactBlock placedEncoding(inOffset, source.expected);
    const ExactBlock placedText(inOffset, text.input);
    for (const std::string_view kernel : Tivrel::SupportedKernels()) {
        const Tivrel::Codec codec(key, kernel);

        ExactBlock encoded(outOffset, Tivrel::Codec::EncodedSize(source.input.size()));
        Require(codec.EncodeInto(placedSource.view(), encoded.data()) == encoded.size()
                    && encoded.view() == source.expected,
                "EncodeInto of a long source differs from the plain kernel's", kernel);

        ExactBlock back(outOffset, Tivrel::Codec::MaxDecodedSize(source.expected.size()));
        const std::size_t produced = codec.DecodeInto(placedEncoding.view(), back.data());
        Require(std::string_view(back.data(), produced) == source.input,
                "DecodeInto of a long encoding does not give the source back", kernel);

        ExactBlock decoded(outOffset, Tivrel::Codec::MaxDecodedSize(text.input.size()));
        const std::size_t decodedSize = codec.DecodeInto(placedText.view(), decoded.data());
        Require(std::string_view(decoded.data(), decodedSize) == text.expected,
                "DecodeInto of a long text differs from the plain kernel's", kernel);
    }
    return 0;
}
