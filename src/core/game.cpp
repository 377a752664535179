/*
 * Joins state, texts, settings and feedback into one game and starts it up.
 */
#include "core/game.h"

namespace core {

Game::Game(platform::Runtime& runtime, GameConfig config)
    : settings(runtime.services().storage, state),
      feedback(runtime, state, texts),
      runtime_(runtime),
      config_(std::move(config)) {
    // gameOf reads this pointer back, so the Game must stay at this address while objects use it.
    runtime_.setUserData(this);
}

int Game::scrPrenastavJazyk() {
    std::string code = services().phone.languageCode();
    state.jazyk = (code == "cs" || code == "sk") ? 1 : 0;
    return state.jazyk;
}

void Game::stepLanguage() {
    state.jazyk += 1;
    if (state.jazyk > 1) state.jazyk = 0;
    settings.writeSetting("jazyk", state.jazyk);
}

void Game::startUp() {
    state.resetStory();
    texts.scrNactiJazyky(std::filesystem::path(config_.assetsDir) / "texts.tsv");
    // The phone's language is worked out first and serves as the fallback; a valid stored jazyk
    // replaces it.
    settings.scrLoad(scrPrenastavJazyk());
    if (services().phone.networkUp()) runtime_.goTo(core::scene::roomMenu);
}

std::string Game::describeState() const { return state.describe(texts.pocetHlasek()); }

}  // namespace core
