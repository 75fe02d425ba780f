// SPDX-License-Identifier: MIT
#include "solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include <tivrel/utf8.h>

#include "text_model.h"

namespace Tivrel::Recover {
namespace {

// Decoded bytes stand after this many bytes of line breaks, so that every byte has four before it
// for the model to read.
constexpr std::size_t Lead = 4;
constexpr std::size_t Window = 5;

// The search reads this many slots of a long text; the last polish reads all of it, which finds
// the characters of the rest and confirms the others at a fraction of the cost.
constexpr std::size_t SearchSlots = 8192;

// Characters used at most this often are weighed against the text's own repetitions as well.
constexpr std::size_t RareUse = 1 << 30;
// Moves are first judged by their change over this many bytes of each character's uses, and a
// move that this estimate puts beyond so many temperatures below the present key is not tried.
constexpr std::size_t EstimateUses = 24;
constexpr float HopelessTemperatures = 12.0F;
constexpr std::size_t AnnealFactor = 150;
constexpr float RepetitionWeight = 1.0F;
// What one more unmatched bracket costs, in nats.
constexpr float BracketWeight = 2.5F;
// Characters used at most this often are judged by the model alone as well in the last look.
constexpr std::size_t FewUses = 2;
// Values weighed in full for each character in the last look.
constexpr std::size_t LastLookValues = 12;

struct Problem {
    std::vector<std::uint8_t> slotChar;              // each slot's character index
    std::vector<std::vector<std::uint32_t>> bytesOf; // per character, the bytes its slots reach
    std::vector<std::array<std::uint32_t, 4>> slotCounts;
    std::size_t bytes = 0;
};

Problem MakeProblem(std::string_view digits, std::size_t slots, const std::array<int, 256>& indexOf,
                    std::size_t characters)
{
    Problem problem;
    slots = std::min(slots, digits.size());
    problem.bytes = DecodedSize(slots);
    problem.slotChar.resize(slots);
    problem.bytesOf.resize(characters);
    problem.slotCounts.assign(characters, {});
    for (std::size_t i = 0; i < slots; ++i) {
        const auto k = static_cast<std::uint8_t>(indexOf[static_cast<unsigned char>(digits[i])]);
        problem.slotChar[i] = k;
        ++problem.slotCounts[k][i % 4];
        const std::size_t group = i / 4 * 3;
        const std::size_t slot = i % 4;
        const std::size_t first = group + (slot == 0 ? 0 : slot - 1);
        const std::size_t last = group + std::min<std::size_t>(slot, 2);
        auto& list = problem.bytesOf[k];
        for (std::size_t j = first; j <= last && j < problem.bytes; ++j) {
            if (list.empty() || list.back() < j) {
                list.push_back(static_cast<std::uint32_t>(j));
            }
        }
    }
    return problem;
}

// One key under trial over one problem, with the model's score of every decoded byte, and moves
// that change the value of one character (swapping with the character that holds the new value)
// tried before they are kept.
class State {
public:
    State(const Problem& problem, const TextModel& model) : problem_(problem), model_(model)
    {
        buffer_.assign(Lead + problem.bytes, '\n');
        scores_.assign(problem.bytes, 0);
    }

    void SetKey(const std::vector<std::uint8_t>& values)
    {
        values_ = values;
        owner_.fill(-1);
        for (std::size_t k = 0; k < values_.size(); ++k) {
            owner_[values_[k]] = static_cast<int>(k);
        }
        for (std::size_t j = 0; j < problem_.bytes; ++j) {
            buffer_[Lead + j] = ByteAt(j);
        }
        total_ = 0;
        for (std::size_t e = 0; e < problem_.bytes; ++e) {
            scores_[e] = model_.Score(&buffer_[Lead + e]);
            total_ += scores_[e];
        }
    }

    [[nodiscard]] const std::vector<std::uint8_t>& Values() const noexcept { return values_; }
    [[nodiscard]] double Total() const noexcept { return total_; }
    [[nodiscard]] int Owner(unsigned value) const noexcept { return owner_[value]; }
    [[nodiscard]] const Problem& Of() const noexcept { return problem_; }
    [[nodiscard]] const std::uint8_t* Bytes() const noexcept { return buffer_.data() + Lead; }
    [[nodiscard]] const std::vector<std::uint32_t>& Touched() const noexcept { return touched_; }
    // The touched bytes as they read before the move under trial.
    [[nodiscard]] const std::vector<std::uint8_t>& OldBytes() const noexcept { return oldBytes_; }

