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

// Stands in for the social sharing dialog: the post as it would appear. Empty values
// are left out; the link is an anchor only for http:// and https:// addresses.
std::string sharePage(std::string_view link, std::string_view name, std::string_view description);

}  // namespace dravenka::server
