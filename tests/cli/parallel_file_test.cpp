// SPDX-License-Identifier: MIT
#include "parallel_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "file_io.h"
#include "stream_codec.h"
#include "test_keys.h"

namespace {

using Tivrel::Codec;
using namespace Tivrel::Cli;

// A file in the temporary directory that holds given bytes, removed at the end of the test.
class TempFile {
public:
    // Owns one file on disk from construction to destruction. The write has to be complete before
    // the constructor returns, since the tests open the file again by its path.
    explicit TempFile(const std::string& bytes)
    {
        // mkstemp overwrites the six X's in place with the name it chose, so this must be a
        // writable array, and path_ can be set only after the call.
        char name[] = "/tmp/tivrel-parallel-XXXXXX";
        const int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        path_ = name;
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // file under the other.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    [[nodiscard]] const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Takes one draw from rng per byte and keeps its low eight bits. With the fixed seeds of the tests
// each run gets the same bytes, as long as the order of the draws stays.
std::string RandomBytes(std::mt19937& rng, std::size_t size)
{
    std::string bytes(size, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(rng());
    }
    return bytes;
}

// What the stream writes for input, read in one piece.
template <typename Stream>
std::string Streamed(Stream stream, const std::string& input)
{
    // Shared with the reader by reference: it moves on with each read, and once it reaches the
    // input's size the reader returns 0, which is the end of input.
    std::size_t at = 0;
    const Reader read = [&](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, input.size() - at);
        std::copy_n(input.data() + at, n, buffer);
        at += n;
        return n;
    };
    std::string output;
    const Writer write = [&](std::string_view bytes) { output += bytes; };
    stream(read, write);
    return output;
}

// Runs a parallel coder over the file at path from offset on; returns whether it took the file,
// and what it wrote.
template <typename Parallel>
std::pair<bool, std::string> Sliced(Parallel parallel, const std::string& path, off_t offset = 0)
{
    InputFile file(path);
    // The coder gets the open descriptor and no offset of its own, so the descriptor's position is
    // what tells it where the input starts.
    EXPECT_EQ(::lseek(file.Descriptor(), offset, SEEK_SET), offset);
    const Reader read = [&](char* buffer, std::size_t size) { return file.Read(buffer, size); };
    std::string output;
    const Writer write = [&](std::string_view bytes) { output += bytes; };
    const bool took = parallel(SlicedInput{file.Descriptor(), file.Name(), read}, write);
    return {took, output};
}

struct Plan {
    unsigned threads;
    std::size_t slice;
    std::size_t block;
};

// Slices of 4, 7, 64 and 1000 bytes are no multiple of 3, and blocks come both larger than a slice
// (5 against 3) and smaller (3 against 7).
const std::vector<Plan> plans = {{2, 3, 5}, {3, 4, 7}, {4, 6, 64}, {5, 7, 3}, {8, 64, 100}, {16, 1000, 4096}};

const std::vector<std::uint64_t> wraps = {0, 1, 4, 76};

TEST(ParallelFile, EncodesAsTheStreamDoesForEveryPlanKeyAndWidth)
{
    std::mt19937 rng(31);
    for (const auto& [name, key] : TestKeys::All()) {
        const Codec codec(key);
        // 6 bytes are the least that make two slices of 3; 7 and 8 leave one and two bytes over,
        // so the last group is a partial one.
        for (const std::size_t size : {6, 7, 8, 100, 5000}) {
            const std::string source = RandomBytes(rng, size);
            const TempFile file(source);
            for (const std::uint64_t wrap : wraps) {
                // Under such a key a line break is also a digit, so wrapped text would be
                // ambiguous.
                if (wrap != 0 && key.find_first_of("\r\n") != std::string::npos) {
                    continue;
                }
                const std::string expected = Streamed(
                    [&](const Reader& r, const Writer& w) { EncodeStream(codec, wrap, r, w); }, source);
                for (const Plan plan : plans) {
                    const auto [took, output] = Sliced(
                        [&](const SlicedInput& in, const Writer& w) {
                            return EncodeFileInParallel(codec, wrap, in, w, {plan.threads, plan.slice, plan.block});
                        },
                        file.Path());
                    // Encoding slices are rounded down to whole 3-byte groups, but never below 3,
                    // and the file is taken only if two whole ones fit. With a slice of 7, rounded
                    // to 6, 8 bytes give 8 / 6 = 1 and are refused, while 100 give 16 and are
                    // taken.
                    ASSERT_EQ(took, size / std::max<std::size_t>(plan.slice / 3 * 3, 3) >= 2)
                        << name << ", " << size << " bytes, slices of " << plan.slice;
                    if (took) {
                        ASSERT_EQ(output, expected) << name << ", " << size << " bytes, lines of " << wrap
                                                    << ", " << plan.threads << " threads, slices of " << plan.slice;
                    }
                }
            }
        }
    }
}

TEST(ParallelFile, StartsAtTheFilesOffset)
{
    std::mt19937 rng(32);
    const std::string source = RandomBytes(rng, 1000);
    const TempFile file(source);
    const Codec codec(TestKeys::Rfc4648);
    // Offsets 1 and 2 are no multiple of 3, so the output matches only if groups are counted from
    // the offset and not from the start of the file.
    for (const off_t offset : {1, 2, 3, 500}) {
        const auto [took, output] = Sliced(
            [&](const SlicedInput& in, const Writer& w) { return EncodeFileInParallel(codec, 0, in, w, {3, 30, 7}); },
            file.Path(), offset);
        EXPECT_TRUE(took);
        EXPECT_EQ(output, codec.Encode(source.substr(static_cast<std::size_t>(offset))) + "\n") << offset;
    }
}

// Texts whose reading cuts across slices: wrapped lines, CR LF, a byte-order mark, concatenated
// encodings, characters beyond ASCII (where the slices hand over to the stream), garbage.
std::vector<std::string> Texts(const Codec& codec, std::mt19937& rng)
{
    std::vector<std::string> texts;
    for (const std::size_t size : {30, 31, 32, 700}) {
        const std::string digits = codec.Encode(RandomBytes(rng, size));
        std::string wrapped;
        std::string crlf;
        // 19 is no multiple of 4, so line breaks fall inside groups: the first comes after the
        // third digit of the fifth group.
        for (std::size_t at = 0; at < digits.size(); at += 19) {
            wrapped += digits.substr(at, 19) + "\n";
            crlf += digits.substr(at, 19) + "\r\n";
        }
        texts.push_back(digits);
        texts.push_back(wrapped);
        texts.push_back(crlf);
        texts.push_back("\xEF\xBB\xBF" + wrapped);
        texts.push_back(wrapped + wrapped);
        // With slices of 3 the first 16 hold nothing but line breaks, so a slice may yield no
        // digit at all.
        texts.push_back(std::string(50, '\n') + digits);
        std::string foreign = wrapped;
        foreign.insert(foreign.size() / 2, "\xC3\xA9");
        texts.push_back(foreign);
        // The three bytes of this character take places 3 to 5, so slices of 4 cut it after its
        // first byte.
        foreign.insert(3, "\xE2\x82\xAC");
        texts.push_back(foreign);
        std::string garbage = crlf;
        // Each insertion lengthens the text by one while the position moves on by 1 to 9, so a
        // step of 1 gains nothing and the longer ones bring the loop to its end.
        for (std::size_t at = 0; at < garbage.size(); at += 1 + rng() % 9) {
            garbage.insert(at, 1, rng() % 2 != 0 ? '!' : ' ');
        }
        texts.push_back(garbage);
    }
    return texts;
}

TEST(ParallelFile, DecodesAsTheStreamDoesForEveryPlan)
{
    std::mt19937 rng(33);
    for (const std::string& key : {TestKeys::Rfc4648, TestKeys::UrlSafe, std::string(Tivrel::DefaultKey)}) {
        const Codec codec(key);
        for (const std::string& text : Texts(codec, rng)) {
            const TempFile file(text);
            for (const bool ignoreGarbage : {false, true}) {
                const DecodeOptions options{.ignoreGarbage = ignoreGarbage};
                const std::string expected = Streamed(
                    [&](const Reader& r, const Writer& w) { DecodeStream(codec, options, r, w); }, text);
                for (const Plan plan : plans) {
                    const auto [took, output] = Sliced(
                        [&](const SlicedInput& in, const Writer& w) {
                            return DecodeFileInParallel(codec, options, in, w, {plan.threads, plan.slice, plan.block});
                        },
                        file.Path());
                    // The byte-order mark doesn't count towards the size, and unlike in encoding
                    // the slice isn't rounded. 40 digits make five slices of 7 and are taken, but
                    // not even one of 64.
                    const std::size_t rest = text.size() - (text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
                    ASSERT_EQ(took, rest / plan.slice >= 2);
                    if (took) {
                        ASSERT_EQ(output, expected) << testing::PrintToString(text) << ", -i " << ignoreGarbage
                                                    << ", " << plan.threads << " threads, slices of " << plan.slice;
                    }
                }
            }
        }
    }
}

TEST(ParallelFile, LeavesToTheStreamWhatSlicesCannotReadExactly)
{
    std::mt19937 rng(34);
    // 3000 bytes encode to 4000 digits, or 62 slices of 64, so no refusal below can come from a
    // text that is too short.
    const std::string text = Codec(TestKeys::Rfc4648).Encode(RandomBytes(rng, 3000));
    const TempFile file(text);
    const auto takes = [&](const std::string& key, DecodeOptions options, unsigned threads) {
        const Codec codec(key);
        return Sliced(
                   [&](const SlicedInput& in, const Writer& w) {
                       return DecodeFileInParallel(codec, options, in, w, {threads, 64, 64});
                   },
                   file.Path())
            .first;
    };
    // The accepted case the others are measured against: each refusal below changes the thread
    // count, the options or the key, over the same file.
    EXPECT_TRUE(takes(TestKeys::Rfc4648, {}, 2));
    EXPECT_FALSE(takes(TestKeys::Rfc4648, {}, 1)) << "one thread";
    // A strict failure names the character's place counted from the start of the input, which a
    // slice can't tell without knowing how many characters come before it.
    EXPECT_FALSE(takes(TestKeys::Rfc4648, {.strict = true}, 4)) << "strict places";
    // The file still holds plain ASCII digits, so it is the key and not the text that decides
    // here.
    EXPECT_FALSE(takes(TestKeys::HighBytes(), {}, 4)) << "characters of two bytes";
    EXPECT_FALSE(takes("\r" + TestKeys::Rfc4648.substr(1), {}, 4)) << "a key that holds CR";
}

TEST(ParallelFile, TakesNoPipe)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Eight bytes would be enough for two slices in both calls below, so the refusal is due to the
    // pipe and not to the size.
    ASSERT_EQ(::write(fds[1], "abcdefgh", 8), 8);
    ::close(fds[1]);
    const Codec codec(TestKeys::Rfc4648);
    // Bytes read from a pipe can't be put back, so a refusal must come before any read or write;
    // the stream can then still start at the first byte.
    const Reader read = [&](char*, std::size_t) -> std::size_t { ADD_FAILURE() << "read"; return 0; };
    const Writer write = [&](std::string_view) { ADD_FAILURE() << "write"; };
    EXPECT_FALSE(EncodeFileInParallel(codec, 0, {fds[0], "pipe", read}, write, {4, 3, 3}));
    EXPECT_FALSE(DecodeFileInParallel(codec, {}, {fds[0], "pipe", read}, write, {4, 1, 1}));
    ::close(fds[0]);
}

} // namespace
