// SPDX-License-Identifier: MIT
#include "text_encoder.h"

#include <algorithm>
#include <cstring>

#include <tivrel/key_text.h>

namespace Tivrel::Cli {

TextEncoder::TextEncoder(const Codec& codec, std::uint64_t wrap, std::uint64_t charactersBefore)
    : groups_(codec), wrap_(wrap), column_(wrap != 0 ? charactersBefore % wrap : 0),
      wroteAny_(charactersBefore > 0),
      // An ASCII key's characters are their own UTF-8; any other key's bytes are written as
      // the UTF-8 of their code points.
      asUtf8_(std::any_of(codec.Key().begin(), codec.Key().end(),
                          [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
{
}

std::size_t TextEncoder::MaxUpdateSize(std::size_t pieceSize) const noexcept
{
    const std::size_t digits = Encoder::MaxUpdateSize(pieceSize);
    const std::size_t breaks = wrap_ != 0 ? static_cast<std::size_t>(digits / wrap_) + 1 : 0;
    return (asUtf8_ ? 2 * digits : digits) + breaks;
}

std::size_t TextEncoder::MaxFinishSize() const noexcept
{
    // A group of at most four characters, a line break within it and the final one.
    return (asUtf8_ ? 2 : 1) * Encoder::MaxFinishSize + 2;
}

std::size_t TextEncoder::Lay(std::string_view digits, char* out)
{
    if (!digits.empty()) {
        wroteAny_ = true;
    }
    std::size_t written = 0;
    while (!digits.empty()) {
        std::size_t run = digits.size();
        if (wrap_ != 0) {
            run = static_cast<std::size_t>(std::min<std::uint64_t>(run, wrap_ - column_));
        }
        if (asUtf8_) {
            written += Latin1ToUtf8Into(digits.substr(0, run), out + written);
        } else if (out + written != digits.data()) {
            std::memmove(out + written, digits.data(), run);
            written += run;
        } else {
            written += run;
        }
        digits.remove_prefix(run);
        if (wrap_ != 0) {
            column_ += run;
            if (column_ == wrap_) {
                out[written++] = '\n';
                column_ = 0;
            }
        }
    }
    return written;
}

std::size_t TextEncoder::DigitRoomSize(std::size_t pieceSize) const noexcept
{
    return !asUtf8_ && wrap_ == 0 ? 0 : Encoder::MaxUpdateSize(pieceSize);
}

std::size_t TextEncoder::Update(std::string_view piece, char* out)
{
    if (const std::size_t need = DigitRoomSize(piece.size()); need > digitsRoom_) {
        digits_.reset(new char[need]);
        digitsRoom_ = need;
    }
    return Update(piece, out, digits_.get());
}

std::size_t TextEncoder::Update(std::string_view piece, char* out, char* digitRoom)
{
    if (!asUtf8_ && wrap_ == 0) {
        // The digits are the text: no second copy.
        const std::size_t written = groups_.Update(piece, out);
        wroteAny_ = wroteAny_ || written > 0;
        return written;
    }
    const std::size_t size = groups_.Update(piece, digitRoom);
    return Lay({digitRoom, size}, out);
}

std::size_t TextEncoder::Finish(char* out)
{
    char last[Encoder::MaxFinishSize];
    std::size_t written = Lay({last, groups_.Finish(last)}, out);
    // A text that ends a line has its line break already.
    if (wroteAny_ && (wrap_ == 0 || column_ != 0)) {
        out[written++] = '\n';
    }
    return written;
}

} // namespace Tivrel::Cli
