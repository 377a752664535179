#pragma once

#include <string>

namespace platform {

// The two-letter code at the start of a locale name such as "cs_CZ.UTF-8";
// "en" when there is none.
std::string languageFromLocale(const std::string& locale);

// The desktop's preferred language: SDL's preferred locales, then LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG.
std::string desktopLanguage();

}  // namespace platform
