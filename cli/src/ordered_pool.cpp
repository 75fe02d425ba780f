// SPDX-License-Identifier: MIT
#include "ordered_pool.h"

#include <cerrno>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "parallel_file.h"

namespace Tivrel::Cli {

// Settles what a parallel run needs beforehand: the number of threads, a slice size that fits the
// budget, each slot's memory and the stretch of file to cover. RegularFileRest gives the offset
// from which EncodeFileInParallel counts its slices, and ReadAt fetches them. As pread leaves the
// descriptor's own offset alone, workers can share one descriptor.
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

std::size_t SliceWithinBudget(std::size_t wanted, std::size_t unit, unsigned threads,
                              const std::function<std::size_t(std::size_t)>& perSlot)
{
    // With unit 57, a wanted size of 1000 becomes 969, and one of 40 is raised to 57. The unit
    // must not be 0.
    std::size_t size = std::max(wanted / unit * unit, unit);
    while (size > unit && SlotsFor(threads) * perSlot(size) > InFlightBudget) {
        size = std::max(size / 2 / unit * unit, unit);
    }
    return SlotsFor(threads) * perSlot(size) > InFlightBudget ? 0 : size;
}

bool SlotMemory::Reserve(const SlotSizes& sizes) noexcept
{
    // Left unset: the slice's read and its coding fill what is used.
    storage.reset(static_cast<char*>(std::malloc(HeadRoom + sizes.in + HeadRoom)));
    // At least one byte, since malloc(0) may return null, which would pass for exhausted memory.
    out.reset(static_cast<char*>(std::malloc(std::max<std::size_t>(sizes.out, 1))));
    scratch.reset(static_cast<char*>(std::malloc(std::max<std::size_t>(sizes.scratch, 1))));
    if (!storage || !out || !scratch) {
        return false;
    }
    // An address 16 bytes past a page boundary moves on by 4080; the outer remainder keeps an
    // aligned one where it is.
    const auto start = reinterpret_cast<std::uintptr_t>(storage.get()) + HeadRoom;
    in = storage.get() + HeadRoom + (HeadRoom - start % HeadRoom) % HeadRoom;
    return true;
}

ssize_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n =
            ::pread(fd, buffer + filled, size - filled, static_cast<off_t>(offset + filled));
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

bool RegularFileRest(int fd, std::uint64_t& offset, std::uint64_t& rest)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    // Past the end, the subtraction below would go negative and wrap to a huge rest.
    if (at < 0 || at > status.st_size) {
        return false;
    }
    offset = static_cast<std::uint64_t>(at);
    rest = static_cast<std::uint64_t>(status.st_size - at);
    return true;
}

} // namespace Tivrel::Cli
