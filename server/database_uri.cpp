/*
 * Finds the password in a PostgreSQL URI and puts a mark in its place. One function locates it as
 * positions in the URI; withoutPassword replaces those positions directly, while hidingPasswordOf
 * takes the characters found there and searches another text for them. Other kinds of database
 * name yield no positions, so both leave their text as it was.
 */
#include "database_uri.h"

#include "kill_store.h"

#include <algorithm>
#include <vector>

namespace dravenka::server {

namespace {

constexpr std::string_view hiddenMark = "[hidden]";

struct Span {
  std::size_t at;
  std::size_t length;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the '%': "%70" gives 7 * 16 + 0 = 112, a 'p', while a
    // cut-off "%7" stays as written.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Where the password stands in the URI, read the way libpq reads it: the user part ends
// at the first '@' met before any '/', and its password follows the first ':'; a
// parameter after '?' whose key decodes to "password" holds one too.
std::vector<Span> passwordSpans(std::string_view uri) {
  std::vector<Span> spans;
  const std::size_t start = uri.find("://");
  if (!isPostgresUri(uri) || start == std::string_view::npos) return spans;
  const std::size_t host = start + 3;
  const std::size_t userEnd = uri.find_first_of("@/", host);
  if (userEnd != std::string_view::npos && uri[userEnd] == '@') {
    const std::size_t colon = uri.find(':', host);
    if (colon < userEnd) spans.push_back({colon + 1, userEnd - colon - 1});
  }
  // Starting at the end of the user part keeps a '?' inside the password from opening the query.
  const std::size_t query = uri.find('?', userEnd == std::string_view::npos ? host : userEnd);
  for (std::size_t pair = query; pair != std::string_view::npos && pair < uri.size();) {
    const std::size_t begin = pair + 1;
    const std::size_t end = std::min(uri.find('&', begin), uri.size());
    const std::size_t equals = uri.find('=', begin);
    if (equals < end && percentDecoded(uri.substr(begin, equals - begin)) == "password") {
      spans.push_back({equals + 1, end - equals - 1});
    }
    pair = end < uri.size() ? end : std::string_view::npos;
  }
  return spans;
}

void replaceAll(std::string& text, std::string_view what) {
  // An empty string is found at every position, so the loop would never end.
  if (what.empty()) return;
  // Goes on behind the inserted mark; a password such as "hidden" would otherwise be found in it
  // again and again.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + hiddenMark.size())) {
    text.replace(at, what.size(), hiddenMark);
  }
}

}  // namespace

std::string withoutPassword(std::string_view db) {
  std::string shown(db);
  std::vector<Span> spans = passwordSpans(db);
  // From the back, so that earlier positions stay right.
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at > b.at; });
  for (const Span& span : spans) shown.replace(span.at, span.length, hiddenMark);
  return shown;
}

std::string hidingPasswordOf(std::string_view db, std::string text) {
  for (const Span& span : passwordSpans(db)) {
    const std::string_view written = db.substr(span.at, span.length);
    replaceAll(text, written);
    replaceAll(text, percentDecoded(written));
  }
  return text;
}

}  // namespace dravenka::server
