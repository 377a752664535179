// Fuzzes the settings file's reader and writer with the property the game
// relies on: whatever a file held, once the game has written it, reading it
// gives exactly the values the game holds, and a second write changes nothing.
//
//   ini_round_trip_fuzz [--seconds S] [--seed N] CORPUS...
//
// CORPUS is a folder of files or a file. Every corpus file is checked as it
// is, then mutations of them until S seconds (default 3) have passed. The
// first input that breaks the property is printed and written to
// ini-round-trip-failure.ini in the current folder, and the run fails.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ini_storage.h"

namespace {

using platform::IniDocument;

struct Write {
    std::string section, key, value;
};

// What the game writes: its own keys, as numbers.
const std::pair<const char*, const char*> kGameKeys[] = {
    {"main", "zvuky"},       {"main", "vibrace"},     {"main", "vyskakovaciHlasky"},  {"main", "jazyk"},
    {"achievementy", "plaz"}, {"achievementy", "reznik"}, {"achievementy", "tvojeVrazdy"},
    {"achievementy", "noveVrazdy"},
};

// Pieces that have broken INI readers: line ends, indents, comment and
// separator characters, headers, NUL, a byte-order mark, lines too long.
const std::vector<std::string>& tokens() {
    static const std::vector<std::string> all = {
        "\n", "\r\n", "\r", " ", "\t", "  ", ";", " ;", "#", "=", ":", "[", "]", "[main]\n", "[achievementy]\n",
        "zvuky=", "jazyk=1", "noveVrazdy=", std::string(1, '\0'), "\xEF\xBB\xBF", std::string(190, 'x'),
        std::string(200, ' '),
    };
    return all;
}

std::string shown(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') out += "\\n\n";
        else if (c == '\\') out += "\\\\";
        else if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty when the property holds, else what broke.
std::string check(const std::string& input, const std::vector<Write>& writes) {
    IniDocument held = IniDocument::parse(input);
    for (const Write& w : writes) held.set(w.section, w.key, w.value);
    std::string written = held.serialize();
    IniDocument reread = IniDocument::parse(written);
    if (reread.values() != held.values()) return "reading the written file gives other values than the game holds";
    if (reread.serialize() != written) return "a second write without changes changes the file";
    for (const Write& w : writes) reread.set(w.section, w.key, w.value);
    if (reread.serialize() != written) return "writing the same values again changes the file";
    return "";
}

size_t lineStart(const std::string& text, size_t at) {
    if (at == 0) return 0;
    size_t newline = text.rfind('\n', at - 1);
    return newline == std::string::npos ? 0 : newline + 1;
}

class Fuzzer {
public:
    explicit Fuzzer(unsigned long seed) : random_(seed) {}

    size_t pick(size_t below) { return below == 0 ? 0 : std::uniform_int_distribution<size_t>(0, below - 1)(random_); }

    std::vector<Write> writes() {
        std::vector<Write> out(pick(5));
        for (Write& w : out) {
            const auto& [section, key] = kGameKeys[pick(std::size(kGameKeys))];
            w = {section, key, std::to_string(pick(1'000'000'001))};
        }
        return out;
    }

    std::string mutate(std::string text, const std::vector<std::string>& pool) {
        for (size_t n = 1 + pick(4); n > 0; --n) {
            size_t at = pick(text.size() + 1);
            switch (pick(5)) {
                case 0:
                    if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256));
                    break;
                case 1: text.insert(at, tokens()[pick(tokens().size())]); break;
                case 2: text.erase(at, pick(17)); break;
                case 3: {  // a piece of another input
                    const std::string& other = pool[pick(pool.size())];
                    text.insert(at, other.substr(pick(other.size() + 1), pick(64)));
                    break;
                }
                default: {  // a line once more, at the start of another
                    size_t begin = lineStart(text, at);
                    size_t end = text.find('\n', begin);
                    std::string line = end == std::string::npos ? text.substr(begin) + "\n"
                                                                : text.substr(begin, end - begin + 1);
                    text.insert(lineStart(text, pick(text.size() + 1)), line);
                }
            }
        }
        return text;
    }

private:
    std::mt19937_64 random_;
};

bool holds(const std::string& input, const std::vector<Write>& writes) {
    std::string problem = check(input, writes);
    if (problem.empty()) return true;
    std::cout << "FAILED: " << problem << "\n--- input ---\n" << shown(input) << "\n--- the game wrote ---\n";
    for (const Write& w : writes) std::cout << w.section << "." << w.key << "=" << w.value << "\n";
    std::ofstream("ini-round-trip-failure.ini", std::ios::binary) << input;
    std::cout << "(input saved as ini-round-trip-failure.ini)\n";
    return false;
}

int usage() {
    std::cerr << "usage: ini_round_trip_fuzz [--seconds S] [--seed N] CORPUS...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    unsigned long seed = 1;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoul(argv[++i], nullptr, 10);
        } else if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) files.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(arg)) {
            files.push_back(arg);
        } else {
            return usage();
        }
    }
    if (files.empty()) return usage();
    std::sort(files.begin(), files.end());

    // The corpus, then inputs grown from it, mutation upon mutation.
    constexpr size_t kPoolSize = 512;
    constexpr size_t kLargestInput = 1 << 16;
    std::vector<std::string> pool;
    for (const auto& file : files) pool.push_back(readAll(file));
    const size_t corpusSize = pool.size();
    Fuzzer fuzzer(seed);
    long checked = 0;
    for (const std::string& input : pool) {
        for (const auto& writes : {std::vector<Write>{}, fuzzer.writes()}) {
            if (!holds(input, writes)) return 1;
            ++checked;
        }
    }
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        std::string input = fuzzer.mutate(pool[fuzzer.pick(pool.size())], pool);
        if (input.size() > kLargestInput) continue;
        if (!holds(input, fuzzer.writes())) return 1;
        ++checked;
        if (pool.size() < kPoolSize) pool.push_back(std::move(input));
        else pool[corpusSize + fuzzer.pick(kPoolSize - corpusSize)] = std::move(input);
    }
    std::cout << checked << " files (" << corpusSize << " in the corpus) read back as the game wrote them; seed "
              << seed << ", " << seconds << " s\n";
    return 0;
}
