// SPDX-License-Identifier: MIT
// Where the groups of each slice of a text begin. A group of four kept characters may span two
// slices (or more, when a slice keeps fewer than four), so a slice's groups begin where the kept
// characters of all the text before it leave a group unfinished: the slices before it tell how
// many characters they keep as soon as they have read them, well before they are decoded, and a
// slice asks for its phase once it has read its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace Tivrel::Cli {

class PhasePicker {
public:
    explicit PhasePicker(std::size_t slices);

    // Tell says that slice index keeps `kept` characters.
    void Tell(std::size_t index, std::size_t kept);

    // TellStopped says that slice index will not be read, so that no slice after it needs a phase.
    void TellStopped(std::size_t index);

    // Phase waits until every slice before index has told, and returns how many kept characters
    // (0..3) the text before slice index leaves of an unfinished group; nothing when a slice
    // before it stopped or the picker was cancelled.
    [[nodiscard]] std::optional<unsigned> Phase(std::size_t index);

    // Cancel wakes every slice that waits, with nothing for an answer.
    void Cancel();

private:
    static constexpr std::uint8_t Untold = 0xFF;
    static constexpr std::uint8_t Stopped = 0xFE;

    void Advance();

    std::mutex mutex_;
    std::condition_variable told_;
    // For each slice, its kept characters modulo 4, or Untold, or Stopped.
    std::vector<std::uint8_t> phases_;
    // For each slice whose phase is known, the phase before it.
    std::vector<std::uint8_t> before_;
    // The first slice that has not told (or stopped), and the phase before it.
    std::size_t known_ = 0;
    unsigned phase_ = 0;
    bool stopped_ = false;
};

} // namespace Tivrel::Cli
