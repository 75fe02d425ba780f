// SPDX-License-Identifier: MIT
// The contract between a kernel's vector operations and the loops that run over them: what a type
// Ops must hold for KernelOf<Ops> (kernel_of.h) to make a kernel of it. A member that is missing,
// or has another type, fails the one constraint of KernelOf with the requirement that names it,
// instead of an error deep in some loop. The 128-bit operations (ops128.h) and the 256-bit ones
// (ops256.h) meet it.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

namespace Tivrel::detail {

// The choices of a kernel that only a measurement on a CPU can make, apart from its operations:
// Ops::Tuning. Every kernel states each of them; docs/kernel-tuning.md records what was measured.
template <typename T>
concept KernelTuning = requires
{
    // The source size from which encoding writes its output past the caches (StoreStreaming);
    // 0 for never.
    {
        T::StreamingSize
        } -> std::convertible_to<std::ptrdiff_t>;
    // Whether encoding by table overlaps the lookups of some blocks with the values of others
    // (EncodeOverlapped), instead of four whole blocks per turn.
    {
        T::OverlapTableEncode
        } -> std::convertible_to<bool>;
    // The source size from which encoding runs the loop written out by hand (Ops::EncodeTurns);
    // 0 for a kernel without one.
    {
        T::HandLoopSize
        } -> std::convertible_to<std::ptrdiff_t>;
    // How far ahead of each pair of blocks decoding asks for the text (0: not at all), and from
    // what text size on.
    {
        T::DecodePrefetch
        } -> std::convertible_to<std::ptrdiff_t>;
    {
        T::DecodePrefetchFrom
        } -> std::convertible_to<std::ptrdiff_t>;
    // Whether decoding by chains or by the hashed table loads each pair of blocks a turn ahead.
    {
        T::DecodeLoadsAhead
        } -> std::convertible_to<bool>;
};

// The operations on one block, which the 128-bit steps at the end of every input need too.
template <typename O>
concept BlockOps = requires(typename O::V v, const std::uint8_t* in, void* out, char c, int i,
                            std::ptrdiff_t n)
{
    typename O::V;
    // Decoding, Block characters to Bytes bytes per block; encoding, Bytes source bytes to Block
    // digits.
    {
        O::Block
        } -> std::convertible_to<std::ptrdiff_t>;
    {
        O::Bytes
        } -> std::convertible_to<std::ptrdiff_t>;
    // What the first encoding block reads from its start on, and what every later one needs from
    // its start on when it reads from 4 in front of it.
    {
        O::SourceRead
        } -> std::convertible_to<std::ptrdiff_t>;
    {
        O::SourceReadBehind
        } -> std::convertible_to<std::ptrdiff_t>;
    // How far a decoding block's StoreGroups writes.
    {
        O::StoreSpan
        } -> std::convertible_to<std::ptrdiff_t>;
    // Whether Blend exists (the decode lookups then pick rows by trees of blends).
    {
        O::CanBlend
        } -> std::convertible_to<bool>;

    // Loads and stores. Row: a 16-byte table row, in every 128-bit lane.
    {
        O::Row(in)
        } -> std::same_as<typename O::V>;
    {
        O::Load(in)
        } -> std::same_as<typename O::V>;
    {
        O::LoadSource(in)
        } -> std::same_as<typename O::V>;
    {
        O::LoadSourceBehind(in)
        } -> std::same_as<typename O::V>;
    O::Store(out, v);
    O::StoreStreaming(out, v);
    O::FenceStreaming();
    O::StoreGroups(out, v);
    O::StoreBytes(out, v);
    {
        O::KeepFirst(n)
        } -> std::same_as<typename O::V>;

    // Byte and word arithmetic, in the intrinsics' meaning.
    {
        O::Zero()
        } -> std::same_as<typename O::V>;
    {
        O::Set8(c)
        } -> std::same_as<typename O::V>;
    {
        O::Set32(i)
        } -> std::same_as<typename O::V>;
    {
        O::And(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::AndNot(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::Or(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::Xor(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::Add8(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::Sub8(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::AddSatU8(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::SubSatU8(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::MaxU8(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::MinU8(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::Equal8(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::Greater8(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::ShiftRight16By4(v)
        } -> std::same_as<typename O::V>;
    {
        O::ShiftRight16By4BesideShuffles(v)
        } -> std::same_as<typename O::V>;
    {
        O::Shuffle(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::MulHiU16(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::MulLo16(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::MulAddU8(v, v)
        } -> std::same_as<typename O::V>;
    {
        O::MulAdd16(v, v)
        } -> std::same_as<typename O::V>;
    // Whether a & b is zero; whether every bit of a is one of b.
    {
        O::TestZero(v, v)
        } -> std::convertible_to<bool>;
    {
        O::TestWithin(v, v)
        } -> std::convertible_to<bool>;

    // The byte orders of bits.h: source groups spread for SixBitValues, the last ones of a source
    // that ends in a short group, and decoded groups gathered.
    {
        O::SpreadGroups(v)
        } -> std::same_as<typename O::V>;
    {
        O::SpreadGroupsBehind(v)
        } -> std::same_as<typename O::V>;
    {
        O::template SpreadGroupsEnding<1>(v)
        } -> std::same_as<typename O::V>;
    {
        O::template SpreadGroupsEnding<2>(v)
        } -> std::same_as<typename O::V>;
    {
        O::GatherGroups(v)
        } -> std::same_as<typename O::V>;
}
&&(!O::CanBlend || requires(typename O::V v) {
    // The bytes of b where mask has bit 7, else those of a.
    {
        O::Blend(v, v, v)
        } -> std::same_as<typename O::V>;
});

// A kernel's operations: its blocks, the 128-bit steps for what remains after them (Ops::Half,
// itself when the blocks are 128 bits), and its tuning. Blocks wider than the steps also end a
// source by one block that ends with it.
template <typename O>
concept VectorOps = BlockOps<O> && BlockOps<typename O::Half> && O::Half::Block == 16
                    && KernelTuning<typename O::Tuning>
                    && (O::Block == O::Half::Block || requires(typename O::V v,
                                                               const std::uint8_t* end) {
                           { O::template LoadSourceEnding<0>(end) } -> std::same_as<typename O::V>;
                           { O::template LoadSourceEnding<1>(end) } -> std::same_as<typename O::V>;
                           { O::template LoadSourceEnding<2>(end) } -> std::same_as<typename O::V>;
                           { O::template SpreadGroupsEnding<0>(v) } -> std::same_as<typename O::V>;
                       })
                    // The loop written out by hand, for a kernel whose tuning runs one.
                    && (O::Tuning::HandLoopSize == 0 || requires { &O::template EncodeTurns<0>; });

} // namespace Tivrel::detail