    // Gives character a the value v (and a's value to the character that held v) for trial, and
    // returns the change of the total score. Commit or Revert must follow.
    float Propose(unsigned a, unsigned v)
    {
        return Propose(a, v, std::numeric_limits<std::size_t>::max());
    }

    // Estimate is the change of the score over the first uses of the two characters only, scaled
    // to all of them: a cheap look that tells the hopeless moves. Changes nothing.
    float Estimate(unsigned a, unsigned v, std::size_t uses)
    {
        const std::size_t all =
            problem_.bytesOf[a].size()
            + (owner_[v] >= 0 ? problem_.bytesOf[static_cast<std::size_t>(owner_[v])].size() : 0);
        const float delta = Propose(a, v, uses);
        Revert();
        const std::size_t counted = touched_.size();
        return counted == 0 || counted >= all
                   ? delta
                   : delta * static_cast<float>(all) / static_cast<float>(counted);
    }

    float Propose(unsigned a, unsigned v, std::size_t limit)
    {
        a_ = a;
        oldA_ = values_[a];
        v_ = v;
        b_ = owner_[v];
        touched_.clear();
        const auto& listA = problem_.bytesOf[a];
        const auto endA =
            listA.begin() + static_cast<std::ptrdiff_t>(std::min(limit, listA.size()));
        if (b_ >= 0) {
            const auto& listB = problem_.bytesOf[static_cast<std::size_t>(b_)];
            const auto endB =
                listB.begin() + static_cast<std::ptrdiff_t>(std::min(limit, listB.size()));
            std::set_union(listA.begin(), endA, listB.begin(), endB, std::back_inserter(touched_));
        } else {
            touched_.assign(listA.begin(), endA);
        }
        Assign(a, v, b_, oldA_);
        oldBytes_.resize(touched_.size());
        for (std::size_t i = 0; i < touched_.size(); ++i) {
            std::uint8_t& byte = buffer_[Lead + touched_[i]];
            oldBytes_[i] = byte;
            byte = ByteAt(touched_[i]);
        }
        windows_.clear();
        std::size_t next = 0;
        for (const std::uint32_t j : touched_) {
            const std::size_t end = std::min<std::size_t>(j + Window, problem_.bytes);
            for (std::size_t e = std::max<std::size_t>(j, next); e < end; ++e) {
                windows_.push_back(static_cast<std::uint32_t>(e));
            }
            next = std::max(next, end);
        }
        newScores_.resize(windows_.size());
        float delta = 0;
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            newScores_[i] = model_.Score(&buffer_[Lead + windows_[i]]);
            delta += newScores_[i] - scores_[windows_[i]];
        }
        delta_ = delta;
        return delta;
    }

    void Commit()
    {
        for (std::size_t i = 0; i < windows_.size(); ++i) {
            scores_[windows_[i]] = newScores_[i];
        }
        total_ += delta_;
    }

    void Revert()
    {
        for (std::size_t i = 0; i < touched_.size(); ++i) {
            buffer_[Lead + touched_[i]] = oldBytes_[i];
        }
        Assign(a_, oldA_, b_, v_);
    }

