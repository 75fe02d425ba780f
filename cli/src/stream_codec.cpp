#include "stream_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <tivrel/key_text.h>

#include "line_break.h"

namespace Tivrel::Cli {
namespace {

// Buffer is memory for one block and what the last block left: `room` bytes before Block(), and
// size bytes from it. Block() is at a page boundary, since the kernel copies into
// cache-line-aligned memory several times faster than into memory that is not: misaligned reads
// from the page cache cost this tool four times the system time.
class Buffer {
public:
    static constexpr std::size_t Alignment = 4096;

    Buffer(std::size_t room, std::size_t size) : storage_(room + size + Alignment)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(storage_.data()) + room;
        block_ = storage_.data() + room + (Alignment - start % Alignment) % Alignment;
    }

    [[nodiscard]] char* Block() const noexcept { return block_; }

private:
    std::vector<char> storage_;
    char* block_;
};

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
    // Up to two bytes of a group that a block cut off wait just before the next block.
    const Buffer source(2, blockSize);
    const Buffer digits(0, Codec::EncodedSize(2 + blockSize) + 1);
    const Buffer utf8(0, asUtf8 ? 2 * (Codec::EncodedSize(2 + blockSize) + 1) : 0);
    std::size_t carry = 0;
    for (;;) {
        const std::size_t got = read(source.Block(), blockSize);
        const bool atEnd = got == 0;
        const char* const start = source.Block() - carry;
        const std::size_t have = carry + got;
        // Only the input's end may leave a group short.
        const std::size_t now = atEnd ? have : have / 3 * 3;
        std::size_t size = codec.EncodeInto({start, now}, digits.Block());
        if (atEnd) {
            digits.Block()[size++] = '\n';
        }
        if (size > 0) {
            write(asUtf8 ? std::string_view(utf8.Block(),
                                            Latin1ToUtf8Into({digits.Block(), size}, utf8.Block()))
                         : std::string_view(digits.Block(), size));
        }
        if (atEnd) {
            return;
        }
        carry = have - now;
        std::memmove(source.Block() - carry, start + now, carry);
    }
}

void DecodeStream(const Codec& codec, const Reader& read, const Writer& write, std::size_t blockSize)
{
    blockSize = std::max<std::size_t>(blockSize, 1);
    const char foreign = codec.ForeignByte();
    // The encoder ends its text with a lone LF, so under a key that uses CR a final CR LF is a
    // digit and a line break.
    const bool crIsDigit = codec.Key().find('\r') != std::string_view::npos;
    // Before each new block wait the characters that the last block left after its last whole
    // group, then the raw bytes that it left. The raw bytes turn into characters where they
    // stand, right after the carried characters, so the text is never copied.
    const Buffer buffer(MaxTextCarry + MaxRawCarry, blockSize);
    const Buffer bytes(0, Codec::MaxDecodedSize(MaxTextCarry + MaxRawCarry + blockSize));
    std::size_t rawCarry = 0;
    std::size_t textCarry = 0;
    for (;;) {
        const std::size_t got = read(buffer.Block(), blockSize);
        const bool atEnd = got == 0;
        char* const raw = buffer.Block() - rawCarry;
        std::size_t rawSize = rawCarry + got;
        // The input's final line break is dropped from the raw bytes, before they become
        // characters: a character that has no byte of its own stands in as the codec's foreign
        // byte, which may be LF or CR, and must not be taken for a line break. Until the end is
        // known, the last two bytes wait, as they might be that line break.
        if (atEnd) {
            rawSize -= FinalLineBreakSize({raw, rawSize}, crIsDigit);
        }
        const std::size_t convertible = atEnd ? rawSize : rawSize - std::min<std::size_t>(rawSize, 2);
        const auto [consumed, written] = Utf8ToLatin1({raw, convertible}, foreign, raw, atEnd);
        const char* const text = raw - textCarry;
        const std::size_t textSize = textCarry + written;
        // Whole groups decode alike wherever the text is cut; only the end may hold a short one.
        const std::size_t now = atEnd ? textSize : textSize / 4 * 4;
        const std::size_t size = codec.DecodeInto({text, now}, bytes.Block());
        if (size > 0) {
            write({bytes.Block(), size});
        }
        if (atEnd) {
            return;
        }
        // The bytes left over move to just before the next block, and the characters left over
        // to just before them; the two may overlap, so the characters are set aside first.
        char textTail[MaxTextCarry];
        textCarry = textSize - now;
        std::memcpy(textTail, text + now, textCarry);
        rawCarry = rawSize - consumed;
        std::memmove(buffer.Block() - rawCarry, raw + consumed, rawCarry);
        std::memcpy(buffer.Block() - rawCarry - textCarry, textTail, textCarry);
    }
}

} // namespace Tivrel::Cli
