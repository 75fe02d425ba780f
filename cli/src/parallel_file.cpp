// SPDX-License-Identifier: MIT
#include "parallel_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "failure.h"
#include "text_encoder.h"

namespace Tivrel::Cli {
namespace {

// Room before a slice's bytes for the characters that the slice before it left: page-sized, so
// that the bytes themselves are read into page-aligned memory, which the kernel fills fastest.
constexpr std::size_t HeadRoom = 4096;

// Memory that the slices in flight may take at once, whatever the plan asks, so that the tool's
// RSS stays well below 64 MiB for every file, key, wrapping and number of threads.
constexpr std::size_t InFlightBudget = 40 << 20;

// Each worker's stack. The coding needs little of it, and every stack takes its whole size of
// address space, which under a limit (`ulimit -v`) the slices need more than the threads do.
constexpr std::size_t WorkerStackSize = 256 << 10;

// Slices in flight at once: one for each thread and two more, so that a thread finds a free slot
// while the writer still writes the slices before it.
constexpr std::size_t SlotsFor(unsigned threads) noexcept
{
    return std::size_t{threads} + 2;
}

// The slice size to use: wanted, or halved until all slots fit the budget, in whole units.
// perSlot gives the memory of one slot for a slice size.
std::size_t SliceWithinBudget(std::size_t wanted, std::size_t unit, unsigned threads,
                              const std::function<std::size_t(std::size_t)>& perSlot)
{
    std::size_t size = std::max(wanted / unit * unit, unit);
    while (size > unit && SlotsFor(threads) * perSlot(size) > InFlightBudget) {
        size = std::max(size / 2 / unit * unit, unit);
    }
    return size;
}

// The memory of a slot: the most bytes a slice reads, the room for what they code to, and room
// for any intermediate step of the coding.
struct SlotSizes {
    std::size_t in;
    std::size_t out;
    std::size_t scratch;
};

struct FreeMemory {
    void operator()(char* memory) const noexcept { std::free(memory); }
};
using Memory = std::unique_ptr<char[], FreeMemory>;

// Memory for one slice in flight: its bytes as read, and what they code to. It is all allocated
// on the thread that starts the run, before the workers start, so that the workers allocate
// nothing: a thread's first allocation would give it a heap of its own, which reserves far more
// address space than its slices take.
struct Slot {
    Memory storage;
    char* in = nullptr;
    Memory out;
    Memory scratch;
    std::size_t outSize = 0;
    // Decoding: the length of the slice's text, and the sizes of what it decodes to from each
    // of its first four characters on; SIZE_MAX where the slice did not decode from there.
    std::size_t textSize = 0;
    std::array<std::size_t, 4> fromSize{};
    enum class Outcome { Done, Stop, Failed } outcome = Outcome::Done;
    int error = 0;
    // The slice that may take this slot next, and the last slice it finished; guarded by the
    // run's mutex. Each slot has its own condition, so that a change wakes only the threads
    // that wait for this slot.
    std::size_t freeFor = 0;
    std::size_t doneWith = SIZE_MAX;
    std::condition_variable changed;

    // Returns false where the memory cannot be had. Taken from malloc rather than new, whose
    // handler would end the tool: without slots, the streams take the file instead.
    bool Reserve(const SlotSizes& sizes) noexcept
    {
        // Left unset: the slice's read and its coding fill what is used.
        storage.reset(static_cast<char*>(std::malloc(HeadRoom + sizes.in + HeadRoom)));
        out.reset(static_cast<char*>(std::malloc(std::max<std::size_t>(sizes.out, 1))));
        scratch.reset(static_cast<char*>(std::malloc(std::max<std::size_t>(sizes.scratch, 1))));
        if (!storage || !out || !scratch) {
            return false;
        }
        const auto start = reinterpret_cast<std::uintptr_t>(storage.get()) + HeadRoom;
        in = storage.get() + HeadRoom + (HeadRoom - start % HeadRoom) % HeadRoom;
        return true;
    }
};

// Reads size bytes at offset, across interrupted and partial reads; fewer only at the end of the
// file. Returns -1 with errno set on an error.
ssize_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::pread(fd, buffer + filled, size - filled, static_cast<off_t>(offset + filled));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(filled);
}

// How the slices ended: all of them done, or the first that was not.
struct SlicesResult {
    std::size_t done;  // slices written, all before the first that was not done
    Slot::Outcome end; // Done when all were
    int error;
};

// Slices runs work over slices 0..count-1 on `threads` threads, a bounded number of slices in
// flight, and hands each slice's output in order to be written. The first slice that stops or
// fails ends the run, and nothing after it is written.
class Slices {
public:
    using Work = std::function<void(std::size_t index, Slot& slot)>;

