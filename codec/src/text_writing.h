// SPDX-License-Identifier: MIT
// The writing of encoded text with options (<tivrel/text.h>): the codec's digits laid out in
// lines and in UTF-8, for Codec::Encode with options and for the Encoder.
#pragma once

#include <tivrel/codec.h>
#include <tivrel/text.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace Tivrel::detail {

class TextWriting {
public:
    TextWriting(const Codec& codec, const WriteOptions& options);

    // Whether options ask for anything beyond byte text on one line.
    [[nodiscard]] static bool Needed(const WriteOptions& options) noexcept
    {
        return options.form != TextForm::Bytes || options.lineWidth != 0 || options.finalLineBreak;
    }

    // The most bytes that Encode writes for digits characters, line breaks and all, wherever the
    // line stands, and the final line break; SIZE_MAX when that does not fit.
    [[nodiscard]] std::size_t Room(std::size_t digits) const noexcept;

    // The exact size of a whole text of digits characters, or SIZE_MAX when it does not fit.
    [[nodiscard]] std::size_t TextSize(std::size_t digits) const noexcept;

    // Encode writes the encoding of source (all of it, ending like the source does) laid out from
    // where the text so far stands, and returns its size.
    std::size_t Encode(std::string_view source, char* out) noexcept;

    // End writes the final line break if the options ask for one and the text has a character,
    // returns its size, and readies the layout for a new text.
    std::size_t End(char* out) noexcept;

private:
    // Lays digits (one byte each) out into lines of text.
    std::size_t Lay(const char* digits, std::size_t size, char* out) noexcept;

    Codec codec_;
    WriteOptions options_;
    // Whether some digit takes two bytes.
    bool wide_ = false;
    std::array<bool, 256> twoBytes_{};
    std::size_t column_ = 0;
    bool wroteAny_ = false;
    std::unique_ptr<char[]> digits_;
};

} // namespace Tivrel::detail
