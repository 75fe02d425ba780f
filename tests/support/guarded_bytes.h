// SPDX-License-Identifier: MIT
// Memory with an inaccessible page on either side, so that a read one byte in front of a string
// placed flush against the first, or one byte past a string placed flush against the second,
// faults: a check that holds for loops a sanitizer does not see into, such as code written in
// assembly.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <string_view>

class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t capacity)
        : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
          capacity_((capacity + page_ - 1) / page_ * page_), size_(capacity_ + 2 * page_)
    {
        void* const p =
            mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        base_ = static_cast<char*>(p);
        if (mprotect(base_, page_, PROT_NONE) != 0
            || mprotect(base_ + page_ + capacity_, page_, PROT_NONE) != 0) {
            munmap(base_, size_);
            throw std::bad_alloc();
        }
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    ~GuardedBytes() { munmap(base_, size_); }

    std::size_t Capacity() const noexcept { return capacity_; }

    // A copy of s that starts right after the first inaccessible page, or that ends right in
    // front of the second; s must fit in Capacity().
    std::string_view AtStart(std::string_view s) noexcept { return Place(s, base_ + page_); }
    std::string_view AtEnd(std::string_view s) noexcept
    {
        return Place(s, base_ + page_ + capacity_ - s.size());
    }

private:
    static std::string_view Place(std::string_view s, char* at) noexcept
    {
        std::copy(s.begin(), s.end(), at);
        return {at, s.size()};
    }

    std::size_t page_;
    std::size_t capacity_;
    std::size_t size_;
    char* base_ = nullptr;
};
