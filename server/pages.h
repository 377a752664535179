#pragma once

#include <string>
#include <string_view>

namespace dravenka::server {

// Escapes the five characters that matter in HTML text and attribute values.
std::string htmlEscape(std::string_view text);

// The store's page for the app with package identifier `appId`.
std::string storePage(std::string_view appId);

// The game's small web site.
std::string websitePage();

// Stands in for the web video that the alley ending opens.
std::string videoPage();

}  // namespace dravenka::server
