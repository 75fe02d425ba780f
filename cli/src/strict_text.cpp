// SPDX-License-Identifier: MIT
#include "strict_text.h"

#include <algorithm>
#include <cstring>

namespace Tivrel::Cli {

std::size_t StrictText::Put(char c, std::uint64_t at, char* out)
{
    if (invalid_) {
        return 0;
    }
    text_[textSize_] = c;
    places_[textSize_++] = at;
    // Kept apart from places_, which Compare empties as groups match, so that Finish can still
    // name the place after the last character.
    lastPlace_ = at;
    if (++groupSize_ < 4) {
        return 0;
    }
    // A group that decodes to fewer than three bytes waits here; the next group's bytes then join
    // it, and their joint encoding exposes padding in mid-text.
    byteCount_ += codec_.DecodeInto({text_ + textSize_ - 4, 4}, bytes_ + byteCount_);
    groupSize_ = 0;
    return Compare(false, out);
}

std::size_t StrictText::Finish(char* out)
{
    if (invalid_) {
        return 0;
    }
    byteCount_ += codec_.DecodeInto({text_ + textSize_ - groupSize_, groupSize_}, bytes_ + byteCount_);
    groupSize_ = 0;
    std::size_t written = Compare(true, out);
    // Characters that decode to nothing (a tail of one) are not what encoding writes.
    if (!invalid_ && textSize_ > 0) {
        invalid_ = places_[0];
    }
    return written;
}

std::size_t StrictText::Compare(bool atEnd, char* out)
{
    std::size_t written = 0;
    // Before the end, fewer than three bytes cannot be judged, as their encoding depends on
    // whether more follow.
    while (!invalid_ && (byteCount_ >= 3 || (atEnd && byteCount_ > 0))) {
        const std::size_t take = std::min<std::size_t>(byteCount_, 3);
        char expected[4];
        codec_.EncodeInto({bytes_, take}, expected);
        std::size_t good = 4;
        for (std::size_t i = 0; i < 4 && good == 4; ++i) {
            if (i >= textSize_) {
                // The text ends where this character should stand.
                invalid_ = lastPlace_ + 1;
                good = i;
            } else if (text_[i] != expected[i]) {
                invalid_ = places_[i];
                good = i;
            }
        }
        // The first k characters of a group hold its first k - 1 bytes.
        const std::size_t pass = good == 4 ? take : std::min(take, good > 0 ? good - 1 : 0);
        // If the third character differs, good is 2 and pass is 1: one byte still goes out.
        std::memcpy(out + written, bytes_, pass);
        written += pass;
        if (good == 4) {
            std::memmove(bytes_, bytes_ + take, byteCount_ - take);
            byteCount_ -= take;
            // A full match means textSize_ is at least 4, so the subtraction cannot wrap; text_
            // and places_ must shift together.
            std::memmove(text_, text_ + 4, textSize_ - 4);
            std::memmove(places_, places_ + 4, (textSize_ - 4) * sizeof places_[0]);
            textSize_ -= 4;
        }
    }
    return written;
}

} // namespace Tivrel::Cli
