// SPDX-License-Identifier: MIT
// The bit movement that every lookup shares: source bytes to six-bit values for encoding, six-bit
// values to bytes for decoding, and the high nibbles that the decode lookups index by.
//
// Internal linkage, like every header the kernel files share: each kernel file is compiled for
// its own instruction set, so no instantiation made in one may be the copy another one runs.
#pragma once

#include <cstdint>

namespace Tivrel::detail {
namespace {

// Each group of three bytes x, y, z is spread over one 32-bit lane as the bytes y, x, z, y, so
// that the lane's low half reads x:y and its high half y:z as 16-bit numbers. The four six-bit
// values then sit at fixed bit positions and two multiplies move each to the bottom of its byte:
//
//     low half  x:y = q0 (bits 15..10) q1 (bits 9..4) ...
//     high half y:z = ... q2 (bits 11..6) q3 (bits 5..0)
//
// q0 and q2 go to the bottom of bytes 0 and 2 by multiplying by 2^6 and 2^10 and keeping the high
// half, q1 and q3 to the bottom of bytes 1 and 3 by multiplying by 2^4 and 2^8 and keeping the
// low half. The masks and multipliers, per 32-bit lane:
inline constexpr int EvenFieldsMask = 0x0FC0FC00;
inline constexpr int EvenFieldsMultipliers = 0x04000040;
inline constexpr int OddFieldsMask = 0x003F03F0;
inline constexpr int OddFieldsMultipliers = 0x01000010;

template <typename Ops>
typename Ops::V SixBitValues(typename Ops::V spread)
{
    const auto q0q2 = Ops::MulHiU16(Ops::And(spread, Ops::Set32(EvenFieldsMask)),
                                    Ops::Set32(EvenFieldsMultipliers));
    const auto q1q3 =
        Ops::MulLo16(Ops::And(spread, Ops::Set32(OddFieldsMask)), Ops::Set32(OddFieldsMultipliers));
    return Ops::Or(q0q2, q1q3);
}

// Joins four six-bit values a, b, c, d per 32-bit lane into the three bytes they stand for, and
// those of the whole block into its first Ops::Bytes bytes:
//
//     lane (little-endian bytes)   00aaaaaa 00bbbbbb 00cccccc 00dddddd
//     pairs (16-bit, a * 64 + b)   0000aaaa aabbbbbb   0000cccc ccdddddd
//     groups (32-bit, ab * 4096 + cd)   00000000 aaaaaabb bbbbcccc ccdddddd
//
// so each lane's low three bytes hold the group's three bytes, last first, which GatherGroups
// puts in order.
template <typename Ops>
typename Ops::V PackGroups(typename Ops::V values)
{
    const auto pairs = Ops::MulAddU8(values, Ops::Set32(0x01400140));
    const auto groups = Ops::MulAdd16(pairs, Ops::Set32(0x00011000));
    return Ops::GatherGroups(groups);
}

// Each byte's high four bits at the bottom of the byte, under the next byte's low four bits,
// which the callers mask off. The loop that looks up two blocks per turn (Paired, by the
// lookups' InPairs), whose speed is how many operations run at once, takes them by the operation
// that Ops runs beside the shuffles; the blocks one at a time, which wait on each operation's
// latency, by the shift.
template <typename Ops, bool Paired>
typename Ops::V HighNibbles(typename Ops::V chars)
{
    if constexpr (Paired) {
        return Ops::ShiftRight16By4BesideShuffles(chars);
    } else {
        return Ops::ShiftRight16By4(chars);
    }
}

} // namespace
} // namespace Tivrel::detail
