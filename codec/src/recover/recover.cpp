// SPDX-License-Identifier: MIT
#include <tivrel/recover.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include <tivrel/codec.h>
#include <tivrel/named_keys.h>
#include <tivrel/tivrel.h>

#include "solver.h"
#include "text_model.h"

namespace Tivrel {

RecoveryError::RecoveryError(const std::string& what) : std::runtime_error(what)
{
}

TextMismatch::TextMismatch(std::size_t position)
    : RecoveryError("the plain text and the encoded text disagree at character "
                    + std::to_string(position)),
      position_(position)
{
}

namespace {

// Decoded text that scores at least this per byte reads as text.
constexpr double TextLine = -3.2;
// A character whose closest other value loses less than this is reported as uncertain.
constexpr float UncertainLoss = 6.0F;

bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// The encoded text as digits: what the tool reads of it.
struct Reading {
    std::string_view digits;
    std::string stripped;    // holds the digits when line breaks were taken out
    bool lineBreaks = false; // line breaks were taken out, or ended the text
};

std::string_view WithoutFinalBreak(std::string_view text)
{
    if (text.ends_with("\r\n")) {
        text.remove_suffix(2);
    } else if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// Lines that wrap an encoded text are no longer than this; a text of two lines, cut by one line
// break, is taken for wrapped only when its lines are this short, since a key may well hold a line
// break that a long text uses once.
constexpr std::size_t WidestWrap = 1024;
constexpr std::size_t WidestWrapOfTwoLines = 128;

// Whether the line breaks of body wrap it into lines of one length, the last no longer, each
// ended by LF or each by CR LF.
bool WrapsLines(std::string_view body)
{
    std::size_t width = std::string_view::npos;
    int crlf = -1;
    std::size_t pos = 0;
    std::size_t lines = 0;
    for (;;) {
        const std::size_t end = body.find('\n', pos);
        std::string_view line =
            body.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        ++lines;
        if (end == std::string_view::npos) {
            return line.find('\r') == std::string_view::npos && line.size() <= width
                   && width <= WidestWrap && (lines > 2 || width <= WidestWrapOfTwoLines);
        }
        const int cr = line.ends_with('\r') ? 1 : 0;
        if (crlf >= 0 && cr != crlf) {
            return false;
        }
        crlf = cr;
        line.remove_suffix(static_cast<std::size_t>(cr));
        if (line.empty() || line.find('\r') != std::string_view::npos
            || (width != std::string_view::npos && line.size() != width)) {
            return false;
        }
        width = line.size();
        pos = end + 1;
    }
}

bool HasLineBreak(std::string_view text)
{
    return std::memchr(text.data(), '\n', text.size()) != nullptr
           || std::memchr(text.data(), '\r', text.size()) != nullptr;
}

// Reads text the way the tool decodes it under a key that holds no line break when its line
// breaks wrap lines; otherwise only one final line break is not a digit.
Reading Read(std::string_view text, bool wrapped)
{
    Reading reading;
    std::string_view body = WithoutFinalBreak(text);
    // A key may well have a line break for its pad: a text of whole groups that would be left
    // with a short last group without its final line break ends in pads, not in a line break.
    // The line breaks taken off must stand nowhere else in the text.
    if (body.size() != text.size() && body.size() % 4 != 0 && text.size() % 4 == 0
        && std::none_of(
            text.begin() + static_cast<std::ptrdiff_t>(body.size()), text.end(), [&](char c) {
                return text.substr(0, text.size() - 2).find(c) != std::string_view::npos;
            })) {
        body = text;
    }
    reading.lineBreaks = body.size() != text.size();
    reading.digits = body;
    if (wrapped && HasLineBreak(body) && WrapsLines(body)) {
        reading.stripped.reserve(body.size());
        std::copy_if(body.begin(), body.end(), std::back_inserter(reading.stripped),
                     [](char c) { return !IsLineBreak(c); });
        reading.digits = reading.stripped;
        reading.lineBreaks = true;
    }
    return reading;
}

// The position in text, from 1, of the index-th digit of its reading.
std::size_t PositionInText(std::string_view text, const Reading& reading, std::size_t index)
{
    if (reading.stripped.empty()) {
        return index + 1;
    }
    std::size_t digit = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsLineBreak(text[i])) {
            if (digit == index) {
                return i + 1;
            }
            ++digit;
        }
    }
    return text.size() + 1;
}

// Characters for the digits that a text never uses: first those that a person can type (as
// GenerateKey draws them), then the rest of printable ASCII and Latin-1, then the controls; never
// LF or CR, which would change how the tool reads line breaks.
std::string FillerOrder()
{
    std::string order;
    const std::string_view awkward = " \"'`\\";
    for (int c = '!'; c <= '~'; ++c) {
        if (awkward.find(static_cast<char>(c)) == std::string_view::npos) {
            order += static_cast<char>(c);
        }
    }
    order += awkward;
    for (int c = 0xA1; c <= 0xFF; ++c) {
        order += static_cast<char>(c);
    }
    for (int c = 0x80; c <= 0xA0; ++c) {
        order += static_cast<char>(c);
    }
    for (int c = 0; c < 0x20; ++c) {
        if (c != '\n' && c != '\r') {
            order += static_cast<char>(c);
        }
    }
    order += '\x7F';
    return order;
}

// Completes a key of which charOf tells some characters (-1 for none) with characters that the
// text does not hold, and counts the digits' states.
void Complete(Recovery& recovery, std::array<int, 65> charOf, std::string_view digits)
{
    std::array<bool, 256> taken{};
    for (const char c : digits) {
        taken[static_cast<unsigned char>(c)] = true;
    }
    for (const int c : charOf) {
        if (c >= 0) {
            taken[static_cast<unsigned>(c)] = true;
        }
    }
    const std::string fillers = FillerOrder();
    std::size_t next = 0;
    recovery.key.assign(KeySize, '\0');
    for (std::size_t v = 0; v < KeySize; ++v) {
        if (charOf[v] < 0) {
            while (taken[static_cast<unsigned char>(fillers[next])]) {
                ++next;
            }
            charOf[v] = static_cast<unsigned char>(fillers[next++]);
            recovery.digits[v] = DigitState::Filled;
        } else if (recovery.digits[v] != DigitState::Uncertain) {
            recovery.digits[v] = DigitState::Known;
        }
        recovery.key[v] = static_cast<char>(charOf[v]);
    }
    recovery.known = static_cast<std::size_t>(
        std::count(recovery.digits.begin(), recovery.digits.end(), DigitState::Known));
    recovery.filled = static_cast<std::size_t>(
        std::count(recovery.digits.begin(), recovery.digits.end(), DigitState::Filled));
    recovery.uncertainCount = KeySize - recovery.known - recovery.filled;
}

// Matches digits against the encoding of plain; returns the index of the first digit that no key
// can make agree, or npos.
std::size_t MatchPlain(std::string_view digits, std::string_view plain, std::array<int, 65>& charOf)
{
    std::array<std::int16_t, 256> valueOf{};
    valueOf.fill(-1);
    charOf.fill(-1);
    const std::size_t expected = Codec::EncodedSize(plain.size());
    const std::size_t slots = std::min(expected, digits.size());
    const auto* text = reinterpret_cast<const unsigned char*>(digits.data());
    const auto* source = reinterpret_cast<const unsigned char*>(plain.data());
    const auto agree = [&](std::size_t i, unsigned q) {
        const unsigned c = text[i];
        if (valueOf[c] == static_cast<std::int16_t>(q)) {
            return true;
        }
        if (valueOf[c] >= 0 || charOf[q] >= 0) {
            return false;
        }
        valueOf[c] = static_cast<std::int16_t>(q);
        charOf[q] = static_cast<int>(c);
        return true;
    };
    const std::size_t whole = std::min(plain.size() / 3, slots / 4);
    for (std::size_t g = 0; g < whole; ++g) {
        const unsigned x = source[3 * g], y = source[3 * g + 1], z = source[3 * g + 2];
        const std::size_t i = 4 * g;
        // Once the text's characters are all known, a group only has to read as it should.
        const int q0 = static_cast<int>(x >> 2), q1 = static_cast<int>((x & 3) << 4 | y >> 4);
        const int q2 = static_cast<int>((y & 15) << 2 | z >> 6), q3 = static_cast<int>(z & 63);
        if (((valueOf[text[i]] ^ q0) | (valueOf[text[i + 1]] ^ q1) | (valueOf[text[i + 2]] ^ q2)
             | (valueOf[text[i + 3]] ^ q3))
            == 0) {
            continue;
        }
        if (!agree(i, x >> 2)) {
            return i;
        }
        if (!agree(i + 1, (x & 3) << 4 | y >> 4)) {
            return i + 1;
        }
        if (!agree(i + 2, (y & 15) << 2 | z >> 6)) {
            return i + 2;
        }
        if (!agree(i + 3, z & 63)) {
            return i + 3;
        }
    }
    for (std::size_t i = whole * 4; i < slots; ++i) {
        const std::size_t g = i / 4;
        const std::size_t left = plain.size() - 3 * g;
        const unsigned x = source[3 * g];
        const unsigned y = left > 1 ? source[3 * g + 1] : 0;
        const unsigned z = left > 2 ? source[3 * g + 2] : 0;
        unsigned q = 0;
        switch (i % 4) {
        case 0:
            q = x >> 2;
            break;
        case 1:
            q = (x & 3) << 4 | y >> 4;
            break;
        case 2:
            q = left > 1 ? (y & 15) << 2 | z >> 6 : PadValue;
            break;
        default:
            q = left > 2 ? z & 63 : PadValue;
            break;
        }
        if (!agree(i, q)) {
            return i;
        }
    }
    return digits.size() != expected ? slots : std::string_view::npos;
}

struct Candidate {
    std::string_view name;
    std::string_view key;
};

// Whether every character of digits is in key, with pads only where a text ends.
bool Fits(std::string_view key, std::string_view digits)
{
    std::array<bool, 256> in{};
    for (const char c : key.substr(0, KeySize - 1)) {
        in[static_cast<unsigned char>(c)] = true;
    }
    const char pad = key[KeySize - 1];
    std::size_t end = digits.size();
    while (end > 0 && digits.size() - end < 2 && digits[end - 1] == pad) {
        --end;
    }
    if (end != digits.size() && digits.size() % 4 != 0) {
        return false;
    }
    return std::all_of(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](char c) { return in[static_cast<unsigned char>(c)]; });
}

