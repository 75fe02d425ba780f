// SPDX-License-Identifier: MIT
// The reading of text with options against the oracle's literal reading: under a key chosen by
// the input, with options the input chooses, every kernel's Codec::DecodeInto and its Decoder,
// given the text cut into pieces of sizes the input chooses, must give the oracle's bytes and
// fault, and no piece's output may pass the room that UpdateRoom and FinishRoom promise.
//
// Input: key choice (see FuzzInput::Key), the options (one byte: bit 0 UTF-8, 1 line breaks, 2
// byte-order mark, 3 foreign characters, 4 strict), the number of piece sizes, the piece sizes
// (one byte each, used in turn), then the text as given.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tivrel/codec.h>
#include <tivrel/kernels.h>
#include <tivrel/stream.h>
#include <tivrel/text.h>

#include "check.h"
#include "exact_block.h"
#include "fuzz_input.h"
#include "oracle.h"

namespace {

std::size_t PieceSize(std::uint8_t byte)
{
    return byte < 0x80 ? byte : std::size_t{byte & 0x7Fu} * 61;
}

struct Read {
    std::string bytes;
    std::optional<Tivrel::StrictFault> fault;
};

bool Same(const Read& read, const Oracle::TextReading& expected)
{
    static const Tivrel::StrictCause causes[] = {
        Tivrel::StrictCause::ForeignCharacter, Tivrel::StrictCause::ForeignCharacter,
        Tivrel::StrictCause::PadInMiddle,      Tivrel::StrictCause::MissingPad,
        Tivrel::StrictCause::NonZeroBits,      Tivrel::StrictCause::LoneCharacter};
    if (read.bytes != expected.bytes) {
        return false;
    }
    if (expected.cause == Oracle::Cause::None) {
        return !read.fault;
    }
    return read.fault && read.fault->position == expected.position
           && read.fault->cause == causes[static_cast<int>(expected.cause)];
}

Read InPieces(const Tivrel::Codec& codec, const Tivrel::ReadOptions& options, std::string_view text,
              const std::vector<std::size_t>& sizes, std::string_view kernel)
{
    Tivrel::Decoder decoder(codec, options);
    Read read;
    std::size_t next = 0;
    while (!text.empty()) {
        const std::string_view piece = text.substr(0, sizes[next++ % sizes.size()]);
        text.remove_prefix(piece.size());
        ExactBlock out(next % 16, decoder.UpdateRoom(piece.size()));
        const std::size_t written = decoder.Update(piece, out.data());
        Require(written <= out.size(), "Update wrote more than UpdateRoom", kernel);
        read.bytes.append(out.data(), written);
    }
    ExactBlock last(0, decoder.FinishRoom());
    const std::size_t written = decoder.Finish(last.data());
    Require(written <= last.size(), "Finish wrote more than FinishRoom", kernel);
    read.bytes.append(last.data(), written);
    read.fault = decoder.Fault();
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::string key = input.Key();
    const std::uint8_t bits = input.Byte();
    Tivrel::ReadOptions options;
    options.form = (bits & 1) != 0 ? Tivrel::TextForm::Utf8 : Tivrel::TextForm::Bytes;
    options.skipLineBreaks = (bits & 2) != 0;
    options.skipByteOrderMark = (bits & 4) != 0;
    options.ignoreForeign = (bits & 8) != 0;
    options.strict = (bits & 16) != 0;
    std::vector<std::size_t> sizes(1 + input.Byte() % 8);
    for (std::size_t& s : sizes) {
        s = PieceSize(input.Byte());
    }
    // A piece of 0 bytes never ends: make every size take at least one byte.
    for (std::size_t& s : sizes) {
        s = s == 0 ? 1 : s;
    }
    const std::string_view text = input.Rest();
    const Oracle::TextReading expected =
        Oracle::Read(key, text,
                     {options.form == Tivrel::TextForm::Utf8, options.skipLineBreaks,
                      options.skipByteOrderMark, options.ignoreForeign, options.strict});
    for (const std::string_view kernel : Tivrel::SupportedKernels()) {
        const Tivrel::Codec codec(key, kernel);
        ExactBlock out(0, Tivrel::Codec::MaxDecodedSize(text.size()));
        const Tivrel::ReadResult whole =
            codec.DecodeInto(text, options, std::span<char>(out.data(), out.size()));
        Require(Same({std::string(out.data(), whole.written), whole.fault}, expected),
                "whole text differs from the oracle", kernel);
        Require(Same(InPieces(codec, options, text, sizes, kernel), expected),
                "pieces differ from the oracle", kernel);
    }
    return 0;
}
