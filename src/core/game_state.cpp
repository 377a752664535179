/*
 * Writes the shared state out as one line of text and clears the story part of it for a new run.
 */
#include "core/game_state.h"

namespace core {

std::string GameState::describe(int pocetHlasek) const {
    // The branch is picked at compile time by the value's type, because std::to_string accepts
    // neither an Id nor a string. An empty string is written as "none", so the line never has a
    // name with nothing after its '='.
    auto field = [](const char* name, const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Id>)
            return std::string(" ") + name + "=" + value.str();
        else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
            return std::string(" ") + name + "=" + (value.empty() ? "none" : value);
        else
            return std::string(" ") + name + "=" + std::to_string(value);
    };
    std::string out;
    out += field("obchodSeZbranemi", obchodSeZbranemi);
    out += field("diraVeVyloze", diraVeVyloze);
    out += field("mrtvySef", mrtvySef);
    out += field("vystrely", vystrely);
    out += field("mamPrachy", mamPrachy);
    out += field("konec", konec);
    out += field("navratovaMistnost", navratovaMistnost);
    out += field("penize", penize);
    out += field("zabityTypekZaObchodem", zabityTypekZaObchodem);
    out += field("getVerze", getVerze);
    out += field("uploadVrazdy", uploadVrazdy);
    out += field("downloadVrazdy", downloadVrazdy);
    out += field("zvuky", zvuky);
    out += field("vibrace", vibrace);
    out += field("vyskakovaciHlasky", vyskakovaciHlasky);
    out += field("jazyk", jazyk);
    out += field("tvojeVrazdy", tvojeVrazdy);
    out += field("noveVrazdy", noveVrazdy);
    out += field("pocetHlasek", pocetHlasek);
    // Each field begins with a space; this drops the first one.
    return out.substr(1);
}

// Money, settings, kill counts, request ids and zabityTypekZaObchodem are not touched here.
void GameState::resetStory() {
    obchodSeZbranemi = diraVeVyloze = mrtvySef = konec = mamPrachy = vystrely = 0;
    navratovaMistnost.clear();
}

}  // namespace core
