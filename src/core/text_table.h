#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace core {

// The 183 numbered messages in English (0) and Czech (1). The text of
// message n in language L sits at position 183 * L + n; position 0 is unused.
class TextTable {
public:
    static constexpr int kLanguages = 2;

    // Fills the table from a tab-separated file: number, English, Czech.
    // Throws platform::AssetError when the file is missing or malformed.
    void scrNactiJazyky(const std::filesystem::path& file);
    const std::string& getText(int number, int jazyk) const;
    int pocetHlasek() const { return pocetHlasek_; }
    const std::vector<std::string>& hlaska() const { return hlaska_; }

private:
    int pocetHlasek_ = 0;
    std::vector<std::string> hlaska_;
};

}  // namespace core
