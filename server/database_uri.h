#pragma once

#include <string>
#include <string_view>

namespace dravenka::server {

// A database URI as it may be shown or logged: its password, in the user part or as a
// password= parameter, replaced by "[hidden]". Anything that is not a PostgreSQL URI
// comes back unchanged.
std::string withoutPassword(std::string_view db);

// `text` with every occurrence of the URI's password, as written and as decoded,
// replaced by "[hidden]": libpq quotes parts of a URI it cannot take in its messages.
std::string hidingPasswordOf(std::string_view db, std::string text);

}  // namespace dravenka::server
