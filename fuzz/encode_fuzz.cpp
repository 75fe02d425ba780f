// SPDX-License-Identifier: MIT
// Differential encoding: under a key chosen by the input, every kernel's Encode and EncodeInto must
// give what the plain kernel gives, the plain kernel must give what the oracle gives, and every
// kernel must decode the encoding back to the source.
//
// Input: key choice (see FuzzInput::Key), source offset, output offset, then the source.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tivrel/codec.h>
#include <tivrel/kernels.h>

#include "check.h"
#include "exact_block.h"
#include "fuzz_input.h"
#include "oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string key = input.Key();
    const std::size_t sourceOffset = input.Byte() % 64;
    const std::size_t outOffset = input.Byte() % 64;
    const std::string_view source = input.Rest();

    const std::string expected = Tivrel::Codec(key, "plain").Encode(source);
    Require(expected == Oracle::Encode(key, source),
            "the plain kernel's Encode differs from the oracle");
    Require(expected.size() == Tivrel::Codec::EncodedSize(source.size()),
            "Encode's size is not EncodedSize");

    const ExactBlock placedSource(sourceOffset, source);
    const ExactBlock placedText(sourceOffset, expected);
    for (const std::string_view kernel : Tivrel::SupportedKernels()) {
        const Tivrel::Codec codec(key, kernel);
        Require(codec.Encode(source) == expected, "Encode differs from the plain kernel's", kernel);

        ExactBlock text(outOffset, Tivrel::Codec::EncodedSize(source.size()));
        const std::size_t written = codec.EncodeInto(placedSource.view(), text.data());
        Require(written == text.size(), "EncodeInto's size is not EncodedSize", kernel);
        Require(text.view() == expected, "EncodeInto differs from the plain kernel's Encode",
                kernel);

        Require(codec.Decode(expected) == source, "Decode does not give the source back", kernel);
        ExactBlock back(outOffset, Tivrel::Codec::MaxDecodedSize(expected.size()));
        const std::size_t produced = codec.DecodeInto(placedText.view(), back.data());
        Require(std::string_view(back.data(), produced) == source,
                "DecodeInto does not give the source back", kernel);
    }
    return 0;
}
