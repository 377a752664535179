/*
 * Reduces a locale name to a lowercase two-letter code, and finds the desktop's own locale by
 * asking SDL first and the environment after it.
 */
#include "platform/phone_language.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>

namespace platform {

std::string languageFromLocale(const std::string& locale) {
    std::string code;
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // A longer or empty run of letters counts as no code: "fil_PH" and "C.UTF-8" both give "en".
    if (code.size() != 2) return "en";
    return code;
}

std::string desktopLanguage() {
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        std::string first = locales[0].language ? locales[0].language : "";
        SDL_free(locales);
        if (!first.empty()) return languageFromLocale(first);
    }
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        // These two values name no language, so the search goes on.
        if (value && *value && std::string(value) != "C" && std::string(value) != "POSIX")
            return languageFromLocale(value);
    }
    return "en";
}

}  // namespace platform
