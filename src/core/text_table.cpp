/*
 * Loads the messages into one flat vector and serves them by number and language. Loading must
 * come before the first getText, which throws on an empty table. A file is accepted only if each
 * number from 1 to 183 appears exactly once.
 */
#include "core/text_table.h"

#include <fstream>
#include <sstream>

#include "platform/canvas.h"

namespace core {

namespace {
constexpr int kMessages = 183;

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    // getline yields no field after a final tab, so this adds it; a line with an empty Czech text
    // still has three fields.
    if (!line.empty() && line.back() == '\t') fields.push_back("");
    return fields;
}
}  // namespace

void TextTable::scrNactiJazyky(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw platform::AssetError{"missing text table: " + file.string()};
    pocetHlasek_ = kMessages;
    hlaska_.assign(kMessages * kLanguages + 1, "");
    std::vector<bool> seen(kMessages + 1, false);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields = splitTabs(line);
        int n = 0;
        try {
            n = std::stoi(fields.at(0));
        } catch (...) {
            // 0 is outside the valid range, so an unreadable number is refused by the check below.
            n = 0;
        }
        // The range is tested before `seen` is indexed with n.
        if (fields.size() != 3 || n < 1 || n > kMessages || seen[static_cast<size_t>(n)])
            throw platform::AssetError{"bad line " + std::to_string(lineNumber) + " in " + file.string()};
        seen[static_cast<size_t>(n)] = true;
        for (int language = 0; language < kLanguages; ++language)
            hlaska_[static_cast<size_t>(kMessages * language + n)] = fields[static_cast<size_t>(1 + language)];
    }
    for (int n = 1; n <= kMessages; ++n)
        if (!seen[static_cast<size_t>(n)])
            throw platform::AssetError{"message " + std::to_string(n) + " missing from " + file.string()};
}

const std::string& TextTable::getText(int number, int jazyk) const {
    // at() guards only the table's end: number 184 in English would give message 1 in Czech, so
    // number must stay within 1 to 183.
    return hlaska_.at(static_cast<size_t>(pocetHlasek_ * jazyk + number));
}

}  // namespace core
