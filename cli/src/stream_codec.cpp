// SPDX-License-Identifier: MIT
#include "stream_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <tivrel/key_text.h>
#include <tivrel/stream.h>

#include "failure.h"

namespace Tivrel::Cli {
namespace {

// Page-aligned memory of a given size, with room before it, since the kernel copies into aligned
// memory several times faster than into memory that is not. Left unset, so that the pages of a
// block that a short input never reaches are never touched: zeroing them took longer than all the
// rest of a short run.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::size_t size, std::size_t before = 0)
        : storage_(new char[before + size + Alignment])
    {
        const auto start = reinterpret_cast<std::uintptr_t>(storage_.get()) + before;
        data_ = storage_.get() + before + (Alignment - start % Alignment) % Alignment;
    }
    [[nodiscard]] char* Data() const noexcept { return data_; }

private:
    static constexpr std::size_t Alignment = 4096;
    std::unique_ptr<char[]> storage_;
    char* data_;
};

// The bytes that a key holding a line break keeps back at the end of each block, since they may
// be the input's final line break.
constexpr std::size_t MaxFinalLineBreak = 2;

} // namespace

void EncodeStream(const Codec& codec, const EncodeOptions& options, const Reader& read,
                  const Writer& write, std::size_t blockSize, bool afterLines)
{
    blockSize = std::max<std::size_t>(blockSize, 1);
    Encoder encoder(codec, WritingOf(options));
    const AlignedBuffer source(blockSize);
    const AlignedBuffer text(std::max(encoder.UpdateRoom(blockSize), encoder.FinishRoom()));
    bool wroteAny = false;
    for (;;) {
        const std::size_t got = read(source.Data(), blockSize);
        const std::size_t size = got > 0 ? encoder.Update({source.Data(), got}, text.Data())
                                         : encoder.Finish(text.Data());
        if (size > 0) {
            // The lines before this stream's end in a full line, which the line break closes.
            if (afterLines && !wroteAny && options.wrap != 0) {
                write("\n");
            }
            write({text.Data(), size});
            wroteAny = true;
        }
        if (got == 0) {
            break;
        }
    }
    if (afterLines && !wroteAny) {
        write("\n");
    }
}

StreamEnd ReadStream(const Codec& codec, const DecodeOptions& options, const Reader& read,
                     const Writer& write, std::size_t blockSize,
                     const std::optional<GoingOn>& goingOn, std::uint64_t skip,
                     const std::function<void(std::string_view)>& firstBlock)
{
    blockSize = std::max<std::size_t>(blockSize, 1);
    ReadOptions reading = ReadingOf(options);
    reading.skipByteOrderMark = !goingOn;
    Decoder decoder(codec, reading);
    const bool keepsFinalBreak = HoldsLineBreak(codec);
    // Before each block, the bytes the last one kept back.
    const AlignedBuffer space(blockSize, MaxFinalLineBreak);
    // The last block is followed by the end of the text, in the same room.
    const AlignedBuffer bytes(decoder.UpdateRoom(blockSize + MaxFinalLineBreak)
                              + decoder.FinishRoom());
    StreamEnd end;
    const auto emit = [&](std::size_t size) {
        std::string_view out(bytes.Data(), size);
        const std::size_t left =
            static_cast<std::size_t>(std::min<std::uint64_t>(skip, out.size()));
        out.remove_prefix(left);
        skip -= left;
        if (!out.empty()) {
            write(out);
        }
    };
    if (goingOn && !goingOn->held.empty()) {
        // The held characters go first, as the text of the form the decoder reads.
        const std::string held = options.form == TextForm::Utf8 ? Latin1ToUtf8(goingOn->held)
                                                                : std::string(goingOn->held);
        emit(decoder.Update(held, bytes.Data()));
        if (decoder.Fault()) {
            end.fault = decoder.Fault();
            return end;
        }
    }
    std::size_t kept = 0;
    for (bool first = true;; first = false) {
        const std::size_t got = read(space.Data(), blockSize);
        if (first && firstBlock) {
            firstBlock({space.Data(), got});
        }
        std::string_view block(space.Data() - kept, kept + got);
        // The input's last bytes, for the hints: what this block ends in, after what came before.
        const std::size_t fresh = std::min(got, end.last.size());
        const std::size_t old = std::min(end.lastSize, end.last.size() - fresh);
        std::memmove(end.last.data(), end.last.data() + end.lastSize - old, old);
        std::memcpy(end.last.data() + old, space.Data() + got - fresh, fresh);
        end.lastSize = old + fresh;
        if (got == 0) {
            block.remove_suffix(keepsFinalBreak ? FinalLineBreakSize(codec, block) : 0);
        }
        kept = got > 0 && keepsFinalBreak ? std::min(block.size(), MaxFinalLineBreak) : 0;
        block.remove_suffix(kept);
        std::size_t size = decoder.Update(block, bytes.Data());
        if (got == 0 && !decoder.Fault()) {
            size += decoder.Finish(bytes.Data() + size);
        }
        emit(size);
        if (decoder.Fault() || got == 0) {
            end.fault = decoder.Fault();
            return end;
        }
        std::memmove(space.Data() - kept, space.Data() + got - kept, kept);
    }
}

void DecodeStream(const Codec& codec, const DecodeOptions& options, const Reader& read,
                  const Writer& write, std::size_t blockSize)
{
    const StreamEnd end = ReadStream(codec, options, read, write, blockSize);
    if (end.fault) {
        throw Failure(InvalidInput(end.fault->position + 1, end.fault->cause));
    }
}

} // namespace Tivrel::Cli
