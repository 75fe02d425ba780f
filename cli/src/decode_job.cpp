// SPDX-License-Identifier: MIT
// The decode job. Each worker reads its slice's characters by the library's reading
// (ReadCharacters), tells the phase picker how many it keeps, and decodes its groups from where
// the text before it leaves them; the writer, which takes the slices in order, decodes the group
// that spans two slices itself. A slice is read on its own only where its ends cut no UTF-8
// sequence (nearly everywhere); under strict, any fault (and a padded group that more text follows)
// sends the reading back to a stream from the text's start, which finds the fault's exact place and
// cause and writes only what the slices had not.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

#include "failure.h"
#include "ordered_pool.h"
#include "parallel_file.h"
#include "phase_picker.h"

namespace Tivrel::Cli {
namespace {

// What a worker found in its slice, for the writer.
struct Note {
    // Characters read, and kept (in the slot's scratch memory).
    std::uint64_t characters = 0;
    std::size_t kept = 0;
    // Kept characters at the front that finish the group the text before began.
    std::size_t finish = 0;
    // The bytes of the slice's own groups, 3 bytes into the slot's out memory.
    std::size_t outSize = 0;
    // Under strict: a fault in the slice's own groups, or a pad that ends them.
    bool fault = false;
    bool endsInPad = false;
};

using Pool = OrderedPool<Note>;

// Room before a slice's bytes for the group that spans it and the slice before.
constexpr std::size_t SpanRoom = 3;

// The bytes that every slice leaves to the stream at the end of the file: enough for a final
// line break that a key holding one ignores, and for the hints' look at the text's end.
constexpr std::size_t LeftToTheStream = 8;

// Every byte but a UTF-8 continuation byte begins a character, whatever the bytes before it, so
// a slice whose ends stand before such bytes reads the characters that the whole text holds.
bool BeginsCharacter(char c) noexcept
{
    return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
}

// Says when the writer forwards bytes, so that a stream that reads again skips them.
class CountingWriter {
public:
    explicit CountingWriter(const Writer& write) : write_(write) {}
    void operator()(std::string_view bytes)
    {
        write_(bytes);
        written_ += bytes.size();
    }
    [[nodiscard]] std::uint64_t Written() const noexcept { return written_; }

private:
    const Writer& write_;
    std::uint64_t written_ = 0;
};

} // namespace

bool DecodeFileInParallel(const Codec& codec, const DecodeOptions& options,
                          const SlicedInput& input, const Writer& write, const ParallelPlan& plan,
                          StreamEnd* end)
{
    const ReadOptions reading = ReadingOf(options);
    const ReadOptions groups{.strict = options.strict};
    const bool utf8 = options.form == TextForm::Utf8;
    const std::size_t sliceSize =
        SliceWithinBudget(plan.sliceSize, 1, plan.threads, [](std::size_t size) {
            return 2 * HeadRoom + size + 2 + (size + 64) + SpanRoom + Codec::MaxDecodedSize(size);
        });
    std::uint64_t start = 0;
    std::uint64_t rest = 0;
    if (sliceSize == 0 || plan.threads < 2 || !RegularFileRest(input.fd, start, rest)
        || rest < LeftToTheStream || (rest - LeftToTheStream) / sliceSize < 2) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>((rest - LeftToTheStream) / sliceSize);
    PhasePicker phases(count);
    const SlotSizes sizes{sliceSize + 1, SpanRoom + Codec::MaxDecodedSize(sliceSize),
                          sliceSize + 64};
    CountingWriter counted(write);
    const Writer out = [&counted](std::string_view bytes) { counted(bytes); };

    // The writer's state: the kept characters of a group not yet whole, the characters read, and
    // whether a padded group ended the text so far (under strict, nothing may follow it).
    char carry[3];
    std::size_t carrySize = 0;
    std::uint64_t characters = 0;
    bool padPassed = false;
    bool readAgain = false;
    PoolResult result{};
    {
        Pool pool(count, plan.threads, sizes, [&](std::size_t index, Pool::Slot& slot) {
            // One byte more than the slice, to see whether its end cuts a UTF-8 sequence.
            char* const raw = slot.memory.in;
            const std::uint64_t at = start + static_cast<std::uint64_t>(index) * sliceSize;
            const ssize_t got = ReadAt(input.fd, raw, sliceSize + 1, at);
            const bool whole = got >= 0 && static_cast<std::size_t>(got) == sliceSize + 1;
            // The slice before has looked at this slice's start in the same way.
            const bool cut = whole && utf8 && !BeginsCharacter(raw[sliceSize]);
            if (!whole || cut) {
                slot.outcome = got < 0 ? Outcome::Failed : Outcome::Stop;
                slot.error = errno;
                phases.TellStopped(index);
                return;
            }
            ReadOptions sliceReading = reading;
            sliceReading.skipByteOrderMark = index == 0;
            char* const kept = slot.memory.scratch.get();
            const CharactersRead read = ReadCharacters(codec, {raw, sliceSize}, sliceReading, kept);
            phases.Tell(index, read.kept);
            const std::optional<unsigned> phase = phases.Phase(index);
            if (!phase) {
                slot.outcome = Outcome::Stop;
                return;
            }
            Note& note = slot.note;
            note = {read.characters, read.kept, (4 - *phase) % 4};
            if (note.finish <= note.kept) {
                const std::string_view own(kept + note.finish, (note.kept - note.finish) / 4 * 4);
                char* const bytes = slot.memory.out.get() + SpanRoom;
                if (options.strict) {
                    const ReadResult r =
                        codec.DecodeInto(own, groups, {bytes, Codec::MaxDecodedSize(own.size())});
                    note.outSize = r.written;
                    note.fault = r.fault.has_value();
                    note.endsInPad = !note.fault && r.written < own.size() / 4 * 3;
                } else {
                    note.outSize = codec.DecodeInto(own, bytes);
                }
            }
            slot.outcome = Outcome::Done;
        });
        // No slice may wait for a phase once the writer has gone.
        struct CancelOnExit {
            PhasePicker& phases;
            ~CancelOnExit() { phases.Cancel(); }
        } cancelOnExit{phases};
        if (!pool.Started()) {
            return false;
        }
        result = pool.WriteInOrder([&](std::size_t, Pool::Slot& slot) {
            const Note& note = slot.note;
            const char* const kept = slot.memory.scratch.get();
            if (options.strict && padPassed && note.kept > 0) {
                readAgain = true;
                return false;
            }
            characters += note.characters;
            if (note.kept < note.finish) {
                std::memcpy(carry + carrySize, kept, note.kept);
                carrySize += note.kept;
                return true;
            }
            char* bytes = slot.memory.out.get() + SpanRoom;
            std::size_t size = note.outSize;
            const std::size_t tail = (note.kept - note.finish) % 4;
            if (carrySize > 0) {
                char group[4];
                std::memcpy(group, carry, carrySize);
                std::memcpy(group + carrySize, kept, note.finish);
                char spanning[3];
                const ReadResult r = codec.DecodeInto({group, 4}, groups, spanning);
                // A pad in the spanning group may end the text only where nothing follows.
                if (options.strict && (r.fault || (r.written < 3 && note.kept > note.finish))) {
                    readAgain = true;
                    return false;
                }
                padPassed = options.strict && r.written < 3;
                bytes -= r.written;
                std::memcpy(bytes, spanning, r.written);
                size += r.written;
            }
            if (note.fault || (note.endsInPad && tail > 0)) {
                readAgain = true;
                return false;
            }
            padPassed = padPassed || note.endsInPad;
            if (size > 0) {
                out({bytes, size});
            }
            carrySize = tail;
            std::memcpy(carry, kept + note.kept - tail, tail);
            return true;
        });
    }
    if (result.end == Outcome::Failed) {
        throw SystemFailure(input.name, result.error);
    }
    const auto seek = [&](std::uint64_t offset) {
        if (::lseek(input.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
            throw SystemFailure(input.name, errno);
        }
    };
    StreamEnd last;
    if (!readAgain && !(options.strict && padPassed)) {
        // The stream takes up the text after the last slice written, with the characters held.
        seek(start + static_cast<std::uint64_t>(result.done) * sliceSize);
        std::optional<GoingOn> goingOn;
        if (result.done > 0) {
            goingOn = GoingOn{{carry, carrySize}, characters};
        }
        last = ReadStream(codec, options, input.read, out, plan.blockSize, goingOn);
        if (!last.fault || last.fault->position >= carrySize) {
            if (end != nullptr) {
                *end = last;
            }
            if (last.fault) {
                throw Failure(InvalidInput(characters + (last.fault->position - carrySize) + 1,
                                           last.fault->cause));
            }
            return true;
        }
    }
    // The fault's place is known only from the text's start: the stream reads it all again, and
    // writes only what the slices have not.
    seek(start);
    last = ReadStream(codec, options, input.read, write, plan.blockSize, std::nullopt,
                      counted.Written());
    if (end != nullptr) {
        *end = last;
    }
    if (last.fault) {
        throw Failure(InvalidInput(last.fault->position + 1, last.fault->cause));
    }
    return true;
}

} // namespace Tivrel::Cli
