// SPDX-License-Identifier: MIT
// Streaming against whole texts: under a key chosen by the input, every kernel's Encoder and
// Decoder, given the input cut into pieces of sizes the input chooses, must write what Encode and
// Decode write for the whole, and no piece's output may pass the room that MaxUpdateSize and
// MaxFinishSize promise.
//
// Input: key choice (see FuzzInput::Key), text shape, the number of piece sizes, the piece sizes
// (one byte each; used in turn, over and over), then the source, which is also shaped into the
// text to decode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tivrel/codec.h>
#include <tivrel/kernels.h>
#include <tivrel/stream.h>

#include "check.h"
#include "exact_block.h"
#include "fuzz_input.h"
#include "oracle.h"
#include "text_shape.h"

namespace {

// A piece size byte: below 0x80 the size itself, from 0x80 on a multiple of 61 up to a few
// kilobytes, so that some pieces reach the kernels' loops.
std::size_t PieceSize(std::uint8_t byte)
{
    return byte < 0x80 ? byte : std::size_t{byte & 0x7Fu} * 61;
}

template <typename Coder>
std::string InPieces(const Tivrel::Codec& codec, std::string_view whole,
                     const std::vector<std::size_t>& sizes, std::string_view kernel)
{
    Coder coder(codec);
    std::string result;
    std::size_t next = 0;
    while (!whole.empty()) {
        const std::string_view piece = whole.substr(0, sizes[next++ % sizes.size()]);
        whole.remove_prefix(piece.size());
        ExactBlock out(next % 16, Coder::MaxUpdateSize(piece.size()));
        const std::size_t written = coder.Update(piece, out.data());
        Require(written <= out.size(), "Update wrote more than MaxUpdateSize", kernel);
        result.append(out.data(), written);
    }
    ExactBlock last(0, Coder::MaxFinishSize);
    const std::size_t written = coder.Finish(last.data());
    Require(written <= last.size(), "Finish wrote more than MaxFinishSize", kernel);
    result.append(last.data(), written);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string key = input.Key();
    const std::uint8_t shape = input.Byte();
    std::vector<std::size_t> sizes(1 + input.Byte() % 16);
    for (std::size_t& s : sizes) {
        s = PieceSize(input.Byte());
    }
    // A size of 0 everywhere would never move on.
    sizes.push_back(1);
    const std::string_view source = input.Rest();
    const std::string text = ShapeText(source, key, shape);

    const std::string encoded = Oracle::Encode(key, source);
    const std::string decoded = Oracle::Decode(key, text);
    for (const std::string_view kernel : Tivrel::SupportedKernels()) {
        const Tivrel::Codec codec(key, kernel);
        Require(InPieces<Tivrel::Encoder>(codec, source, sizes, kernel) == encoded,
                "encoding in pieces differs from the oracle's encoding of the whole", kernel);
        Require(InPieces<Tivrel::Decoder>(codec, text, sizes, kernel) == decoded,
                "decoding in pieces differs from the oracle's decoding of the whole", kernel);
        Require(InPieces<Tivrel::Decoder>(codec, encoded, sizes, kernel) == source,
                "decoding an encoding in pieces does not give the source", kernel);
    }
    return 0;
}