double Sigmoid(double x)
{
    return 1.0 / (1.0 + std::exp(-x));
}

// Up to this many bytes either side of a change are shown.
constexpr std::size_t ExcerptSide = 12;

void Describe(UncertainCharacter& uncertain, const std::string& key, std::string_view digits)
{
    const std::string now = Codec(key).Decode(digits);
    for (RecoveryAlternative& alternative : uncertain.alternatives) {
        std::string other = key;
        const auto from = static_cast<std::size_t>(uncertain.value);
        std::swap(other[from], other[alternative.value]);
        const std::string then = Codec(other).Decode(digits);
        std::size_t first = 0;
        while (first < now.size() && first < then.size() && now[first] == then[first]) {
            ++first;
        }
        uncertain.firstByte = std::min(uncertain.firstByte, first);
        const std::size_t begin = first > ExcerptSide ? first - ExcerptSide : 0;
        alternative.readsNow = now.substr(begin, 2 * ExcerptSide);
        alternative.readsThen = then.substr(begin, 2 * ExcerptSide);
    }
}

// How close a rival value may come before a character is in doubt, in nats. A character that the
// text holds a few times has few bytes to tell its value by, and a model of text may well prefer
// a wrong byte over so few, so the line is far higher for it. A rare character that writes bytes
// beyond ASCII, where the model knows least, or that a rival would turn into other digits of the
// same numbers, is always in doubt.
double DoubtLine(const Recover::SolvedCharacter& character)
{
    const bool digits = std::any_of(
        character.closest.begin(), character.closest.end(),
        [](const Recover::ValueChoice& c) { return c.digitsOnly && std::isfinite(c.loss); });
    if (character.inDoubt || (character.occurrences <= 4 && character.beyondAscii)
        || (character.occurrences <= 8 && digits)) {
        return std::numeric_limits<double>::infinity();
    }
    if (character.occurrences <= 2) {
        return 15;
    }
    if (character.occurrences <= 4) {
        return 25;
    }
    return character.occurrences <= 8 ? 10 : UncertainLoss;
}

