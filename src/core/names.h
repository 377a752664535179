#pragma once

#include <string>

// The game's names for its scenes, sounds and achievement keys, as typed
// constants shared by whoever writes and whoever reads them. A misspelt name
// does not compile; a name that is not registered is a fatal error.

namespace core {

struct SceneName {
    const char* value;
    operator std::string() const { return value; }
};

struct SoundName {
    const char* value;
};

// A key of the [achievementy] section of data.dat.
struct AchievementKey {
    const char* value;
};

namespace scene {
#define DRV_SCENE(name) inline constexpr SceneName name{#name};
DRV_SCENE(roomStart)
DRV_SCENE(roomMenu)
DRV_SCENE(roomNastaveni)
DRV_SCENE(roomStatistiky)
DRV_SCENE(roomIntro1)
DRV_SCENE(roomIntro2)
DRV_SCENE(roomIntro3)
DRV_SCENE(roomIntro4)
// The fourteen story scenes
DRV_SCENE(roomUlice)
DRV_SCENE(roomMapa)
DRV_SCENE(roomHospodaVenku)
DRV_SCENE(roomHospodaUvnitr)
DRV_SCENE(roomHospodaTajnaMistnost)
DRV_SCENE(roomObchodVenku)
DRV_SCENE(roomObchodUvnitr)
DRV_SCENE(roomObchodvZadu)
DRV_SCENE(roomObchodSeZbranema)
DRV_SCENE(roomSefuvDumVenku)
DRV_SCENE(roomSefuvDumDvere)
DRV_SCENE(roomSefuvDumChodba)
DRV_SCENE(roomSefuvDumLoznice)
DRV_SCENE(roomSejf)
// Endings and deaths
DRV_SCENE(roomObchodMrtvy)
DRV_SCENE(roomZastrelenProdavacem)
DRV_SCENE(roomPolicie)
DRV_SCENE(roomAtomovka)
DRV_SCENE(roomPlaz)
#undef DRV_SCENE
}  // namespace scene

namespace sound {
#define DRV_SOUND(name) inline constexpr SoundName name{#name};
DRV_SOUND(sndSrubovani)
DRV_SOUND(sndNabiti)
DRV_SOUND(sndMagnum)
DRV_SOUND(sndSvunk)
DRV_SOUND(sndRozbitaHlava)
DRV_SOUND(sndPiti)
DRV_SOUND(sndSirky)
DRV_SOUND(sndBrokovnice)
DRV_SOUND(sndPatrony)
DRV_SOUND(sndAlarm)
DRV_SOUND(sndRozbiteSklo)
DRV_SOUND(sndTlumic)
DRV_SOUND(sndPistole)
DRV_SOUND(sndVyvuch)
#undef DRV_SOUND
}  // namespace sound

namespace achievement {
#define DRV_ACHIEVEMENT(name) inline constexpr AchievementKey name{#name};
// successful endings
DRV_ACHIEVEMENT(plaz)
DRV_ACHIEVEMENT(odpaleniAtomovky)
// blind alleys
DRV_ACHIEVEMENT(houmles)
DRV_ACHIEVEMENT(vyloha)
// arrests
DRV_ACHIEVEMENT(vystrely)
DRV_ACHIEVEMENT(skrytaKamera)
DRV_ACHIEVEMENT(rukavice)
DRV_ACHIEVEMENT(bezpecnostniKamera)
DRV_ACHIEVEMENT(zvonek)
DRV_ACHIEVEMENT(hospodsky)
// the player's deaths
DRV_ACHIEVEMENT(prodejceZbraniAtomovka)
DRV_ACHIEVEMENT(reznik)
DRV_ACHIEVEMENT(zastrelenProdavacem)
#undef DRV_ACHIEVEMENT

inline constexpr AchievementKey kSuccesses[] = {plaz, odpaleniAtomovky};
inline constexpr AchievementKey kBlindAlleys[] = {houmles, vyloha};
inline constexpr AchievementKey kArrests[] = {vystrely, skrytaKamera, rukavice, bezpecnostniKamera, zvonek, hospodsky};
inline constexpr AchievementKey kDeaths[] = {prodejceZbraniAtomovka, reznik, zastrelenProdavacem};
}  // namespace achievement

}  // namespace core
