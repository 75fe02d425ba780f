// SPDX-License-Identifier: MIT
#include "recovery_corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <stdexcept>

#include <tivrel/codec.h>

namespace RecoveryCorpus {
namespace {

namespace fs = std::filesystem;

void Add(std::vector<std::string>& files, const fs::path& root, std::string_view extension,
         bool recursive)
{
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return;
    }
    const auto take = [&](const fs::directory_entry& entry) {
        if (entry.is_regular_file(error)
            && (extension.empty() || entry.path().extension() == extension)
            && entry.file_size(error) >= 2048) {
            files.push_back(entry.path().string());
        }
    };
    if (recursive) {
        for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
            take(entry);
        }
    } else {
        for (const auto& entry : fs::directory_iterator(root, error)) {
            take(entry);
        }
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::string_view KindName(Kind kind)
{
    switch (kind) {
    case Kind::Prose:
        return "prose";
    case Kind::Code:
        return "code";
    default:
        return "json";
    }
}

std::string_view KeyKindName(KeyKind kind)
{
    return kind == KeyKind::Reordered ? "reordered" : "bytes";
}

Corpus::Corpus()
{
    const std::string cmake = "/usr/share/cmake-3.25";
    auto& prose = files_[0];
    Add(prose, "/usr/share/common-licenses", "", false);
    Add(prose, cmake + "/Help", ".rst", true);
    auto& code = files_[1];
    Add(code, "/usr/lib/python3.11", ".py", false);
    Add(code, "/usr/lib/python3.11/email", ".py", false);
    Add(code, cmake + "/Modules", ".cmake", false);
    auto& json = files_[2];
    Add(json, "/usr/share/iso-codes/json", ".json", false);
    Add(json, cmake, ".json", true);
    Add(json, "/usr/share/vulkan/registry", ".json", true);
    for (auto& list : files_) {
        std::sort(list.begin(), list.end());
    }
}

std::string RandomKey(KeyKind kind, std::mt19937_64& random)
{
    std::string key;
    if (kind == KeyKind::Reordered) {
        key = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    } else {
        std::string all(256, '\0');
        std::iota(all.begin(), all.end(), '\0');
        std::shuffle(all.begin(), all.end(), random);
        key = all.substr(0, Tivrel::KeySize);
    }
    std::shuffle(key.begin(), key.end(), random);
    return key;
}

Sample Corpus::Draw(Kind kind, KeyKind keyKind, std::size_t size, std::mt19937_64& random) const
{
    const auto& files = files_[static_cast<std::size_t>(kind)];
    if (files.empty()) {
        throw std::runtime_error("no corpus files of this kind");
    }
    const std::size_t length = size + random() % 3;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::string& path = files[random() % files.size()];
        const std::string text = ReadFile(path);
        if (text.size() < length + 1) {
            continue;
        }
        std::size_t start = random() % (text.size() - length + 1);
        const std::size_t line = text.rfind('\n', start);
        start = line == std::string::npos ? 0 : line + 1;
        if (start + length > text.size()) {
            continue;
        }
        Sample sample{kind, keyKind, path, text.substr(start, length), RandomKey(keyKind, random),
                      {}};
        sample.encoded = Tivrel::Codec(sample.key).Encode(sample.plain);
        return sample;
    }
    throw std::runtime_error("no corpus file of this kind is long enough");
}

} // namespace RecoveryCorpus
