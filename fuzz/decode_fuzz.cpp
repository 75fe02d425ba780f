// SPDX-License-Identifier: MIT
// Differential decoding: under a key and a text chosen by the input, every kernel's Decode and
// DecodeInto must give what the plain kernel gives, and the plain kernel must give what the
// oracle's literal reading of the rules gives.
//
// Input: key choice (see FuzzInput::Key), text offset, output offset, text shape, then the text.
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
#include "text_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string key = input.Key();
    const std::size_t textOffset = input.Byte() % 64;
    const std::size_t outOffset = input.Byte() % 64;
    const std::string text = ShapeText(input.Rest(), key, input.Byte());

    const std::string expected = Tivrel::Codec(key, "plain").Decode(text);
    Require(expected == Oracle::Decode(key, text),
            "the plain kernel's Decode differs from the oracle");

    const ExactBlock placedText(textOffset, text);
    const std::size_t bound = Tivrel::Codec::MaxDecodedSize(text.size());
    for (const std::string_view kernel : Tivrel::SupportedKernels()) {
        const Tivrel::Codec codec(key, kernel);
        Require(codec.Decode(text) == expected, "Decode differs from the plain kernel's", kernel);

        ExactBlock out(outOffset, bound);
        const std::size_t produced = codec.DecodeInto(placedText.view(), out.data());
        Require(produced <= bound, "DecodeInto reported more than MaxDecodedSize", kernel);
        Require(std::string_view(out.data(), produced) == expected,
                "DecodeInto differs from the plain kernel's Decode", kernel);
    }
    return 0;
}
