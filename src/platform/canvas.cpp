#include "platform/canvas.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace platform {

namespace {

// The size that an SVG file declares on its root element.
bool svgSize(const std::filesystem::path& file, double& width, double& height) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    std::smatch svg;
    if (!std::regex_search(head, svg, std::regex("<svg[^>]*>"))) return false;
    std::string root = svg.str();
    std::smatch w, h;
    if (!std::regex_search(root, w, std::regex("\\swidth=\"([0-9.]+)")) ||
        !std::regex_search(root, h, std::regex("\\sheight=\"([0-9.]+)")))
        return false;
    width = std::stod(w[1]);
    height = std::stod(h[1]);
    return width > 0 && height > 0;
}

}  // namespace

const Sprite& SpriteLibrary::get(const std::string& name) {
    if (auto it = sprites_.find(name); it != sprites_.end()) return *it->second;
    auto sprite = std::make_unique<Sprite>();
    sprite->name = name;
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
    return *sprites_.emplace(name, std::move(sprite)).first->second;
}

void SpriteLibrary::setOrigin(const std::string& name, double x, double y) {
    origins_[name] = {x, y};
    if (auto it = sprites_.find(name); it != sprites_.end()) {
        it->second->originX = x;
        it->second->originY = y;
    }
}

std::vector<std::string> Canvas::wrap(const std::string& font, std::string_view text, double width) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream words{std::string(text)};
    std::string word;
    while (words >> word) {
        std::string candidate = line.empty() ? word : line + " " + word;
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