// The chance that a count of n spread at random over three places leaves at most m in one of
// them: 3 P(Binomial(n, 1/3) <= m), at most 1.
double SpreadChance(std::size_t n, std::size_t m)
{
    const double count = static_cast<double>(n);
    double sum = 0;
    for (std::size_t k = 0; k <= m; ++k) {
        const double at = static_cast<double>(k);
        sum += std::exp(std::lgamma(count + 1) - std::lgamma(at + 1) - std::lgamma(count - at + 1)
                        + at * std::log(1.0 / 3.0) + (count - at) * std::log(2.0 / 3.0));
    }
    return std::min(1.0, 3.0 * sum);
}

// Whether the text's frequent trigrams stand at all three byte alignments of a group alike, as
// text's do: each alignment is written by other digits, so a wrong key whose faults are spread
// over many bytes reads a common word right at some alignments and wrong at the others.
bool AlignmentsAgree(std::string_view bytes)
{
    // Trigrams seen this often are weighed; the text fails when the least likely spread of any is
    // less likely than this, over all of them.
    constexpr std::size_t Frequent = 9;
    constexpr double Unlikely = 1e-3;
    std::unordered_map<std::uint32_t, std::array<std::size_t, 3>> counts;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
        ++counts[std::uint32_t{p[i]} << 16 | std::uint32_t{p[i + 1]} << 8 | p[i + 2]][i % 3];
    }
    std::size_t weighed = 0;
    double least = 1;
    for (const auto& [trigram, at] : counts) {
        const std::size_t n = at[0] + at[1] + at[2];
        if (n >= Frequent) {
            ++weighed;
            least = std::min(least, SpreadChance(n, std::min({at[0], at[1], at[2]})));
        }
    }
    return least * static_cast<double>(weighed) >= Unlikely;
}

