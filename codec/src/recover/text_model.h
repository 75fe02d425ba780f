// SPDX-License-Identifier: MIT
// The byte model of text that key recovery scores candidate keys with: how likely each byte is
// after the two before it, and whether the five bytes that it ends were seen in training text.
// scripts/train-text-model.py makes it; the library holds it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Tivrel::Recover {

class TextModel {
public:
    // The model built into the library.
    static const TextModel& Builtin();

    // The log-probability, in nats, that a group's slot (0..3) holds value (0..63) in text.
    [[nodiscard]] float SlotLog(unsigned slot, unsigned value) const noexcept
    {
        return slot_[slot * 64 + value];
    }

    // Score of the byte at p given the four before it (p[-4] to p[-1] must be readable): the
    // log-probability of p[0] after p[-2] and p[-1], with a bonus when p[-4..0] is a seen 5-gram.
    [[nodiscard]] float Score(const std::uint8_t* p) const noexcept
    {
        const unsigned b = p[-1];
        const unsigned c = p[0];
        float score = pair_[b * 256 + c];
        if ((b | c) < 0x80) {
            const std::size_t index =
                (std::size_t{class_[p[-2]]} * Classes + class_[b]) * Classes + class_[c];
            const unsigned level = (levels_[index >> 1] >> ((index & 1) * 4)) & 15;
            score = level != 0 ? levelLog_[level] : score + UnseenContext;
        }
        return FiveGramSeen(p - 4) ? score + FiveGramBonus : score;
    }

    [[nodiscard]] bool FiveGramSeen(const std::uint8_t* p) const noexcept
    {
        std::uint64_t h = 0;
        for (int i = 4; i >= 0; --i) {
            h = h << 8 | p[i];
        }
        const std::uint64_t a = (h * 0x9E3779B97F4A7C15ULL) >> (64 - filterBits_);
        const std::uint64_t b = (h * 0xC2B2AE3D27D4EB4FULL) >> (64 - filterBits_);
        return ((filter_[a >> 3] >> (a & 7)) & (filter_[b >> 3] >> (b & 7)) & 1) != 0;
    }

    // The most frequent trigrams of training text, most frequent first.
    [[nodiscard]] std::span<const std::array<std::uint8_t, 3>> CommonTrigrams() const noexcept
    {
        return common_;
    }

    static constexpr float FiveGramBonus = 1.5F;
    static constexpr float UnseenContext = -1.0F;

private:
    explicit TextModel(std::span<const std::uint8_t> data);

    static constexpr std::size_t Classes = 100;
    std::array<float, 256> slot_{};
    std::array<float, 65536> pair_{};
    std::array<float, 16> levelLog_{};
    std::array<std::uint8_t, 256> class_{};
    std::array<std::array<std::uint8_t, 3>, 256> common_{};
    const std::uint8_t* levels_ = nullptr;
    const std::uint8_t* filter_ = nullptr;
    unsigned filterBits_ = 0;
};

} // namespace Tivrel::Recover
