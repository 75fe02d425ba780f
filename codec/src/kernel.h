// The kernel table: each kernel is a name, a test of whether the CPU can run it, and its loops.
//
// A kernel's loops handle whole blocks only and move the caller's pointers on to where they
// stopped; the shared plain code in codec.cpp does everything else: the tail after the last whole
// block, and on decoding every block that holds a pad character.
#pragma once

#include <tivrel/codec.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kernel_tables.h"

namespace Tivrel::detail {

// Encodes whole groups of three bytes from in, block by block, while a whole block (and the
// kernel's read-ahead) remains before end, and writes four digits per group at out.
using EncodeBlocks = void (*)(const KernelTables& tables, const std::uint8_t*& in,
                              const std::uint8_t* end, char*& out) noexcept;

// Decodes whole blocks of four-character groups from in while a whole block remains before end
// and its vector store fits before outEnd. Returns true when it stopped in front of a block that
// holds a pad character (which the plain rules must read), false when it ran out of room.
using DecodeBlocks = bool (*)(const KernelTables& tables, const std::uint8_t*& in,
                              const std::uint8_t* end, std::uint8_t*& out,
                              const std::uint8_t* outEnd) noexcept;

struct Kernel {
    std::string_view name;
    bool (*supported)() noexcept;
    // Both are null for the plain kernel, which is the shared code alone.
    EncodeBlocks encode;
    DecodeBlocks decode;
    // The shortest source and text that the loops take a block of (for decoding, the text whose
    // MaxDecodedSize holds the block's vector store). Shorter input goes straight to the shared
    // code, without the loops' cost of loading their tables first.
    std::size_t encodeMinimum;
    std::size_t decodeMinimum;
};

// The kernels of this build, best first.
std::span<const Kernel> Kernels() noexcept;

// The named kernel if this build holds it and the CPU runs it, else nullptr.
const Kernel* FindKernel(std::string_view name) noexcept;

// The first kernel of Kernels() that the CPU runs.
const Kernel& Best() noexcept;

// Builds the kernels' tables from a key's digit and value tables.
KernelTables BuildKernelTables(const std::array<char, KeySize>& digits,
                               const std::array<std::uint8_t, 256>& values) noexcept;

// The decode chain sizes that the kernels have loops for. The first chain runs 1 to 8 rows; the
// second runs none or a number from this list, so a key that needs three rows there runs four.
inline constexpr std::array<std::uint8_t, 5> SecondChainSizes = {0, 2, 4, 6, 8};

// The index of a pair of chain sizes among the kernels' decode loops: 8 first sizes times the
// second sizes.
constexpr std::size_t DecodeShape(std::size_t firstRows, std::size_t secondRows) noexcept
{
    return (firstRows - 1) * SecondChainSizes.size() + secondRows / 2;
}
inline constexpr std::size_t DecodeShapes = 8 * SecondChainSizes.size();

// The numbers of groups the hashed decode loops exist for.
inline constexpr std::size_t MinHashGroups = 4;
inline constexpr std::size_t MaxHashGroups = 6;

// The most runs below the split, and the most bytes with an offset of their own, that the loops
// for keys made of runs exist for.
inline constexpr std::size_t MaxEncodeRuns = 4;
inline constexpr std::size_t MaxOddBytes = 2;

// After the optimistic decode of such a key meets a block with a byte other than a digit, the
// general loop reads at least MinGeneralSpan characters, twice as many each time the optimistic
// loop fails again at once, up to MaxGeneralSpan.
inline constexpr std::ptrdiff_t MinGeneralSpan = 64;
inline constexpr std::ptrdiff_t MaxGeneralSpan = 4096;

#if defined(TIVREL_X86_KERNELS)
namespace ssse3 {
bool Supported() noexcept;
void Encode(const KernelTables&, const std::uint8_t*&, const std::uint8_t*, char*&) noexcept;
bool Decode(const KernelTables&, const std::uint8_t*&, const std::uint8_t*, std::uint8_t*&,
            const std::uint8_t*) noexcept;
} // namespace ssse3

namespace avx2 {
bool Supported() noexcept;
void Encode(const KernelTables&, const std::uint8_t*&, const std::uint8_t*, char*&) noexcept;
bool Decode(const KernelTables&, const std::uint8_t*&, const std::uint8_t*, std::uint8_t*&,
            const std::uint8_t*) noexcept;
} // namespace avx2
#endif

} // namespace Tivrel::detail
