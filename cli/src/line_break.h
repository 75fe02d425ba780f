// The one line break that ends a line of text in a file: LF, or CR LF as some systems write it.
#pragma once

#include <cstddef>
#include <string_view>

namespace Tivrel::Cli {

// FinalLineBreakSize returns how many bytes at the end of text are its final line break: 2 for
// CR LF, 1 for a lone LF, 0 when text does not end in LF. Where CR is a character of the text's
// own (a key may use it as a digit), only the LF is a line break: taking the CR too would drop a
// character that the writer meant.
[[nodiscard]] constexpr std::size_t FinalLineBreakSize(std::string_view text, bool crIsText = false) noexcept
{
    if (!text.ends_with('\n')) {
        return 0;
    }
    return !crIsText && text.ends_with("\r\n") ? 2 : 1;
}

} // namespace Tivrel::Cli
