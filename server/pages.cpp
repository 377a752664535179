/*
 * Builds small HTML pages as complete strings and keeps no state between calls. Each page function
 * puts its body together and hands it to one shared helper that adds the head, the style and the
 * closing tags. That helper inserts what it gets unchanged, so text passed in by a caller goes
 * through htmlEscape first. The share page is the one place where a passed address can become a
 * link, and only after a check of its scheme.
 */
#include "pages.h"

namespace dravenka::server {

namespace {

// Neither argument is escaped: `body` is markup already, and the titles passed here are fixed
// text. A title made from a caller's text would need htmlEscape first.
std::string page(std::string_view title, std::string_view body) {
  std::string html;
  html.append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n")
      .append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n")
      .append("<title>").append(title).append("</title>\n")
      .append("<style>body{font-family:sans-serif;max-width:40em;margin:2em auto;padding:0 1em;"
              "background:#f3efe6;color:#222}h1{color:#8b1a1a}</style>\n")
      .append("</head>\n<body>\n")
      .append(body)
      .append("</body>\n</html>\n");
  return html;
}

constexpr std::string_view blurb =
    "Fired from the factory on a Monday morning, a man with nothing left to lose walks his "
    "small town: a pub with a back room that should not exist, a shop with an alley behind "
    "it, a gun store, and the house of the boss who sacked him. Pick things up, stick them "
    "together, shove them at people, and find out how many ways one bad day can end. "
    "Crude, short, and not for children.";

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// Anything else (javascript:, data:, relative paths) could act on this page if clicked.
bool isWebAddress(std::string_view link) {
  return startsWithNoCase(link, "http://") || startsWithNoCase(link, "https://");
}

}  // namespace

// Looks at each input character once, so the ampersands it adds are not escaped again; running it
// twice over the same text would show the entities to the reader. As both kinds of quotes are
// replaced, the result also fits inside a quoted attribute, which sharePage() relies on for its
// link.
std::string htmlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string storePage(std::string_view appId) {
  std::string body;
  body.append("<h1>Dravenka 1</h1>\n")
      .append("<p>Adventure &middot; Free &middot; Rated 18+ for crude humour and violence</p>\n")
      .append("<p>").append(blurb).append("</p>\n")
      .append("<p>Package: <code>").append(htmlEscape(appId)).append("</code></p>\n")
      .append("<p>This is the local stand-in for the store: nothing to install here. "
              "<a href=\"/web/\">The game's web site</a>.</p>\n");
  return page("Dravenka 1 - store", body);
}

std::string websitePage() {
  std::string body;
  body.append("<h1>Dravenka 1</h1>\n")
      .append("<p>").append(blurb).append("</p>\n")
      .append("<ul>\n")
      .append("<li>Eleven endings: two happy ones, six in handcuffs, three in a bag.</li>\n")
      .append("<li>Twelve inventory slots, and you will need most of them.</li>\n")
      .append("<li>In English and in Czech.</li>\n")
      .append("</ul>\n")
      .append("<p>Too squeamish for the alley? <a href=\"video.html\">Watch the butcher's cut</a>.</p>\n");
  return page("Dravenka 1", body);
}

std::string videoPage() {
  std::string body;
  body.append("<h1>The butcher's cut</h1>\n")
      .append("<div style=\"background:#000;color:#eee;padding:4em 1em;text-align:center\">\n")
      .append("<p>&#9654; 0:00 / 0:07</p>\n")
      .append("<p>The video has been removed: the butcher says the sausages in it were his "
              "and he wants royalties.</p>\n")
      .append("</div>\n")
      .append("<p>Nothing to see here. Nothing was ever in the mincer. Go back to the "
              "<a href=\"/web/\">web site</a> and keep your hands where we can see them.</p>\n");
  return page("Dravenka 1 - the butcher's cut", body);
}

// Empty parts are left out, and with all three empty a fixed line takes their place.
std::string sharePage(std::string_view link, std::string_view name, std::string_view description) {
  std::string post;
  if (!name.empty()) post.append("<h2>").append(htmlEscape(name)).append("</h2>\n");
  if (!description.empty()) post.append("<p>").append(htmlEscape(description)).append("</p>\n");
  if (!link.empty()) {
    const std::string shown = htmlEscape(link);
    post.append("<p class=\"link\">");
    // Checks the link as it was passed, not the escaped copy. Escaping alone would not do, because
    // it leaves a scheme such as javascript: unchanged; a link that fails the check is still
    // shown, as plain text.
    if (isWebAddress(link)) {
      post.append("<a href=\"").append(shown).append("\" rel=\"noopener noreferrer\">").append(shown).append("</a>");
    } else {
      post.append(shown);
    }
    post.append("</p>\n");
  }
  if (post.empty()) post = "<p>Nothing to share.</p>\n";

  std::string body;
  body.append("<h1>Share Dravenka 1</h1>\n")
      .append("<p>Your post will look like this:</p>\n")
      .append("<div style=\"background:#fff;border:1px solid #ccc;border-radius:4px;padding:0.5em 1em\">\n")
      .append(post)
      .append("</div>\n")
      .append("<p>This is the local stand-in for the sharing dialog: nothing is posted anywhere.</p>\n");
  return page("Share Dravenka 1", body);
}

}  // namespace dravenka::server
