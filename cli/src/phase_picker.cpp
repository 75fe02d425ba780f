// SPDX-License-Identifier: MIT
#include "phase_picker.h"

namespace Tivrel::Cli {

// Turns the kept counts of slices, told in any order, into running sums modulo 4 that waiting
// threads read, all under one mutex.
PhasePicker::PhasePicker(std::size_t slices) : phases_(slices, Untold), before_(slices + 1, 0)
{
}

// Runs with mutex_ held. A count told early stays in phases_ until every slice before it has told:
// counts 5 and 6 make before_ 0, 1, 3.
void PhasePicker::Advance()
{
    while (known_ < phases_.size() && phases_[known_] != Untold && !stopped_) {
        if (phases_[known_] == Stopped) {
            stopped_ = true;
            break;
        }
        phase_ = (phase_ + phases_[known_]) % 4;
        before_[++known_] = static_cast<std::uint8_t>(phase_);
    }
}

void PhasePicker::Tell(std::size_t index, std::size_t kept)
{
    {
        const std::lock_guard lock(mutex_);
        phases_[index] = static_cast<std::uint8_t>(kept % 4);
        Advance();
    }
    told_.notify_all();
}

void PhasePicker::TellStopped(std::size_t index)
{
    {
        const std::lock_guard lock(mutex_);
        phases_[index] = Stopped;
        Advance();
    }
    told_.notify_all();
}

std::optional<unsigned> PhasePicker::Phase(std::size_t index)
{
    std::unique_lock lock(mutex_);
    told_.wait(lock, [&] { return known_ >= index || stopped_; });
    // Tests known_, not stopped_, so a phase settled before a stop or cancel is still returned.
    if (known_ < index) {
        return std::nullopt;
    }
    return before_[index];
}

void PhasePicker::Cancel()
{
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    told_.notify_all();
}

} // namespace Tivrel::Cli
