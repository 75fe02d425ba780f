// SPDX-License-Identifier: MIT
// Measures key recovery from the encoded text alone over a corpus of samples drawn by a seed:
// how often the key found decodes the sample exactly, by kind of text, size and kind of key; the
// time per sample; and how the confidence it reports stands to being right.
//
//     tivrel_recover_eval [--samples=N] [--sizes=1024,4096,16384] [--seed=S] [--threads=T]
//                         [--jobs=J] [--details=FILE] [--only=SEED,...]
//
// J samples are solved at once, each with T threads (pin with taskset for times of one core).
// --only solves just the samples of the seeds given, as --details lists them, to look into one.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <tivrel/codec.h>
#include <tivrel/recover.h>

#include "recovery_corpus.h"

namespace {

using RecoveryCorpus::KeyKind;
using RecoveryCorpus::Kind;

struct Job {
    Kind kind;
    KeyKind keyKind;
    std::size_t size;
    std::uint64_t seed;
};

struct Outcome {
    Job job;
    bool exact = false;
    bool named = false;
    double seconds = 0;
    double confidence = 0;
    std::size_t uncertain = 0;
    std::string source;
    std::string note;
};

std::vector<std::size_t> ParseNumbers(const std::string& text)
{
    std::vector<std::size_t> sizes;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find(',', pos);
        sizes.push_back(std::stoul(text.substr(pos, end - pos)));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return sizes;
}

// A key with its bytes outside printable ASCII in hexadecimal.
std::string Printable(const std::string& key)
{
    std::string shown;
    for (const char c : key) {
        const auto b = static_cast<unsigned char>(c);
        if (b > ' ' && b < 0x7F && b != '\\') {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            shown += hex;
        }
    }
    return shown;
}

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t samples = 40;
    std::vector<std::size_t> sizes{1024, 4096, 16384};
    std::uint64_t seed = 2024;
    unsigned threads = 1;
    unsigned jobs = 1;
    std::string details;
    std::vector<std::size_t> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string_view name) { return arg.substr(name.size()); };
        if (arg.starts_with("--samples=")) {
            samples = std::stoul(value("--samples="));
        } else if (arg.starts_with("--sizes=")) {
            sizes = ParseNumbers(value("--sizes="));
        } else if (arg.starts_with("--seed=")) {
            seed = std::stoull(value("--seed="));
        } else if (arg.starts_with("--threads=")) {
            threads = static_cast<unsigned>(std::stoul(value("--threads=")));
        } else if (arg.starts_with("--jobs=")) {
            jobs = static_cast<unsigned>(std::stoul(value("--jobs=")));
        } else if (arg.starts_with("--only=")) {
            only = ParseNumbers(value("--only="));
        } else if (arg.starts_with("--details=")) {
            details = value("--details=");
        } else {
            std::fprintf(stderr, "tivrel_recover_eval: unknown argument %s\n", arg.c_str());
            return 2;
        }
    }
    const RecoveryCorpus::Corpus corpus;
    std::vector<Job> work;
    std::uint64_t n = 0;
    for (const std::size_t size : sizes) {
        for (const Kind kind : {Kind::Prose, Kind::Code, Kind::Json}) {
            if (!corpus.Has(kind)) {
                continue;
            }
            for (const KeyKind keyKind : {KeyKind::Reordered, KeyKind::RandomBytes}) {
                for (std::size_t s = 0; s < samples; ++s) {
                    const std::uint64_t drawn = seed * 1000003 + n++;
                    if (only.empty() || std::find(only.begin(), only.end(), drawn) != only.end()) {
                        work.push_back({kind, keyKind, size, drawn});
                    }
                }
            }
        }
    }
    std::vector<Outcome> outcomes(work.size());
    std::atomic<std::size_t> next{0};
    std::mutex shown;
    const auto worker = [&] {
        for (;;) {
            const std::size_t i = next++;
            if (i >= work.size()) {
                return;
            }
            const Job& job = work[i];
            std::mt19937_64 random(job.seed);
            const RecoveryCorpus::Sample sample =
                corpus.Draw(job.kind, job.keyKind, job.size, random);
            Tivrel::RecoveryOptions options;
            options.threads = threads;
            Outcome outcome;
            outcome.job = job;
            outcome.source = sample.source;
            const auto start = std::chrono::steady_clock::now();
            try {
                const Tivrel::Recovery found = Tivrel::RecoverKey(sample.encoded, options);
                outcome.seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const std::string decoded = Tivrel::Codec(found.key).Decode(sample.encoded);
                outcome.exact = decoded == sample.plain;
                if (!outcome.exact) {
                    std::size_t wrong = 0, first = std::string::npos;
                    for (std::size_t b = 0; b < std::min(decoded.size(), sample.plain.size());
                         ++b) {
                        if (decoded[b] != sample.plain[b]) {
                            ++wrong;
                            first = std::min(first, b);
                        }
                    }
                    outcome.note = std::to_string(wrong) + " bytes wrong";
                    if (decoded.size() != sample.plain.size()) {
                        outcome.note += ", " + std::to_string(decoded.size()) + " bytes of "
                                        + std::to_string(sample.plain.size());
                    }
                    if (first != std::string::npos) {
                        const std::size_t from = first > 10 ? first - 10 : 0;
                        std::string excerpt =
                            decoded.substr(from, 24) + " | " + sample.plain.substr(from, 24);
                        for (char& c : excerpt) {
                            c = (c == '\n' || c == '\t' || static_cast<unsigned char>(c) < 32) ? '~'
                                                                                               : c;
                        }
                        outcome.note += ": " + excerpt;
                    }
                }
                if (!only.empty()) {
                    std::lock_guard<std::mutex> lock(shown);
                    std::printf("%llu: key %s, found %s, %zu uncertain\n",
                                static_cast<unsigned long long>(job.seed),
                                Printable(sample.key).c_str(), Printable(found.key).c_str(),
                                found.uncertain.size());
                }
                outcome.named = found.method == Tivrel::RecoveryMethod::NamedKey;
                outcome.confidence = found.confidence;
                outcome.uncertain = found.uncertain.size();
            } catch (const std::exception& error) {
                outcome.note = error.what();
            }
            outcomes[i] = outcome;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned j = 0; j < std::max(1U, jobs); ++j) {
        pool.emplace_back(worker);
    }
    for (auto& t : pool) {
        t.join();
    }

    if (!details.empty()) {
        std::ofstream out(details);
        out << "kind\tkey\tsize\tseed\texact\tconfidence\tuncertain\tseconds\tsource\tnote\n";
        for (const Outcome& o : outcomes) {
            out << RecoveryCorpus::KindName(o.job.kind) << '\t'
                << RecoveryCorpus::KeyKindName(o.job.keyKind) << '\t' << o.job.size << '\t'
                << o.job.seed << '\t' << o.exact << '\t' << o.confidence << '\t' << o.uncertain
                << '\t' << o.seconds << '\t' << o.source << '\t' << o.note << '\n';
        }
    }
    std::printf("%-6s %-9s %6s %8s %8s %8s %8s %9s\n", "kind", "key", "size", "samples", "exact",
                "median s", "worst s", "wrong>=ln");
    std::map<std::size_t, std::vector<double>> timesBySize;
    std::size_t wrongConfident = 0, confident = 0, exactAll = 0;
    for (const std::size_t size : sizes) {
        for (const Kind kind : {Kind::Prose, Kind::Code, Kind::Json}) {
            for (const KeyKind keyKind : {KeyKind::Reordered, KeyKind::RandomBytes}) {
                std::size_t count = 0, exact = 0, wrongHigh = 0;
                std::vector<double> times;
                for (const Outcome& o : outcomes) {
                    if (o.job.size != size || o.job.kind != kind || o.job.keyKind != keyKind) {
                        continue;
                    }
                    ++count;
                    exact += o.exact ? 1 : 0;
                    times.push_back(o.seconds);
                    timesBySize[size].push_back(o.seconds);
                    const bool high = o.confidence >= Tivrel::ConfidenceLine;
                    confident += high ? 1 : 0;
                    wrongHigh += high && !o.exact ? 1 : 0;
                }
                if (count == 0) {
                    continue;
                }
                exactAll += exact;
                wrongConfident += wrongHigh;
                std::printf("%-6s %-9s %6zu %8zu %7.1f%% %8.3f %8.3f %9zu\n",
                            std::string(RecoveryCorpus::KindName(kind)).c_str(),
                            std::string(RecoveryCorpus::KeyKindName(keyKind)).c_str(), size, count,
                            100.0 * static_cast<double>(exact) / static_cast<double>(count),
                            Median(times), *std::max_element(times.begin(), times.end()),
                            wrongHigh);
            }
        }
    }
    for (const std::size_t size : sizes) {
        std::size_t count = 0, exact = 0;
        for (const Outcome& o : outcomes) {
            if (o.job.size == size) {
                ++count;
                exact += o.exact ? 1 : 0;
            }
        }
        const auto& times = timesBySize[size];
        std::printf(
            "all %6zu: %zu samples, %.1f%% exact, median %.3f s, worst %.3f s\n", size, count,
            count == 0 ? 0.0 : 100.0 * static_cast<double>(exact) / static_cast<double>(count),
            Median(times), times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()));
    }
    std::printf("confidence >= %.2f: %zu samples, %zu of them wrong; %zu exact in all\n",
                Tivrel::ConfidenceLine, confident, wrongConfident, exactAll);
    return 0;
}
