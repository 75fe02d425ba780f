// SPDX-License-Identifier: MIT
#include "stream_codec.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "failure.h"
#include "text_encoder.h"

namespace Tivrel::Cli {
namespace {

// Page-aligned memory of a given size, since the kernel copies into aligned memory several times
// faster than into memory that is not. Left unset, so that the pages of a block that a short
// input never reaches are never touched: zeroing them took longer than all the rest of a short
// run.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::size_t size) : storage_(new char[size + Alignment])
    {
        const auto start = reinterpret_cast<std::uintptr_t>(storage_.get());
        data_ = storage_.get() + (Alignment - start % Alignment) % Alignment;
    }
    [[nodiscard]] char* Data() const noexcept { return data_; }

private:
    static constexpr std::size_t Alignment = 4096;
    std::unique_ptr<char[]> storage_;
    char* data_;
};

} // namespace

void EncodeStream(const Codec& codec, std::uint64_t wrap, const Reader& read, const Writer& write,
                  std::size_t blockSize, std::uint64_t charactersBefore)
{
    blockSize = std::max<std::size_t>(blockSize, 1);
    TextEncoder encoder(codec, wrap, charactersBefore);
    const AlignedBuffer source(blockSize);
    const AlignedBuffer text(std::max(encoder.MaxUpdateSize(blockSize), encoder.MaxFinishSize()));
    for (;;) {
        const std::size_t got = read(source.Data(), blockSize);
        const std::size_t size = got > 0 ? encoder.Update({source.Data(), got}, text.Data())
                                         : encoder.Finish(text.Data());
        if (size > 0) {
            write({text.Data(), size});
        }
        if (got == 0) {
            return;
        }
    }
}

void DecodeStream(const Codec& codec, DecodeOptions options, const Reader& read, const Writer& write,
                  std::size_t blockSize, std::optional<std::string_view> held)
{
    TextDecoder decoder(codec, options, blockSize);
    if (held) {
        decoder.GoOn(*held);
    }
    const AlignedBuffer bytes(decoder.MaxOutputSize());
    for (;;) {
        const std::size_t got = read(decoder.Space(), decoder.BlockSize());
        const std::size_t size = decoder.Take(got, bytes.Data());
        if (size > 0) {
            write({bytes.Data(), size});
        }
        if (const auto at = decoder.Invalid()) {
            throw Failure("invalid input at character " + std::to_string(*at));
        }
        if (got == 0) {
            return;
        }
    }
}

} // namespace Tivrel::Cli
