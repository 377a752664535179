/*
 * Loads sprite descriptions from a folder of SVG files and breaks text into lines. A sprite is
 * read on its first request and then kept; its size comes from the text of frame 0, without
 * rendering the picture. Origins set by hand live in a map of their own, so they hold whether they
 * are set before or after the sprite is loaded.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace platform {

namespace {

// The value of attribute `name` ("width") in the SVG root element `root`.
bool attribute(std::string_view root, std::string_view name, double& value) {
    for (size_t at = root.find(name); at != std::string_view::npos; at = root.find(name, at + 1)) {
        // White space must stand before the name, so that a search for "width" passes over
        // "stroke-width".
        bool wholeName = at > 0 && std::isspace(static_cast<unsigned char>(root[at - 1]));
        if (!wholeName || root.substr(at + name.size(), 2) != "=\"") continue;
        // strtod needs a terminated string, which a view does not promise. It stops at the first
        // character that is not part of a number, so "960px" gives 960.
        std::string digits(root.substr(at + name.size() + 2, 24));
        char* end = nullptr;
        value = std::strtod(digits.c_str(), &end);
        return end != digits.c_str();
    }
    return false;
}

// The size that an SVG file declares on its root element.
bool svgSize(const std::filesystem::path& file, double& width, double& height) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // Only the first 4096 bytes are searched, so the whole root tag must end within them.
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    size_t open = head.find("<svg");
    size_t close = open == std::string::npos ? open : head.find('>', open);
    if (close == std::string::npos) return false;
    std::string_view root(head.data() + open, close - open);
    return attribute(root, "width", width) && attribute(root, "height", height) && width > 0 && height > 0;
}

}  // namespace

const Sprite& SpriteLibrary::get(const std::string& name) {
    if (auto it = sprites_.find(name); it != sprites_.end()) return *it->second;
    auto sprite = std::make_unique<Sprite>();
    sprite->name = name;
    // Counting stops at the first missing number: with frames 0, 1 and 3 on disk the sprite gets
    // two.
    for (int f = 0;; ++f) {
        auto file = dir_ / (name + "_" + std::to_string(f) + ".svg");
        if (!std::filesystem::exists(file)) break;
        sprite->frames.push_back(file);
    }
    if (sprite->frames.empty())
        throw AssetError{"missing picture: " + (dir_ / (name + "_0.svg")).string()};
    if (!svgSize(sprite->frames[0], sprite->width, sprite->height))
        throw AssetError{"unreadable picture (no width/height): " + sprite->frames[0].string()};
    if (auto o = origins_.find(name); o != origins_.end()) {
        sprite->originX = o->second.first;
        sprite->originY = o->second.second;
    } else if (name.rfind("bg", 0) != 0) {
        sprite->originX = sprite->width / 2;
        sprite->originY = sprite->height / 2;
    }
    // The map holds pointers, so references handed out stay valid as it grows. A sprite that
    // failed to load has thrown by now and is not kept.
    return *sprites_.emplace(name, std::move(sprite)).first->second;
}

void SpriteLibrary::setOrigin(const std::string& name, double x, double y) {
    origins_[name] = {x, y};
    if (auto it = sprites_.find(name); it != sprites_.end()) {
        it->second->originX = x;
        it->second->originY = y;
    }
}

std::vector<std::string> SpriteLibrary::names() const {
    std::set<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
        std::string file = entry.path().filename().string();
        // Cutting at the last underscore leaves any earlier ones in the name, and the set merges a
        // sprite's frames into one entry.
        size_t cut = file.rfind('_');
        if (cut != std::string::npos && file.ends_with(".svg")) found.insert(file.substr(0, cut));
    }
    std::vector<std::string> names(found.begin(), found.end());
    std::stable_partition(names.begin(), names.end(), [](const std::string& n) { return n.rfind("bg", 0) == 0; });
    return names;
}

std::vector<std::string> Canvas::wrap(const std::string& font, std::string_view text, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream words{std::string(text)};
    std::string word;
    while (words >> word) {
        std::string candidate = line.empty() ? word : line + " " + word;
        // A single word wider than `width` still gets a line of its own, unbroken. Line breaks in
        // the text count as plain spaces, and empty text gives no lines.
        if (!line.empty() && textWidth(font, candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = std::move(candidate);
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace platform
