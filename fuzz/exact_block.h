// SPDX-License-Identifier: MIT
// A heap block that ends exactly where the memory a call may touch ends, so that AddressSanitizer
// reports a read or write even one byte too far. The usable part starts at a chosen offset inside
// the block, so calls also see addresses of every alignment.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class ExactBlock {
public:
    ExactBlock(std::size_t offset, std::size_t size)
        : block_(new char[offset + size]), offset_(offset), size_(size)
    {
        // A pattern, so that a result read from bytes the call never wrote is unlikely to match.
        std::memset(block_.get(), 0xA5, offset + size);
    }

    // A copy of bytes placed at offset.
    ExactBlock(std::size_t offset, std::string_view bytes) : ExactBlock(offset, bytes.size())
    {
        if (!bytes.empty()) {
            std::memcpy(data(), bytes.data(), bytes.size());
        }
    }

    char* data() { return block_.get() + offset_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {block_.get() + offset_, size_}; }

private:
    std::unique_ptr<char[]> block_;
    std::size_t offset_;
    std::size_t size_;
};