// Whether the digit before the pads can stand before them: a pad leaves the low bits that the
// missing byte would have filled at zero.
bool PadFits(const Recover::Solution& solution, std::string_view body, std::size_t pads)
{
    const char before = body.back();
    const unsigned mask = pads == 1 ? 3 : 15;
    return std::none_of(solution.characters.begin(), solution.characters.end(),
                        [&](const Recover::SolvedCharacter& c) {
                            return c.character == before && (c.value & mask) != 0;
                        });
}

// Adds the character that ends digits, taken for a pad, as a digit: at the free value under which
// the text reads best, in doubt, with the next best free values as its rivals.
void AddLastDigit(Recover::Solution& solution, std::string_view digits,
                  const Recover::TextModel& model)
{
    std::string key(KeySize, '\0');
    std::array<bool, 64> used{};
    std::array<bool, 256> taken{};
    for (const auto& c : solution.characters) {
        key[c.value] = c.character;
        used[c.value] = true;
        taken[static_cast<unsigned char>(c.character)] = true;
    }
    const char last = digits.back();
    taken[static_cast<unsigned char>(last)] = true;
    // The key's other places hold characters that the text does not, so that it stays valid.
    std::size_t next = 0;
    for (std::size_t v = 0; v < KeySize; ++v) {
        if (v < 64 && used[v]) {
            continue;
        }
        while (taken[next]) {
            ++next;
        }
        key[v] = static_cast<char>(next);
        taken[next++] = true;
    }
    std::vector<Recover::ValueChoice> choices;
    for (unsigned v = 0; v < 64; ++v) {
        if (!used[v]) {
            std::string trial = key;
            const auto at = trial.find(last);
            if (at != std::string::npos) {
                std::swap(trial[at], trial[v]);
            }
            trial[v] = last;
            const std::string decoded = Codec(trial).Decode(digits);
            const double total =
                Recover::BytesScore(decoded, model) * static_cast<double>(decoded.size());
            choices.push_back({static_cast<std::uint8_t>(v), static_cast<float>(-total)});
        }
    }
    if (choices.empty()) {
        return;
    }
    std::sort(choices.begin(), choices.end(),
              [](const auto& x, const auto& y) { return x.loss < y.loss; });
    Recover::SolvedCharacter added;
    added.character = last;
    added.value = choices.front().value;
    added.occurrences = static_cast<std::size_t>(std::count(digits.begin(), digits.end(), last));
    for (std::size_t i = 1; i < choices.size() && added.closest.size() < 3; ++i) {
        added.closest.push_back({choices[i].value, choices[i].loss - choices.front().loss});
    }
    // Taken for a pad at first, it is in doubt however its rivals read.
    added.inDoubt = true;
    solution.decodedBytes = Recover::DecodedSize(digits.size());
    solution.characters.push_back(std::move(added));
}

} // namespace

