// SPDX-License-Identifier: MIT
// Where two long byte strings part, for checks whose failure should name one offset instead of
// printing megabytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// FirstDifference returns the first offset at which a and b differ, counting the end of the
// shorter one as a difference, or std::string_view::npos when they are equal.
[[nodiscard]] inline std::size_t FirstDifference(std::string_view a, std::string_view b) noexcept
{
    const std::size_t common = std::min(a.size(), b.size());
    const auto parted =
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin());
    const auto offset = static_cast<std::size_t>(parted.first - a.begin());
    return offset == common && a.size() == b.size() ? std::string_view::npos : offset;
}