    // Moves a to v and keeps it.
    float Move(unsigned a, unsigned v)
    {
        const float delta = Propose(a, v);
        Commit();
        return delta;
    }

private:
    // a takes v; b (when >= 0) takes w, else w is left free.
    void Assign(unsigned a, unsigned v, int b, unsigned w)
    {
        values_[a] = static_cast<std::uint8_t>(v);
        owner_[v] = static_cast<int>(a);
        if (b >= 0) {
            values_[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(w);
            owner_[w] = b;
        } else {
            owner_[w] = -1;
        }
    }

    [[nodiscard]] unsigned ValueAt(std::size_t slot) const noexcept
    {
        return values_[problem_.slotChar[slot]];
    }

    [[nodiscard]] std::uint8_t ByteAt(std::size_t j) const noexcept
    {
        const std::size_t slot = j / 3 * 4 + j % 3;
        const unsigned x = ValueAt(slot);
        const unsigned y = ValueAt(slot + 1);
        switch (j % 3) {
        case 0:
            return static_cast<std::uint8_t>(x << 2 | y >> 4);
        case 1:
            return static_cast<std::uint8_t>((x & 15) << 4 | y >> 2);
        default:
            return static_cast<std::uint8_t>((x & 3) << 6 | y);
        }
    }

    const Problem& problem_;
    const TextModel& model_;
    std::vector<std::uint8_t> values_;
    std::array<int, 64> owner_{};
    std::vector<std::uint8_t> buffer_;
    std::vector<float> scores_;
    double total_ = 0;

    unsigned a_ = 0, oldA_ = 0, v_ = 0;
    int b_ = -1;
    float delta_ = 0;
    std::vector<std::uint32_t> touched_;
    std::vector<std::uint8_t> oldBytes_;
    std::vector<std::uint32_t> windows_;
    std::vector<float> newScores_;
};

// The assignment of characters to values that costs least (Hungarian method, rows <= columns).
std::vector<std::size_t> CheapestAssignment(const std::vector<std::array<double, 64>>& cost)
{
    const std::size_t n = cost.size();
    constexpr std::size_t m = 64;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> u(n + 1, 0), v(m + 1, 0);
    std::vector<std::size_t> p(m + 1, 0), way(m + 1, 0);
    for (std::size_t i = 1; i <= n; ++i) {
        p[0] = i;
        std::size_t j0 = 0;
        std::vector<double> minv(m + 1, inf);
        std::vector<bool> used(m + 1, false);
        do {
            used[j0] = true;
            const std::size_t i0 = p[j0];
            double delta = inf;
            std::size_t j1 = 0;
            for (std::size_t j = 1; j <= m; ++j) {
                if (!used[j]) {
                    const double cur = cost[i0 - 1][j - 1] - u[i0] - v[j];
                    if (cur < minv[j]) {
                        minv[j] = cur;
                        way[j] = j0;
                    }
                    if (minv[j] < delta) {
                        delta = minv[j];
                        j1 = j;
                    }
                }
            }
            for (std::size_t j = 0; j <= m; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        do {
            const std::size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<std::size_t> result(n, 0);
    for (std::size_t j = 1; j <= m; ++j) {
        if (p[j] != 0) {
            result[p[j] - 1] = j - 1;
        }
    }
    return result;
}

// The first key: each character at the value whose slot frequencies in text best explain where
// the character stands.
std::vector<std::uint8_t> FirstKey(const Problem& problem, const TextModel& model)
{
    std::vector<std::array<double, 64>> cost(problem.slotCounts.size());
    for (std::size_t k = 0; k < cost.size(); ++k) {
        for (unsigned v = 0; v < 64; ++v) {
            double c = 0;
            for (unsigned s = 0; s < 4; ++s) {
                c -= problem.slotCounts[k][s] * static_cast<double>(model.SlotLog(s, v));
            }
            cost[k][v] = c;
        }
    }
    const std::vector<std::size_t> assignment = CheapestAssignment(cost);
    return {assignment.begin(), assignment.end()};
}

// The groups of four characters that the text repeats most, for moves that give a whole group the
// values of a common trigram at once.
std::vector<std::array<std::uint8_t, 4>> FrequentGroups(const Problem& problem, std::size_t most)
{
    std::unordered_map<std::uint32_t, std::uint32_t> counts;
    const std::size_t groups = problem.slotChar.size() / 4;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint32_t key = 0;
        std::memcpy(&key, &problem.slotChar[g * 4], 4);
        ++counts[key];
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted(counts.begin(), counts.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) {
        return x.second != y.second ? x.second > y.second : x.first < y.first;
    });
    std::vector<std::array<std::uint8_t, 4>> result;
    for (const auto& [key, count] : sorted) {
        if (result.size() == most || count < 3) {
            break;
        }
        std::array<std::uint8_t, 4> group{};
        std::memcpy(group.data(), &key, 4);
        result.push_back(group);
    }
    return result;
}

// Gives the characters of group the values of trigram, as one move; returns its change of the
// score, or nothing when the group cannot take them (one character twice, with two values).
std::optional<float> MoveGroup(State& state, const std::array<std::uint8_t, 4>& group,
                               const std::array<std::uint8_t, 3>& trigram,
                               std::vector<std::pair<unsigned, unsigned>>& undo)
{
    const unsigned x = trigram[0], y = trigram[1], z = trigram[2];
    const std::array<unsigned, 4> target{x >> 2, (x & 3) << 4 | y >> 4, (y & 15) << 2 | z >> 6,
                                         z & 63};
    for (unsigned i = 0; i < 4; ++i) {
        for (unsigned j = i + 1; j < 4; ++j) {
            if ((group[i] == group[j]) != (target[i] == target[j])) {
                return std::nullopt;
            }
        }
    }
    undo.clear();
    float delta = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const unsigned now = state.Values()[group[i]];
        if (now != target[i]) {
            undo.emplace_back(group[i], now);
            delta += state.Move(group[i], target[i]);
        }
    }
    return delta;
}

void UndoGroup(State& state, const std::vector<std::pair<unsigned, unsigned>>& undo)
{
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        state.Move(it->first, it->second);
    }
}

bool PastDeadline(const SolveSettings& settings)
{
    return std::chrono::steady_clock::now() >= settings.deadline;
}

// The values for character a that an estimate over its first uses finds best, best first.
std::vector<unsigned> Promising(State& state, unsigned a, std::size_t most)
{
    std::vector<std::pair<float, unsigned>> estimates;
    for (unsigned v = 0; v < 64; ++v) {
        if (v != state.Values()[a]) {
            estimates.emplace_back(state.Estimate(a, v, EstimateUses), v);
        }
    }
    most = std::min(most, estimates.size());
    std::partial_sort(estimates.begin(), estimates.begin() + static_cast<std::ptrdiff_t>(most),
                      estimates.end(),
                      [](const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<unsigned> values;
    for (std::size_t i = 0; i < most; ++i) {
        values.push_back(estimates[i].second);
    }
    return values;
}

// Greedy sweeps: each character to its best value, until no move gains.
void Polish(State& state, const SolveSettings& settings)
{
    const std::size_t characters = state.Values().size();
    for (int sweep = 0; sweep < 50; ++sweep) {
        bool improved = false;
        for (unsigned a = 0; a < characters; ++a) {
            if (state.Of().bytesOf[a].empty()) {
                continue;
            }
            float best = 1e-3F;
            int bestValue = -1;
            for (const unsigned v : Promising(state, a, 6)) {
                const float delta = state.Propose(a, v);
                state.Revert();
                if (delta > best) {
                    best = delta;
                    bestValue = static_cast<int>(v);
                }
            }
            if (bestValue >= 0) {
                state.Move(a, static_cast<unsigned>(bestValue));
                improved = true;
            }
        }
        if (!improved || PastDeadline(settings)) {
            return;
        }
    }
}

// Tries every common trigram on the most frequent groups, and keeps what gains.
void PolishGroups(State& state, const std::vector<std::array<std::uint8_t, 4>>& groups,
                  const TextModel& model)
{
    std::vector<std::pair<unsigned, unsigned>> undo;
    const auto trigrams = model.CommonTrigrams();
    for (std::size_t g = 0; g < std::min<std::size_t>(groups.size(), 4); ++g) {
        for (std::size_t t = 0; t < 96; ++t) {
            const auto delta = MoveGroup(state, groups[g], trigrams[t], undo);
            if (delta && *delta <= 1e-3F) {
                UndoGroup(state, undo);
            }
        }
    }
}

void Anneal(State& state, std::mt19937_64& random,
            const std::vector<std::array<std::uint8_t, 4>>& groups, const TextModel& model,
            std::size_t iterations, const SolveSettings& settings)
{
    std::vector<unsigned> used;
    for (unsigned a = 0; a < state.Values().size(); ++a) {
        if (!state.Of().bytesOf[a].empty()) {
            used.push_back(a);
        }
    }
    if (used.empty()) {
        return;
    }
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    const float first = 3.0F, last = 0.05F;
    const float cooling = std::pow(last / first, 1.0F / static_cast<float>(iterations));
    float temperature = first;
    std::vector<std::pair<unsigned, unsigned>> undo;
    const auto trigrams = model.CommonTrigrams();
    for (std::size_t it = 0; it < iterations; ++it, temperature *= cooling) {
        if ((it & 1023) == 0 && PastDeadline(settings)) {
            return;
        }
        if (!groups.empty() && random() % 32 == 0) {
            const auto& group = groups[random() % groups.size()];
            const auto delta = MoveGroup(state, group, trigrams[random() % 64], undo);
            if (delta && *delta < 0 && unit(random) >= std::exp(*delta / temperature)) {
                UndoGroup(state, undo);
            }
            continue;
        }
        const unsigned a = used[random() % used.size()];
        const auto v = static_cast<unsigned>(random() % 64);
        if (v == state.Values()[a]) {
            continue;
        }
        if (state.Of().bytesOf[a].size() > 2 * EstimateUses
            && state.Estimate(a, v, EstimateUses) < -HopelessTemperatures * temperature) {
            continue;
        }
        const float delta = state.Propose(a, v);
        if (delta >= 0 || unit(random) < std::exp(delta / temperature)) {
            state.Commit();
        } else {
            state.Revert();
        }
    }
}

// The text's own repetitions. The same bytes stand at all three alignments of a group, written
// by other characters at each, so a character's value is weighed by how well the bytes it makes
// fit what the text holds at the other two alignments: how often a byte occurs there, after the
// byte before it, and after the two before it.
class Repetitions {
public:
    explicit Repetitions(const State& state) : bytes_(state.Of().bytes)
    {
        const std::uint8_t* p = state.Bytes();
        for (auto& table : pairs_) {
            table.assign(65536, 0);
        }
        for (std::size_t e = 0; e < bytes_; ++e) {
            const std::size_t alignment = e % 3;
            ++singles_[alignment][p[e]];
            ++pairs_[alignment][Pair(p + e)];
            ++triples_[alignment][Triple(p + e)];
            ++counted_[alignment];
        }
    }

    // The score of the bytes over the touched bytes, as the state now reads them.
    [[nodiscard]] float Score(const State& state) const
    {
        float score = 0;
        std::size_t next = 0;
        const std::uint8_t* p = state.Bytes();
        for (const std::uint32_t j : state.Touched()) {
            const std::size_t end = std::min<std::size_t>(j + 3, bytes_);
            for (std::size_t e = std::max<std::size_t>(j, next); e < end; ++e) {
                score += Log(p + e, e % 3);
            }
            next = std::max(next, end);
        }
        return score * RepetitionWeight;
    }

private:
    static std::uint32_t Pair(const std::uint8_t* p) { return std::uint32_t{p[-1]} << 8 | p[0]; }
    static std::uint32_t Triple(const std::uint8_t* p)
    {
        return std::uint32_t{p[-2]} << 16 | Pair(p);
    }

    // log P(p[0] | p[-2], p[-1]) from the other alignments' counts, each order smoothed toward
    // the one below.
    [[nodiscard]] float Log(const std::uint8_t* p, std::size_t alignment) const
    {
        float single = 0, singleAll = 0, pair = 0, pairAll = 0, triple = 0, tripleAll = 0;
        const std::uint32_t pairKey = Pair(p);
        const std::uint32_t tripleKey = Triple(p);
        for (std::size_t other = 0; other < 3; ++other) {
            if (other == alignment) {
                continue;
            }
            single += static_cast<float>(singles_[other][p[0]]);
            singleAll += static_cast<float>(counted_[other]);
            pair += static_cast<float>(pairs_[other][pairKey]);
            pairAll += static_cast<float>(singlesBefore(other, p[-1]));
            const auto it = triples_[other].find(tripleKey);
            triple += it == triples_[other].end() ? 0.0F : static_cast<float>(it->second);
            const auto before = pairsBefore(other, p);
            tripleAll += before;
        }
        const float p1 = (single + 0.1F) / (singleAll + 25.6F);
        const float p2 = (pair + 2.0F * p1) / (pairAll + 2.0F);
        const float p3 = (triple + 2.0F * p2) / (tripleAll + 2.0F);
        return std::log(p3);
    }

    // How often byte b stands at the alignment before other (the context of a pair there).
    [[nodiscard]] std::uint32_t singlesBefore(std::size_t other, std::uint8_t b) const
    {
        return singles_[(other + 2) % 3][b];
    }

    [[nodiscard]] float pairsBefore(std::size_t other, const std::uint8_t* p) const
    {
        return static_cast<float>(pairs_[(other + 2) % 3][Pair(p - 1)]);
    }

    std::size_t bytes_;
    std::array<std::array<std::uint32_t, 256>, 3> singles_{};
    std::array<std::vector<std::uint32_t>, 3> pairs_;
    std::array<std::unordered_map<std::uint32_t, std::uint32_t>, 3> triples_;
    std::array<std::uint32_t, 3> counted_{};
};

// Faults of text that no text holds: bytes that are not UTF-8, and control characters other than
// tab, line breaks, form feed and escape. Counted over the bytes near the touched ones, so that a
// move may be judged by whether it adds any.
std::size_t Faults(const State& state)
{
    const std::uint8_t* p = state.Bytes();
    const std::size_t size = state.Of().bytes;
    std::size_t faults = 0;
    std::size_t next = 0;
    for (const std::uint32_t j : state.Touched()) {
        // Reading starts at a byte that begins a character, at most three before the touched one.
        std::size_t e = std::max<std::size_t>(next, j >= 3 ? j - 3 : 0);
        while (e < j && (p[e] & 0xC0) == 0x80) {
            ++e;
        }
        const std::size_t end = std::min<std::size_t>(j + 4, size);
        while (e < end) {
            const Utf8Character c = ReadUtf8({reinterpret_cast<const char*>(p) + e, size - e});
            switch (c.kind) {
            case Utf8Character::Kind::WellFormed: {
                const char32_t u = c.codePoint;
                faults +=
                    (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1B)
                            || u == 0x7F
                        ? 1
                        : 0;
                break;
            }
            case Utf8Character::Kind::IllFormed:
                ++faults;
                break;
            case Utf8Character::Kind::Cut: // cut by the end of the text: no fault
                break;
            }
            e += c.length;
        }
        next = std::max(next, e);
    }
    return faults;
}

// Whether the move under trial changes digits into digits and nothing else: numbers read as well
// with any digit, so nothing in the text tells such values apart.
bool OnlyDigitsChange(const State& state)
{
    const auto isDigit = [](std::uint8_t b) { return b >= '0' && b <= '9'; };
    const auto& touched = state.Touched();
    bool any = false;
    for (std::size_t i = 0; i < touched.size(); ++i) {
        const std::uint8_t before = state.OldBytes()[i];
        const std::uint8_t now = state.Bytes()[touched[i]];
        if (before != now) {
            if (!isDigit(before) || !isDigit(now)) {
                return false;
            }
            any = true;
        }
    }
    return any;
}

// Brackets of text come in pairs; how far the decoded text is from holding as many of each
// closing bracket as of its opening one.
class Brackets {
public:
    explicit Brackets(const State& state)
    {
        const std::uint8_t* p = state.Bytes();
        for (std::size_t e = 0; e < state.Of().bytes; ++e) {
            ++counts_[p[e]];
        }
    }

    // The change of the imbalance when the touched bytes read as the state reads them now rather
    // than as before.
    [[nodiscard]] int Change(const State& state) const
    {
        const std::vector<std::uint8_t>& before = state.OldBytes();
        std::array<int, 8> delta{};
        const std::uint8_t* p = state.Bytes();
        const auto& touched = state.Touched();
        for (std::size_t i = 0; i < touched.size(); ++i) {
            Count(delta, before[i], -1);
            Count(delta, p[touched[i]], +1);
        }
        int change = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int open = static_cast<int>(counts_[Pairs[2 * k]]);
            const int close = static_cast<int>(counts_[Pairs[2 * k + 1]]);
            change +=
                std::abs(open + delta[2 * k] - close - delta[2 * k + 1]) - std::abs(open - close);
        }
        return change;
    }

private:
    static constexpr std::array<std::uint8_t, 8> Pairs{'(', ')', '[', ']', '{', '}', '<', '>'};

    static void Count(std::array<int, 8>& delta, std::uint8_t b, int by)
    {
        for (std::size_t k = 0; k < Pairs.size(); ++k) {
            if (Pairs[k] == b) {
                delta[k] += by;
            }
        }
    }

    std::array<std::size_t, 256> counts_{};
};

// The text's own evidence for its key, beside the model: its repetitions at the other alignments
// and the balance of its brackets, as the decoded text stood when they were counted.
struct Evidence {
    const Repetitions* repetitions = nullptr;
    const Brackets* brackets = nullptr;
};

// The score of every value of character a against its present one: the model's change, and the
// change in repeated windows and bracket balance. A value that would add bytes that are not text
// (not UTF-8, stray control characters) is not a value the character can have: -infinity.
std::array<float, 64> Alternatives(State& state, unsigned a, const Evidence& evidence,
                                   std::size_t most, std::array<bool, 64>* digitsOnly = nullptr)
{
    std::array<float, 64> gain{};
    const unsigned now = state.Values()[a];
    gain.fill(-std::numeric_limits<float>::infinity());
    gain[now] = 0;
    for (const unsigned v : Promising(state, a, most)) {
        float delta = state.Propose(a, v);
        const std::size_t faultsThen = Faults(state);
        if (digitsOnly != nullptr) {
            (*digitsOnly)[v] = OnlyDigitsChange(state);
        }
        if (evidence.repetitions != nullptr) {
            delta += evidence.repetitions->Score(state);
        }
        if (evidence.brackets != nullptr) {
            delta -= BracketWeight * static_cast<float>(evidence.brackets->Change(state));
        }
        // The same bytes as they read now: Revert keeps the touched bytes' list.
        state.Revert();
        const std::size_t faultsNow = Faults(state);
        if (evidence.repetitions != nullptr) {
            delta -= evidence.repetitions->Score(state);
        }
        gain[v] = faultsThen > faultsNow ? -std::numeric_limits<float>::infinity() : delta;
    }
    return gain;
}

// Three characters at once, each to the value of the next: a wrong key may hold a cycle of three
// values that no move of one character (nor a swap of two) improves. The first character takes a
// promising value, the character that it displaces takes one of its own promising values, and the
// third takes the first's old value; kept when the three together gain.
void PolishCycles(State& state, const SolveSettings& settings)
{
    // The first character's values are judged by an estimate, which may rank the one that
    // completes a cycle low; the displaced character's are nearer the mark.
    constexpr std::size_t FirstTries = 16;
    constexpr std::size_t SecondTries = 4;
    const std::size_t characters = state.Values().size();
    for (int round = 0; round < 3; ++round) {
        bool improved = false;
        for (unsigned a = 0; a < characters; ++a) {
            if (state.Of().bytesOf[a].empty()) {
                continue;
            }
            const unsigned old = state.Values()[a];
            bool kept = false;
            for (const unsigned v : Promising(state, a, FirstTries)) {
                const int b = state.Owner(v);
                if (b < 0) {
                    continue;
                }
                const float first = state.Move(a, v);
                for (const unsigned w : Promising(state, static_cast<unsigned>(b), SecondTries)) {
                    if (w == v || state.Owner(w) < 0) {
                        continue;
                    }
                    const float second = state.Propose(static_cast<unsigned>(b), w);
                    if (first + second > 1e-3F) {
                        state.Commit();
                        kept = true;
                        break;
                    }
                    state.Revert();
                }
                if (kept) {
                    break;
                }
                state.Move(a, old);
            }
            improved = improved || kept;
        }
        if (!improved || PastDeadline(settings)) {
            return;
        }
    }
}

// Rare characters to the value that reads best with the text's repetitions counted in.
void PolishRare(State& state)
{
    const Problem& problem = state.Of();
    for (int round = 0; round < 3; ++round) {
        const Repetitions repetitions(state);
        bool changed = false;
        for (unsigned a = 0; a < state.Values().size(); ++a) {
            std::size_t uses = 0;
            for (const auto count : problem.slotCounts[a]) {
                uses += count;
            }
            if (uses == 0 || uses > RareUse) {
                continue;
            }
            const Brackets brackets(state);
            const std::array<float, 64> gain =
                Alternatives(state, a, {&repetitions, &brackets}, LastLookValues);
            const auto best =
                static_cast<unsigned>(std::max_element(gain.begin(), gain.end()) - gain.begin());
            if (gain[best] > 1e-3F && best != state.Values()[a]) {
                state.Move(a, best);
                changed = true;
            }
        }
        if (!changed) {
            return;
        }
    }
}

struct Attempt {
    std::vector<std::uint8_t> values;
    double total = -std::numeric_limits<double>::infinity();
};

Attempt Search(const Problem& problem, const TextModel& model,
               const std::vector<std::uint8_t>& first, std::uint64_t seed,
               const SolveSettings& settings)
{
    std::mt19937_64 random(seed);
    State state(problem, model);
    state.SetKey(first);
    const auto groups = FrequentGroups(problem, 12);
    std::size_t used = 0;
    for (const auto& list : problem.bytesOf) {
        used += list.empty() ? 0 : 1;
    }
    Anneal(state, random, groups, model, AnnealFactor * used, settings);
    Polish(state, settings);
    PolishGroups(state, groups, model);
    Polish(state, settings);
    return {state.Values(), state.Total()};
}

} // namespace

double BytesScore(std::string_view bytes, const TextModel& model)
{
    if (bytes.empty()) {
        return 0;
    }
    std::vector<std::uint8_t> buffer(Lead, '\n');
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    double total = 0;
    for (std::size_t e = 0; e < bytes.size(); ++e) {
        total += model.Score(&buffer[Lead + e]);
    }
    return total / static_cast<double>(bytes.size());
}

Solution Solve(std::string_view digits, const TextModel& model, const SolveSettings& settings)
{
    std::array<int, 256> indexOf{};
    indexOf.fill(-1);
    std::vector<char> characters;
    for (const char c : digits) {
        int& index = indexOf[static_cast<unsigned char>(c)];
        if (index < 0) {
            index = static_cast<int>(characters.size());
            characters.push_back(c);
        }
    }
    const Problem search = MakeProblem(digits, SearchSlots, indexOf, characters.size());
    const Problem whole = MakeProblem(digits, digits.size(), indexOf, characters.size());
    const std::vector<std::uint8_t> first = FirstKey(whole, model);

    // Searches from the first key with different random choices, until two of them end at the
    // same best key: at most FirstAttempts, and when none of those agree (a text that the model
    // reads poorly, where searches lose their way), up to MaxAttempts.
    constexpr unsigned FirstAttempts = 3;
    constexpr unsigned MaxAttempts = 6;
    unsigned threads = settings.threads == 0 ? std::max(1U, std::thread::hardware_concurrency())
                                             : settings.threads;
    threads = std::min(threads, FirstAttempts);
    Attempt best;
    unsigned agreeing = 0;
    unsigned started = 0;
    while (started < MaxAttempts && agreeing < 2 && !(started > 0 && PastDeadline(settings))) {
        const unsigned limit = started < FirstAttempts ? FirstAttempts : MaxAttempts;
        const unsigned batch = std::min(threads, limit - started);
        std::vector<Attempt> attempts(batch);
        if (batch == 1) {
            attempts[0] = Search(search, model, first, settings.seed + started, settings);
        } else {
            std::vector<std::thread> workers;
            for (unsigned t = 0; t < batch; ++t) {
                workers.emplace_back([&, t] {
                    attempts[t] =
                        Search(search, model, first, settings.seed + started + t, settings);
                });
            }
            for (auto& worker : workers) {
                worker.join();
            }
        }
        started += batch;
        for (const Attempt& attempt : attempts) {
            if (attempt.total > best.total + 1e-3) {
                best = attempt;
                agreeing = 1;
            } else if (attempt.values == best.values) {
                ++agreeing;
            }
        }
    }

    State state(whole, model);
    state.SetKey(best.values);
    if (whole.bytes != search.bytes) {
        Polish(state, settings);
    }
    PolishCycles(state, settings);
    PolishRare(state);

    Solution solution;
    solution.decodedBytes = whole.bytes;
    solution.bytesScore = whole.bytes == 0 ? 0 : state.Total() / static_cast<double>(whole.bytes);
    solution.margin = std::numeric_limits<double>::infinity();
    const Repetitions repetitions(state);
    const Brackets brackets(state);
    for (unsigned a = 0; a < characters.size(); ++a) {
        SolvedCharacter solved;
        solved.character = characters[a];
        solved.value = state.Values()[a];
        for (const auto count : whole.slotCounts[a]) {
            solved.occurrences += count;
        }
        for (const std::uint32_t j : whole.bytesOf[a]) {
            solved.beyondAscii = solved.beyondAscii || state.Bytes()[j] >= 0x80;
        }
        const Evidence evidence{solved.occurrences <= RareUse ? &repetitions : nullptr, &brackets};
        std::array<bool, 64> digitsOnly{};
        std::array<float, 64> gain = Alternatives(state, a, evidence, LastLookValues, &digitsOnly);
        if (solved.occurrences <= FewUses) {
            // The repetitions of a byte that the text holds a few times are too few to be sure
            // by: a rival is as close as either reading puts it.
            const std::array<float, 64> modelOnly =
                Alternatives(state, a, {nullptr, &brackets}, LastLookValues);
            for (unsigned v = 0; v < 64; ++v) {
                gain[v] = std::max(gain[v], modelOnly[v]);
            }
        }
        std::vector<ValueChoice> others;
        for (unsigned v = 0; v < 64; ++v) {
            if (v != solved.value) {
                others.push_back(
                    {static_cast<std::uint8_t>(v), std::max(0.0F, -gain[v]), digitsOnly[v]});
            }
        }
        std::partial_sort(
            others.begin(), others.begin() + 3, others.end(),
            [](const ValueChoice& x, const ValueChoice& y) { return x.loss < y.loss; });
        others.resize(3);
        solution.margin = std::min(solution.margin, static_cast<double>(others.front().loss));
        solved.closest = std::move(others);
        solution.characters.push_back(std::move(solved));
    }
    return solution;
}

} // namespace Tivrel::Recover