    Slices(std::size_t count, unsigned threads, const SlotSizes& sizes, Work work)
        : count_(count), slots_(std::min(count, SlotsFor(threads))), work_(std::move(work))
    {
        workers_.reserve(threads);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            slots_[i].freeFor = i;
            if (!slots_[i].Reserve(sizes)) {
                return;
            }
        }
        pthread_attr_t attributes;
        if (::pthread_attr_init(&attributes) != 0) {
            return;
        }
        (void)::pthread_attr_setstacksize(&attributes, WorkerStackSize);
        for (unsigned t = 0; t < threads; ++t) {
            pthread_t worker;
            // Fewer threads than planned still do the work; none at all is the caller's to see.
            if (::pthread_create(&worker, &attributes, &Slices::ServeOn, this) != 0) {
                break;
            }
            workers_.push_back(worker);
        }
        (void)::pthread_attr_destroy(&attributes);
    }

    ~Slices()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_.store(true, std::memory_order_release);
        }
        for (Slot& slot : slots_) {
            slot.changed.notify_all();
        }
        for (const pthread_t worker : workers_) {
            (void)::pthread_join(worker, nullptr);
        }
    }

    Slices(const Slices&) = delete;
    Slices& operator=(const Slices&) = delete;

    [[nodiscard]] bool Started() const noexcept { return !workers_.empty(); }

    // The most slices in flight at once.
    [[nodiscard]] std::size_t InFlight() const noexcept { return slots_.size(); }


    // Hands each slice, in order and once it is done, to emit, which writes its output.
    using Emit = std::function<void(std::size_t index, Slot& slot)>;
    SlicesResult WriteInOrder(const Emit& emit)
    {
        for (std::size_t i = 0; i < count_; ++i) {
            Slot& slot = slots_[i % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                slot.changed.wait(lock, [&] { return slot.doneWith == i; });
            }
            if (slot.outcome != Slot::Outcome::Done) {
                return {i, slot.outcome, slot.error};
            }
            emit(i, slot);
            {
                const std::lock_guard lock(mutex_);
                slot.freeFor = i + slots_.size();
            }
            slot.changed.notify_all();
        }
        return {count_, Slot::Outcome::Done, 0};
    }

private:
    static void* ServeOn(void* slices) noexcept
    {
        static_cast<Slices*>(slices)->Serve();
        return nullptr;
    }

    void Serve()
    {
        for (;;) {
            std::size_t index = 0;
            Slot* slot = nullptr;
            {
                std::unique_lock lock(mutex_);
                if (stop_ || next_ >= count_) {
                    return;
                }
                index = next_++;
                slot = &slots_[index % slots_.size()];
                slot->changed.wait(lock, [&] { return stop_ || slot->freeFor == index; });
                if (stop_) {
                    return;
                }
            }
            work_(index, *slot);
            {
                const std::lock_guard lock(mutex_);
                slot->doneWith = index;
            }
            slot->changed.notify_all();
        }
    }

    std::size_t count_;
    std::vector<Slot> slots_;
    Work work_;
    std::mutex mutex_;
    std::size_t next_ = 0;
    std::atomic<bool> stop_ = false;
    std::vector<pthread_t> workers_;
};

// The size of a regular file from the current offset of fd to its end, and that offset; nothing
// for any other file.
bool RegularFileRest(int fd, std::uint64_t& offset, std::uint64_t& rest)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at > status.st_size) {
        return false;
    }
    offset = static_cast<std::uint64_t>(at);
    rest = static_cast<std::uint64_t>(status.st_size - at);
    return true;
}

// Moves the file's offset to where the streams go on.
void SeekTo(const SlicedInput& input, std::uint64_t offset)
{
    if (::lseek(input.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw SystemFailure(input.name, errno);
    }
}

// What one look at a slice of text finds: a byte beyond ASCII, a line break.
struct TextScan {
    bool ascii;
    bool lineBreaks;
};

TextScan Scan(const char* bytes, std::size_t size) noexcept
{
    // Sixteen bytes at a time in the compiler's vector types, which every x86-64 and ARM
    // target has: the one pass over the slice that text without line breaks costs.
    using Bytes = unsigned char __attribute__((vector_size(16)));
    constexpr std::size_t Width = sizeof(Bytes);
    Bytes high{};
    Bytes breaks{};
    std::size_t i = 0;
    for (; i + Width <= size; i += Width) {
        Bytes v;
        std::memcpy(&v, bytes + i, Width);
        high |= v;
        breaks |= (v == '\n') | (v == '\r');
    }
    unsigned char anyHigh = 0;
    unsigned char anyBreak = 0;
    for (std::size_t j = 0; j < Width; ++j) {
        anyHigh |= high[j];
        anyBreak |= breaks[j];
    }
    for (; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        anyHigh |= c;
        anyBreak |= c == '\n' || c == '\r' ? 1 : 0;
    }
    return {anyHigh < 0x80, anyBreak != 0};
}

// Removes every LF and CR from chars, in place.
std::size_t WithoutLineBreaks(char* chars, std::size_t size) noexcept
{
    const char* end = chars + size;
    char* kept = chars;
    for (const char* from = chars; from < end;) {
        const char* lf = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
        const char* stop = lf != nullptr ? lf : end;
        const std::size_t run = static_cast<std::size_t>(stop - from);
        if (kept != from) {
            std::memmove(kept, from, run);
        }
        kept += run;
        from = stop + 1;
    }
    // CR is rarer than LF: only where the text has one does every byte get looked at again.
    const std::size_t left = static_cast<std::size_t>(kept - chars);
    if (std::memchr(chars, '\r', left) == nullptr) {
        return left;
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < left; ++i) {
        chars[out] = chars[i];
        out += chars[i] != '\r';
    }
    return out;
}

} // namespace

