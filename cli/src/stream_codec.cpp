#include "stream_codec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <tivrel/key_text.h>

#include "line_break.h"

namespace Tivrel::Cli {
namespace {

// Reads until size bytes are in or the input ends; fewer than size bytes means it ended.
std::size_t ReadBlock(const Reader& read, char* buffer, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        const std::size_t n = read(buffer + filled, size - filled);
        if (n == 0) {
            break;
        }
        filled += n;
    }
    return filled;
}

// Moves the last `keep` of the first `size` bytes of buffer to its front.
void KeepTail(std::vector<char>& buffer, std::size_t size, std::size_t keep)
{
    std::memmove(buffer.data(), buffer.data() + size - keep, keep);
}

bool IsAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The most bytes that the end of one block can leave to the next when decoding: a final line
// break that may turn out to be the input's last (two bytes), and the start of a UTF-8 sequence
// that the block cuts off (three).
constexpr std::size_t MaxRawCarry = 2 + 3;

// The most characters of text left after the last whole group of a block.
constexpr std::size_t MaxTextCarry = 3;

} // namespace

void EncodeStream(const Codec& codec, const Reader& read, const Writer& write, std::size_t blockSize)
{
    blockSize = std::max<std::size_t>(blockSize, 1);
    // An ASCII key writes its bytes as they are; any other key writes each byte as UTF-8.
    const bool asUtf8 = !IsAscii(codec.Key());
    // Up to two bytes of a group that a block cut off wait at the front for the next block.
    std::vector<char> source(2 + blockSize);
    std::vector<char> digits(Codec::EncodedSize(source.size()) + 1);
    std::vector<char> utf8(asUtf8 ? 2 * digits.size() : 0);
    std::size_t carry = 0;
    for (;;) {
        const std::size_t got = ReadBlock(read, source.data() + carry, blockSize);
        const bool atEnd = got < blockSize;
        const std::size_t have = carry + got;
        // Only the input's end may leave a group short.
        const std::size_t now = atEnd ? have : have / 3 * 3;
        std::size_t size = codec.EncodeInto({source.data(), now}, digits.data());
        if (atEnd) {
            digits[size++] = '\n';
        }
        if (size > 0) {
            write(asUtf8 ? std::string_view(utf8.data(), Latin1ToUtf8Into({digits.data(), size}, utf8.data()))
                         : std::string_view(digits.data(), size));
        }
        if (atEnd) {
            return;
        }
        carry = have - now;
        KeepTail(source, have, carry);
    }
}

void DecodeStream(const Codec& codec, const Reader& read, const Writer& write, std::size_t blockSize)
{
    blockSize = std::max<std::size_t>(blockSize, 1);
    const char foreign = codec.ForeignByte();
    // One buffer holds the characters that the last block left after its last whole group, then
    // the raw bytes that it left, then the new block. The raw bytes turn into characters where
    // they stand, right after the carried characters, so the text is never copied.
    std::vector<char> buffer(MaxTextCarry + MaxRawCarry + blockSize);
    char* const raw = buffer.data() + MaxTextCarry;
    std::vector<char> bytes(Codec::MaxDecodedSize(buffer.size()));
    std::size_t rawCarry = 0;
    std::size_t textCarry = 0;
    for (;;) {
        const std::size_t got = ReadBlock(read, raw + rawCarry, blockSize);
        const bool atEnd = got < blockSize;
        std::size_t rawSize = rawCarry + got;
        // The input's final line break is dropped from the raw bytes, before they become
        // characters: a character that has no byte of its own stands in as the codec's foreign
        // byte, which may be LF or CR, and must not be taken for a line break. Until the end is
        // known, the last two bytes wait, as they might be that line break.
        if (atEnd) {
            rawSize -= FinalLineBreakSize({raw, rawSize});
        }
        const std::size_t convertible = atEnd ? rawSize : rawSize - std::min<std::size_t>(rawSize, 2);
        const auto [consumed, written] = Utf8ToLatin1({raw, convertible}, foreign, raw, atEnd);
        const char* const text = raw - textCarry;
        const std::size_t textSize = textCarry + written;
        // Whole groups decode alike wherever the text is cut; only the end may hold a short one.
        const std::size_t now = atEnd ? textSize : textSize / 4 * 4;
        const std::size_t size = codec.DecodeInto({text, now}, bytes.data());
        if (size > 0) {
            write({bytes.data(), size});
        }
        if (atEnd) {
            return;
        }
        // The raw bytes left over move to the front of their place, which the characters left
        // over may overlap, so those are set aside first and put just before them.
        char textTail[MaxTextCarry];
        textCarry = textSize - now;
        std::memcpy(textTail, text + now, textCarry);
        rawCarry = rawSize - consumed;
        std::memmove(raw, raw + consumed, rawCarry);
        std::memcpy(raw - textCarry, textTail, textCarry);
    }
}

} // namespace Tivrel::Cli
