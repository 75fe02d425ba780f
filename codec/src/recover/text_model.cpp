// SPDX-License-Identifier: MIT
#include "text_model.h"

#include <cstring>
#include <stdexcept>

// The model file's bytes, generated from text_model.bin at build time.
extern "C" const unsigned char tivrel_text_model[];
extern "C" const std::size_t tivrel_text_model_size;

namespace Tivrel::Recover {
namespace {

constexpr std::size_t HeaderSize = 12;
constexpr std::size_t SlotSize = 256;
constexpr std::size_t CommonSize = 768;
constexpr std::size_t PairSize = 65536;
constexpr std::size_t LevelSize = 100 * 100 * 100 / 2;
constexpr float LevelStep = 0.8F;

std::uint32_t ReadU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16
           | std::uint32_t{p[3]} << 24;
}

std::uint8_t ByteClass(unsigned b)
{
    if (b >= 0x20 && b <= 0x7E) {
        return static_cast<std::uint8_t>(b - 0x20);
    }
    switch (b) {
    case 9:
        return 95;
    case 10:
        return 96;
    case 13:
        return 97;
    default:
        return b < 0x80 ? 98 : 99;
    }
}

} // namespace

TextModel::TextModel(std::span<const std::uint8_t> data)
{
    if (data.size() < HeaderSize || std::memcmp(data.data(), "TVLM", 4) != 0
        || ReadU32(data.data() + 4) != 1) {
        throw std::logic_error("the built-in text model is damaged");
    }
    filterBits_ = ReadU32(data.data() + 8);
    const std::size_t filterSize = std::size_t{1} << (filterBits_ - 3);
    if (filterBits_ < 3 || filterBits_ > 40
        || data.size() != HeaderSize + SlotSize + CommonSize + PairSize + LevelSize + filterSize) {
        throw std::logic_error("the built-in text model is damaged");
    }
    const std::uint8_t* p = data.data() + HeaderSize;
    for (std::size_t i = 0; i < SlotSize; ++i) {
        slot_[i] = static_cast<float>(static_cast<std::int8_t>(p[i])) / 8.0F;
    }
    p += SlotSize;
    for (std::size_t i = 0; i < common_.size(); ++i) {
        common_[i] = {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
    }
    p += CommonSize;
    for (std::size_t i = 0; i < PairSize; ++i) {
        pair_[i] = static_cast<float>(static_cast<std::int8_t>(p[i])) / 6.0F;
    }
    p += PairSize;
    levels_ = p;
    p += LevelSize;
    filter_ = p;
    for (unsigned level = 1; level < 16; ++level) {
        levelLog_[level] = (static_cast<float>(level) - 15.0F) * LevelStep;
    }
    for (unsigned b = 0; b < 256; ++b) {
        class_[b] = ByteClass(b);
    }
}

const TextModel& TextModel::Builtin()
{
    static const TextModel model({tivrel_text_model, tivrel_text_model_size});
    return model;
}

} // namespace Tivrel::Recover
