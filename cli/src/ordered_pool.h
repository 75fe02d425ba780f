// SPDX-License-Identifier: MIT
// The worker pool that codes a regular file slice by slice: each worker reads (pread) and codes
// slices of its own, and the writer hands their outputs on in order, so the output is byte for
// byte what one stream writes, and on a failure an exact prefix of it. Memory stays bounded: a
// fixed number of slots, each holding one slice in flight, are allocated before the workers
// start, so that the workers allocate nothing: a thread's first allocation would give it a heap
// of its own, which reserves far more address space than its slices take.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <sys/types.h>

namespace Tivrel::Cli {

// Room before and after a slice's bytes: page-sized, so that the bytes themselves are read into
// page-aligned memory, which the kernel fills fastest, with room for a look at their neighbours.
inline constexpr std::size_t HeadRoom = 4096;

// Memory that the slices in flight may take at once, whatever the plan asks, so that the tool's
// RSS stays well below 64 MiB for every file, key, wrapping and number of threads.
inline constexpr std::size_t InFlightBudget = 40 << 20;

// Slices in flight at once: one for each thread and two more, so that a thread finds a free slot
// while the writer still writes the slices before it.
constexpr std::size_t SlotsFor(unsigned threads) noexcept
{
    return std::size_t{threads} + 2;
}

// The slice size to use: wanted, or halved until all slots fit the budget, in whole units; 0 when
// not even one unit per slot fits. perSlot gives the memory of one slot for a slice size.
[[nodiscard]] std::size_t SliceWithinBudget(std::size_t wanted, std::size_t unit, unsigned threads,
                                            const std::function<std::size_t(std::size_t)>& perSlot);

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

// SlotMemory is the memory of one slice in flight: its bytes as read (with HeadRoom on each side),
// what they code to, and scratch room.
struct SlotMemory {
    Memory storage;
    char* in = nullptr;
    Memory out;
    Memory scratch;

    // Returns false where the memory cannot be had. Taken from malloc rather than new, whose
    // handler would end the tool: without slots, the streams take the file instead.
    bool Reserve(const SlotSizes& sizes) noexcept;
};

// How a slice ended.
enum class Outcome { Done, Stop, Failed };

// Reads size bytes at offset, across interrupted and partial reads; fewer only at the end of the
// file. Returns -1 with errno set on an error.
ssize_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset);

// The size of a regular file from the current offset of fd to its end, and that offset; false for
// any other file.
bool RegularFileRest(int fd, std::uint64_t& offset, std::uint64_t& rest);

// How the slices ended: all of them done, or the first that was not.
struct PoolResult {
    std::size_t done; // slices written, all before the first that was not done
    Outcome end;      // Done when all were, Stop also when the writer stopped
    int error;
};

// OrderedPool runs work over slices 0..count-1 on `threads` threads, a bounded number of slices
// in flight, and hands each slice in order to be written. The first slice that stops or fails,
// or that the writer declines, ends the run, and nothing after it is written. Each slot holds a
// Note of the job's own, which the work fills and the writer reads.
template <typename Note>
class OrderedPool {
public:
    struct Slot {
        SlotMemory memory;
        Note note{};
        Outcome outcome = Outcome::Done;
        int error = 0;
        // The slice that may take this slot next, and the last slice it finished; guarded by the
        // pool's mutex. Each slot has its own condition, so that a change wakes only the threads
        // that wait for this slot.
        std::size_t freeFor = 0;
        std::size_t doneWith = SIZE_MAX;
        std::condition_variable changed;
    };
    using Work = std::function<void(std::size_t index, Slot& slot)>;
    // Emit writes a slice's output and returns true, or returns false to end the run there.
    using Emit = std::function<bool(std::size_t index, Slot& slot)>;

    // The slots a run over count slices keeps: slice i takes slot i % SlotCount.
    [[nodiscard]] static std::size_t SlotCount(std::size_t count, unsigned threads) noexcept
    {
        return std::min(count, SlotsFor(threads));
    }

    OrderedPool(std::size_t count, unsigned threads, const SlotSizes& sizes, Work work)
        : count_(count), slots_(SlotCount(count, threads)), work_(std::move(work))
    {
        workers_.reserve(threads);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            slots_[i].freeFor = i;
            if (!slots_[i].memory.Reserve(sizes)) {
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
            if (::pthread_create(&worker, &attributes, &OrderedPool::ServeOn, this) != 0) {
                break;
            }
            workers_.push_back(worker);
        }
        (void)::pthread_attr_destroy(&attributes);
    }

    ~OrderedPool()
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

    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    [[nodiscard]] bool Started() const noexcept { return !workers_.empty(); }

    // Hands each slice, in order and once it is done, to emit.
    PoolResult WriteInOrder(const Emit& emit)
    {
        for (std::size_t i = 0; i < count_; ++i) {
            Slot& slot = slots_[i % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                slot.changed.wait(lock, [&] { return slot.doneWith == i; });
            }
            if (slot.outcome != Outcome::Done) {
                return {i, slot.outcome, slot.error};
            }
            if (!emit(i, slot)) {
                return {i, Outcome::Stop, 0};
            }
            {
                const std::lock_guard lock(mutex_);
                slot.freeFor = i + slots_.size();
            }
            slot.changed.notify_all();
        }
        return {count_, Outcome::Done, 0};
    }

private:
    // Each worker's stack. The coding needs little of it, and every stack takes its whole size of
    // address space, which under a limit (`ulimit -v`) the slices need more than the threads do.
    static constexpr std::size_t WorkerStackSize = 256 << 10;

    static void* ServeOn(void* pool) noexcept
    {
        static_cast<OrderedPool*>(pool)->Serve();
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

} // namespace Tivrel::Cli