unsigned ThreadsToUse()
{
    if (const char* text = std::getenv("TIVREL_TEST_THREADS")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value >= 1 && value <= 64) {
            return static_cast<unsigned>(value);
        }
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::clamp(CPU_COUNT(&cpus), 1, 16));
}

bool EncodeFileInParallel(const Codec& codec, std::uint64_t wrap, const SlicedInput& input,
                          const Writer& write, const ParallelPlan& plan)
{
    std::uint64_t start = 0;
    std::uint64_t rest = 0;
    const TextEncoder sizer(codec, wrap);
    const std::size_t sliceSize = SliceWithinBudget(plan.sliceSize, 3, plan.threads, [&](std::size_t size) {
        return 2 * HeadRoom + size + sizer.MaxUpdateSize(size) + sizer.DigitRoomSize(size);
    });
    if (plan.threads < 2 || !RegularFileRest(input.fd, start, rest) || rest / sliceSize < 2) {
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(rest / sliceSize);
    const SlotSizes sizes{sliceSize, sizer.MaxUpdateSize(sliceSize), sizer.DigitRoomSize(sliceSize)};
    SlicesResult result{};
    {
        Slices slices(count, plan.threads, sizes, [&](std::size_t index, Slot& slot) {
            const std::uint64_t before = static_cast<std::uint64_t>(index) * sliceSize;
            const ssize_t got = ReadAt(input.fd, slot.in, sliceSize, start + before);
            if (got < 0 || static_cast<std::size_t>(got) < sliceSize) {
                slot.outcome = got < 0 ? Slot::Outcome::Failed : Slot::Outcome::Stop;
                slot.error = errno;
                return;
            }
            // Lines are counted from the start of the whole text, so the slice knows its own.
            TextEncoder encoder(codec, wrap, before / 3 * 4);
            slot.outSize = encoder.Update({slot.in, sliceSize}, slot.out.get(), slot.scratch.get());
            slot.outcome = Slot::Outcome::Done;
        });
        if (!slices.Started()) {
            return false;
        }
        result = slices.WriteInOrder([&](std::size_t, Slot& slot) {
            if (slot.outSize > 0) {
                write({slot.out.get(), slot.outSize});
            }
        });
    }
    if (result.end == Slot::Outcome::Failed) {
        throw SystemFailure(input.name, result.error);
    }
    // What no slice took (the last bytes, a file that turned out shorter or has grown) goes
    // through the stream, as it would have.
    const std::uint64_t done = static_cast<std::uint64_t>(result.done) * sliceSize;
    SeekTo(input, start + done);
    EncodeStream(codec, wrap, input.read, write, plan.blockSize, done / 3 * 4);
    return true;
}

bool DecodeFileInParallel(const Codec& codec, DecodeOptions options, const SlicedInput& input,
                          const Writer& write, const ParallelPlan& plan)
{
    const std::string_view key = codec.Key();
    const bool asciiKey = std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::uint64_t start = 0;
    std::uint64_t rest = 0;
    // Decoding from each of the first four characters on takes four times the room.
    const std::size_t sliceSize = SliceWithinBudget(plan.sliceSize, 1, plan.threads, [](std::size_t size) {
        return 2 * HeadRoom + size + 4 * (3 + Decoder::MaxUpdateSize(size));
    });
    if (plan.threads < 2 || options.strict || !asciiKey || !SkipsLineBreaks(codec)
        || !RegularFileRest(input.fd, start, rest)) {
        return false;
    }
    // A byte-order mark opens the text or nothing.
    char head[3];
    if (rest >= 3 && ReadAt(input.fd, head, 3, start) == 3 && std::string_view(head, 3) == "\xEF\xBB\xBF") {
        start += 3;
        rest -= 3;
    }
    if (rest / sliceSize < 2) {
        return false;
    }
    std::array<bool, 256> inKey{};
    for (const char c : key) {
        inKey[static_cast<unsigned char>(c)] = true;
    }
    const std::size_t count = static_cast<std::size_t>(rest / sliceSize);
    // Where a slice's groups begin depends on the length of all the text before it, which only
    // the slices before it know once they are read. So as not to wait for them, a slice decodes
    // its text from each of its first four characters on, and the writer, which takes the
    // slices in order, picks the one that begins where the groups stand, and decodes the group
    // that spans the two slices itself. While every slice's text is a whole number of groups
    // long, as in text without line breaks, the groups stand at each slice's start, and the
    // slices decode from there alone; after the first slice that shows otherwise, they decode
    // from all four, and the writer decodes any that a slice left out.
    std::atomic<bool> shifts = false;
    // Three bytes of room before each decoding, for the group that spans two slices.
    const std::size_t room = 3 + Decoder::MaxUpdateSize(sliceSize);
    SlicesResult result{};
    char carry[3];
    std::size_t carrySize = 0;
    {
        Slices slices(count, plan.threads, SlotSizes{sliceSize, 4 * room, 0}, [&](std::size_t index, Slot& slot) {
            const ssize_t got = ReadAt(input.fd, slot.in, sliceSize, start + static_cast<std::uint64_t>(index) * sliceSize);
            if (got < 0 || static_cast<std::size_t>(got) < sliceSize) {
                slot.outcome = got < 0 ? Slot::Outcome::Failed : Slot::Outcome::Stop;
                slot.error = errno;
                return;
            }
            std::size_t size = sliceSize;
            if (options.ignoreGarbage) {
                // Under an ASCII key no byte beyond ASCII is a digit, whatever character it is
                // part of, so each byte is skipped or kept on its own.
                std::size_t kept = 0;
                for (std::size_t i = 0; i < size; ++i) {
                    const char c = slot.in[i];
                    slot.in[kept] = c;
                    kept += inKey[static_cast<unsigned char>(c)];
                }
                size = kept;
            } else if (const TextScan scan = Scan(slot.in, size); scan.ascii) {
                if (scan.lineBreaks) {
                    size = WithoutLineBreaks(slot.in, size);
                }
            } else {
                // A character of several bytes may straddle slices: the stream reads on from here.
                slot.outcome = Slot::Outcome::Stop;
                return;
            }
            if (size % 4 != 0) {
                shifts.store(true, std::memory_order_relaxed);
            }
            const bool all = shifts.load(std::memory_order_relaxed);
            slot.textSize = size;
            for (std::size_t from = 0; from < 4; ++from) {
                slot.fromSize[from] = SIZE_MAX;
                if ((from == 0 || all) && from <= size) {
                    slot.fromSize[from] = codec.DecodeInto({slot.in + from, (size - from) / 4 * 4},
                                                           slot.out.get() + from * room + 3);
                }
            }
            slot.outcome = Slot::Outcome::Done;
        });
        if (!slices.Started()) {
            return false;
        }
        result = slices.WriteInOrder([&](std::size_t, Slot& slot) {
            const char* text = slot.in;
            const std::size_t size = slot.textSize;
            // The characters of this slice that finish the group the text before it began.
            const std::size_t finish = (4 - carrySize) % 4;
            if (size < finish) {
                std::memcpy(carry + carrySize, text, size);
                carrySize += size;
                return;
            }
            char* out = slot.out.get() + finish * room + 3;
            if (slot.fromSize[finish] == SIZE_MAX) {
                slot.fromSize[finish] = codec.DecodeInto({text + finish, (size - finish) / 4 * 4}, out);
            }
            std::size_t bytes = slot.fromSize[finish];
            if (carrySize > 0) {
                char group[4];
                std::memcpy(group, carry, carrySize);
                std::memcpy(group + carrySize, text, finish);
                char spanning[3];
                const std::size_t spanSize = codec.DecodeInto({group, 4}, spanning);
                out -= spanSize;
                std::memcpy(out, spanning, spanSize);
                bytes += spanSize;
            }
            if (bytes > 0) {
                write({out, bytes});
            }
            const std::size_t used = finish + (size - finish) / 4 * 4;
            carrySize = size - used;
            std::memcpy(carry, text + used, carrySize);
        });
    }
    if (result.end == Slot::Outcome::Failed) {
        throw SystemFailure(input.name, result.error);
    }
    // The stream goes on after the last slice written, with the characters it left.
    SeekTo(input, start + static_cast<std::uint64_t>(result.done) * sliceSize);
    DecodeStream(codec, options, input.read, write, plan.blockSize, std::string_view(carry, carrySize));
    return true;
}

} // namespace Tivrel::Cli