Recovery RecoverKeyFromPlain(std::string_view text, std::string_view plain)
{
    if (text.empty()) {
        throw RecoveryError("the encoded text is empty: it tells nothing of a key");
    }
    std::array<int, 65> charOf{};
    // The reading that skips wrapping line breaks comes first; when it disagrees, the line
    // breaks may be digits of a key that holds them.
    Reading reading = Read(text, true);
    std::size_t at = MatchPlain(reading.digits, plain, charOf);
    if (at != std::string_view::npos && !reading.stripped.empty()) {
        Reading asDigits = Read(text, false);
        const std::size_t other = MatchPlain(asDigits.digits, plain, charOf);
        if (other == std::string_view::npos || other > at) {
            reading = std::move(asDigits);
            at = other;
        } else {
            (void)MatchPlain(reading.digits, plain, charOf);
        }
    }
    if (at != std::string_view::npos) {
        throw TextMismatch(PositionInText(text, reading, at));
    }
    Recovery recovery;
    recovery.method = RecoveryMethod::KnownPlain;
    recovery.confidence = 1;
    recovery.lineBreaksSkipped = reading.lineBreaks;
    recovery.decodedBytes = plain.size();
    // Every character of the text has its digit now.
    Complete(recovery, charOf, {});
    return recovery;
}

