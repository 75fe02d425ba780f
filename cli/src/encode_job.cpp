// SPDX-License-Identifier: MIT
// The encode job: each slice is a whole number of lines of text, encoded on its own.
#include <numeric>
#include <vector>

#include <tivrel/stream.h>

#include "failure.h"
#include "ordered_pool.h"
#include "parallel_file.h"

namespace Tivrel::Cli {

bool EncodeFileInParallel(const Codec& codec, const EncodeOptions& options,
                          const SlicedInput& input, const Writer& write, const ParallelPlan& plan)
{
    // A slice of 3k bytes writes 4k characters, which must fill whole lines so that each slice's
    // text starts a line: k a multiple of wrap / gcd(wrap, 4).
    std::uint64_t unit = 3;
    if (options.wrap != 0) {
        const std::uint64_t lines = options.wrap / std::gcd<std::uint64_t>(options.wrap, 4);
        if (lines > plan.sliceSize) {
            return false;
        }
        unit = 3 * lines;
    }
    WriteOptions writing = WritingOf(options);
    writing.finalLineBreak = false;
    const Encoder sizer(codec, writing);
    const std::size_t sliceSize =
        SliceWithinBudget(plan.sliceSize, unit, plan.threads, [&](std::size_t size) {
            return 2 * HeadRoom + size + sizer.UpdateRoom(size) + sizer.FinishRoom();
        });
    std::uint64_t start = 0;
    std::uint64_t rest = 0;
    if (sliceSize == 0 || plan.threads < 2 || !RegularFileRest(input.fd, start, rest)
        || rest / sliceSize < 2) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(rest / sliceSize);
    struct Note {
        std::size_t outSize = 0;
    };
    // An encoder for each slot, made here: the workers allocate nothing (ordered_pool.h). Each
    // slice's text is whole lines, so an encoder that has finished one lays the next out afresh.
    std::vector<Encoder> encoders;
    const std::size_t slots = OrderedPool<Note>::SlotCount(count, plan.threads);
    encoders.reserve(slots);
    for (std::size_t i = 0; i < slots; ++i) {
        encoders.emplace_back(codec, writing);
    }
    PoolResult result{};
    {
        OrderedPool<Note> pool(
            count, plan.threads, {sliceSize, sizer.UpdateRoom(sliceSize) + sizer.FinishRoom(), 0},
            [&](std::size_t index, OrderedPool<Note>::Slot& slot) {
                const std::uint64_t before = static_cast<std::uint64_t>(index) * sliceSize;
                const ssize_t got = ReadAt(input.fd, slot.memory.in, sliceSize, start + before);
                if (got < 0 || static_cast<std::size_t>(got) < sliceSize) {
                    slot.outcome = got < 0 ? Outcome::Failed : Outcome::Stop;
                    slot.error = errno;
                    return;
                }
                // The line break after each slice is the writer's.
                Encoder& encoder = encoders[index % slots];
                char* const out = slot.memory.out.get();
                slot.note.outSize = encoder.Update({slot.memory.in, sliceSize}, out);
                slot.note.outSize += encoder.Finish(out + slot.note.outSize);
                slot.outcome = Outcome::Done;
            });
        if (!pool.Started()) {
            return false;
        }
        result = pool.WriteInOrder([&](std::size_t index, OrderedPool<Note>::Slot& slot) {
            if (index > 0 && options.wrap != 0) {
                write("\n");
            }
            write({slot.memory.out.get(), slot.note.outSize});
            return true;
        });
    }
    if (result.end == Outcome::Failed) {
        throw SystemFailure(input.name, result.error);
    }
    // What no slice took (the last bytes, a file that turned out shorter or has grown) goes
    // through the stream, as it would have.
    const std::uint64_t done = static_cast<std::uint64_t>(result.done) * sliceSize;
    if (::lseek(input.fd, static_cast<off_t>(start + done), SEEK_SET) < 0) {
        throw SystemFailure(input.name, errno);
    }
    EncodeStream(codec, options, input.read, write, plan.blockSize, result.done > 0);
    return true;
}

} // namespace Tivrel::Cli
