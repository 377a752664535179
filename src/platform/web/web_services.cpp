/*
 * Connects the game's HTTP, vibration, link, phone and sharing services to the browser through
 * small JavaScript functions. WebHttp::get numbers a transfer and starts a fetch; when that ends,
 * the script calls the exported dravenka_web_http_done, which passes the reply to
 * WebHttp::arrived, and it waits there until poll takes it. Vibration and posts try the browser's
 * own feature first and fall back to the picture shake and the share page.
 */
#include "platform/web/web_services.h"

#include <emscripten.h>

#include <cstdlib>

#include "platform/haptic_effects.h"
#include "platform/phone_language.h"

namespace {

constexpr int kMaxBody = 64 * 1024;  // replies are tiny; refuse anything silly

// Starts a fetch; its end calls dravenka_web_http_done with the status (-1
// when it failed, timed out or was too long) and the body.
EM_JS(void, startFetch, (platform::WebHttp* http, int transfer, const char* url, int timeoutMs, int maxBody), {
    var controller = typeof AbortController == "function" ? new AbortController() : null;
    var timer = controller ? setTimeout(function() { controller.abort(); }, timeoutMs) : 0;
    fetch(UTF8ToString(url), {cache: "no-store", signal: controller ? controller.signal : undefined})
        .then(function(response) {
            return response.text().then(function(body) {
                // The limit counts UTF-16 units, not bytes, and is checked once the whole text has
                // been read: 65536 units still pass, 65537 become a failed reply.
                return body.length > maxBody ? [-1, ""] : [response.status, body];
            });
        })
        .catch(function() { return [-1, ""]; })
        .then(function(reply) {
            // Errors were turned into a reply just above, so success and failure both end here.
            // The timeout therefore covers reading the body as well as waiting for the headers.
            clearTimeout(timer);
            var size = lengthBytesUTF8(reply[1]) + 1;
            // This buffer is freed as soon as the call below returns, so the receiver must not
            // keep the pointer.
            var body = _malloc(size);
            stringToUTF8(reply[1], body, size);
            _dravenka_web_http_done(http, transfer, reply[0], body);
            _free(body);
        });
});

// 1 when the Vibration API took the pattern.
EM_JS(int, vibrate, (int milliseconds), {
    return typeof navigator.vibrate == "function" && navigator.vibrate(milliseconds) ? 1 : 0;
});

EM_JS(void, openTab, (const char* url), { window.open(UTF8ToString(url), "_blank", "noopener"); });

EM_JS(char*, browserLanguage, (), {
    var code = navigator.language || "";
    var size = lengthBytesUTF8(code) + 1;
    var out = _malloc(size);
    stringToUTF8(code, out, size);
    return out;
});

EM_JS(int, networkState, (), { return Module.dravenkaNetwork.up() ? 1 : 0; });

// 1 when the browser has a share sheet and was asked to show it.
EM_JS(int, shareSheet, (const char* title, const char* text, const char* url), {
    if (typeof navigator.share != "function") return 0;
    var post = {title: UTF8ToString(title), text: UTF8ToString(text), url: UTF8ToString(url)};
    // A player who closes the sheet has chosen not to post.
    navigator.share(post).catch(function() {});
    return 1;
});

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void dravenka_web_http_done(platform::WebHttp* http, int transfer, int status,
                                                            const char* body) {
    http->arrived(transfer, status, body);
}

namespace platform {

Id WebHttp::get(const std::string& url) {
    Id id = Id::next();
    int transfer = ++lastTransfer_;
    // Entered before the fetch starts, so that arrived can match the transfer number to the Id;
    // idle is false from here on.
    inFlight_[transfer] = id;
    startFetch(this, transfer, url.c_str(), timeoutMs_, kMaxBody);
    return id;
}

void WebHttp::arrived(int transfer, int status, const char* body) {
    auto it = inFlight_.find(transfer);
    // A number that is not in flight is dropped, so a transfer delivers at most one reply.
    if (it == inFlight_.end()) return;
    arrived_.push_back({it->second, status, status < 0 ? "" : body});
    inFlight_.erase(it);
}

std::vector<HttpReply> WebHttp::poll() {
    std::vector<HttpReply> replies;
    // The swap empties the queue, so each reply is handed out once.
    replies.swap(arrived_);
    return replies;
}

void WebHaptics::play(int effect) {
    const HapticEffect* e = findHapticEffect(effect);
    // An unknown effect does nothing, and the shake starts only when the browser did not take the
    // pattern.
    if (!e || vibrate(e->milliseconds)) return;
    shake_.start(*e, static_cast<std::uint64_t>(emscripten_get_now()));
}

void WebHaptics::stop() {
    // A pattern of zero cancels a running vibration. Both kinds are stopped, since play may have
    // used either.
    vibrate(0);
    shake_.stop();
}

void WebHaptics::shakeOffset(double& dx, double& dy) const {
    shake_.offset(static_cast<std::uint64_t>(emscripten_get_now()), dx, dy);
}

void WebUrlOpener::open(const std::string& url) {
    // Only web pages are ever opened.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return;
    openTab(url.c_str());
}

WebPhone::WebPhone() {
    char* code = browserLanguage();
    language_ = languageFromLocale(code);
    // The script allocated the string with _malloc, so it is released here.
    std::free(code);
}

bool WebPhone::networkUp() { return networkState() != 0; }

void WebSharing::dialog(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) {
    if (name == "feed" && page_.status() == "AUTHORISED") {
        auto field = [&](const char* key) {
            for (const auto& [k, v] : fields)
                if (k == key) return v;
            return std::string();
        };
        // Success means only that the sheet was asked for, not that the post was sent. Other
        // dialogs, and a feed post without a sheet, go on to the page below.
        if (shareSheet(field("name").c_str(), field("description").c_str(), field("link").c_str())) return;
    }
    page_.dialog(name, fields);
}

}  // namespace platform