Recovery RecoverKey(std::string_view text, const RecoveryOptions& options)
{
    if (text.empty()) {
        throw RecoveryError("the encoded text is empty: it tells nothing of a key");
    }
    const auto start = std::chrono::steady_clock::now();
    const Reading reading = Read(text, true);
    const std::string_view digits = reading.digits;
    std::array<bool, 256> present{};
    std::size_t different = 0;
    for (const char c : digits) {
        bool& seen = present[static_cast<unsigned char>(c)];
        different += seen ? 0 : 1;
        seen = true;
    }
    if (digits.size() <= 4) {
        throw RecoveryError("the encoded text is shorter than two groups of four characters: too "
                            "little to tell a key");
    }
    if (different > KeySize) {
        throw RecoveryError("the encoded text holds " + std::to_string(different)
                            + " different characters, more than a key's 65");
    }
    const Recover::TextModel& model = Recover::TextModel::Builtin();

    // The named keys and the built-in key, best reading first.
    std::vector<Candidate> candidates;
    if (options.tryNamedKeys) {
        for (const NamedKey& named : NamedKeys) {
            candidates.push_back({named.name, named.key});
        }
        candidates.push_back({"", DefaultKey});
    }
    const Candidate* bestNamed = nullptr;
    double bestNamedScore = -1e9;
    for (const Candidate& candidate : candidates) {
        if (Fits(candidate.key, digits)) {
            const double score = Recover::BytesScore(Codec(candidate.key).Decode(digits), model);
            if (bestNamed == nullptr || score > bestNamedScore + 1e-9) {
                bestNamed = &candidate;
                bestNamedScore = score;
            }
        }
    }
    const auto named = [&](double confidence) {
        Recovery recovery;
        recovery.method = RecoveryMethod::NamedKey;
        recovery.keyName = std::string(bestNamed->name);
        recovery.confidence = confidence;
        recovery.lineBreaksSkipped = reading.lineBreaks;
        std::array<int, 65> charOf{};
        charOf.fill(-1);
        for (std::size_t v = 0; v < KeySize; ++v) {
            charOf[v] = static_cast<unsigned char>(bestNamed->key[v]);
        }
        Complete(recovery, charOf, digits);
        // The digits that the text does not use come with the named key, unconfirmed.
        for (std::size_t v = 0; v < KeySize; ++v) {
            if (!present[static_cast<unsigned char>(bestNamed->key[v])]) {
                recovery.digits[v] = DigitState::Filled;
            }
        }
        recovery.filled = static_cast<std::size_t>(
            std::count(recovery.digits.begin(), recovery.digits.end(), DigitState::Filled));
        recovery.known = KeySize - recovery.filled;
        recovery.decodedBytes = Codec(recovery.key).Decode(digits).size();
        return recovery;
    };
    if (bestNamed != nullptr && bestNamedScore >= TextLine) {
        return named(1.0);
    }

    // The pad: a character that ends the text and stands nowhere else.
    std::size_t pads = 0;
    std::array<std::size_t, 256> uses{};
    for (const char c : digits) {
        ++uses[static_cast<unsigned char>(c)];
    }
    const auto last = static_cast<unsigned char>(digits.back());
    if (digits.size() % 4 == 0) {
        if (uses[last] == 1) {
            pads = 1;
        } else if (uses[last] == 2
                   && static_cast<unsigned char>(digits[digits.size() - 2]) == last) {
            pads = 2;
        }
    }
    const std::string_view body = digits.substr(0, digits.size() - pads);
    if (different - (pads != 0 ? 1 : 0) > KeySize - 1) {
        throw RecoveryError("the encoded text holds " + std::to_string(different)
                            + " different characters and no pad: more digits than a key's 64");
    }

    Recover::SolveSettings settings;
    settings.threads = options.threads;
    settings.seed = options.seed;
    if (options.timeLimit.count() > 0) {
        settings.deadline = start + options.timeLimit;
    }
    const Recover::Solution solution = Recover::Solve(body, model, settings);
    if (bestNamed != nullptr && solution.bytesScore < TextLine) {
        // Data that is not text, in characters that a named key holds: most likely that key.
        return named(0.5);
    }

    Recover::Solution solved = solution;
    if (pads != 0 && !PadFits(solved, body, pads)) {
        // The character at the end cannot be a pad under the key found (a pad leaves the low bits
        // of the digit before it zero): it is a digit that the text holds once or twice.
        AddLastDigit(solved, digits, model);
        pads = 0;
    }

    Recovery recovery;
    recovery.method = RecoveryMethod::Solved;
    recovery.lineBreaksSkipped = reading.lineBreaks;
    std::array<int, 65> charOf{};
    charOf.fill(-1);
    if (pads != 0) {
        charOf[PadValue] = last;
    }
    // The least slack of any character between its closest rival and the line of doubt that its
    // number of uses asks for.
    double slack = std::numeric_limits<double>::infinity();
    for (const Recover::SolvedCharacter& character : solved.characters) {
        charOf[character.value] = static_cast<unsigned char>(character.character);
        const double line = DoubtLine(character);
        const double closest = character.closest.empty()
                                   ? std::numeric_limits<double>::infinity()
                                   : static_cast<double>(character.closest.front().loss);
        slack = std::min(slack, std::isinf(line) ? -UncertainLoss : closest - line);
        if (closest < line) {
            UncertainCharacter uncertain;
            uncertain.character = character.character;
            uncertain.value = character.value;
            uncertain.occurrences = character.occurrences;
            uncertain.firstByte = solved.decodedBytes;
            for (const Recover::ValueChoice& choice : character.closest) {
                if (std::isfinite(choice.loss)
                    && (uncertain.alternatives.size() < 2 || choice.loss < line)) {
                    uncertain.alternatives.push_back({choice.value, choice.loss, {}, {}});
                }
            }
            recovery.digits[character.value] = DigitState::Uncertain;
            recovery.uncertain.push_back(std::move(uncertain));
        }
    }
    Complete(recovery, charOf, digits);
    for (UncertainCharacter& uncertain : recovery.uncertain) {
        Describe(uncertain, recovery.key, digits);
    }
    // Sure when the decoded bytes read as text and no character has a rival within its line of
    // doubt; any uncertain character puts the confidence below the line.
    recovery.confidence =
        std::min(Sigmoid((solved.bytesScore - TextLine) * 4.0), Sigmoid(slack / 2.0 + 2.2));
    if (!recovery.uncertain.empty() || !AlignmentsAgree(Codec(recovery.key).Decode(digits))) {
        recovery.confidence = std::min(recovery.confidence, ConfidenceLine * 0.99);
    }
    recovery.decodedBytes = solved.decodedBytes;
    return recovery;
}

} // namespace Tivrel
