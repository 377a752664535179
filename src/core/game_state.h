#pragma once

#include <string>

#include "platform/types.h"

namespace core {

using platform::Id;

// The game's shared state: story flags, money, the ending cause, the scene
// to resume from the menu, copies of the settings and the kill counts, and
// the ids of outstanding requests. Names are the game's own.
struct GameState {
    int obchodSeZbranemi = 0;   // the hobo told where the gun store is
    int diraVeVyloze = 0;       // the shop window is broken
    int mrtvySef = 0;           // a murder in the boss's bedroom
    int vystrely = 0;           // loud shots in the bedroom
    int mamPrachy = 0;          // the safe's money is in the briefcase
    int konec = 0;              // cause of the ending about to be shown
    std::string navratovaMistnost;  // scene to resume from the menu; empty is none
    long long penize = 700;     // money in Kč
    int zabityTypekZaObchodem = 0;  // the guy behind the shop is dead
    Id getVerze, uploadVrazdy, downloadVrazdy;
    int zvuky = 1, vibrace = 1, vyskakovaciHlasky = 1;
    int jazyk = 0;              // 0 English, 1 Czech
    long long tvojeVrazdy = 0;  // stored total of the player's kills
    long long noveVrazdy = 0;   // stored kills not yet uploaded

    // Every global as name=value, separated by spaces.
    std::string describe(int pocetHlasek) const;
    // The story state that every run starts from.
    void resetStory();
};

}  // namespace core
