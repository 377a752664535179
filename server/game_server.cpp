/*
 * Maps each request path to a handler and answers from the store, from fixed pages or from the
 * browser build. The HTTP server calls route with a request and a Responder, which is moved along
 * to whichever handler sends the answer. Kill totals and uploads may be answered later, from a
 * callback that the store runs; the other handlers reply before they return. Requests and store
 * notes share one log sink behind a mutex. bind comes before run, and stop ends run.
 */
#include "game_server.h"

#include "pages.h"
#include "play_files.h"
#include "request_log.h"
#include "upload_check.h"

#include <chrono>

namespace dravenka::server {

namespace {

constexpr std::string_view plainType = "text/plain; charset=utf-8";
constexpr std::string_view htmlType = "text/html; charset=utf-8";

// The two empty fields at the end are the cache rule, which fresh sets, and the redirect target,
// which the 301 answers set.
HttpResponse text(int status, std::string body) { return {status, std::move(body), plainType, {}, {}}; }

// The counter and the version change over time; no cache along the way may keep them.
HttpResponse fresh(std::string body) { return {200, std::move(body), plainType, "no-store", {}}; }

HttpResponse html(std::string body) { return {200, std::move(body), htmlType, {}, {}}; }

// Every way the store can turn an upload or a read down, as the client learns it.
HttpResponse turnedDown(Outcome outcome) {
  switch (outcome) {
    case Outcome::limited: return text(429, "too many uploads, try again later");
    case Outcome::tooLarge: return text(409, "the total cannot grow any further");
    // Callers deal with Outcome::done beforehand, so this branch stands for a store that failed.
    default: return text(503, "the kill total is out of reach, try again later");
  }
}

HttpResponse totalOrRefusal(const StoreAnswer& answer) {
  // The total is read only for Outcome::done, so the store must supply one with that outcome.
  return answer.outcome == Outcome::done ? fresh(std::to_string(*answer.total)) : turnedDown(answer.outcome);
}

// The formatter holds its own copy of the secret. It appends to `lines`, so several requests can
// be gathered into one write.
LineFormat logFormat(std::string secret) {
  return [secret = std::move(secret)](std::string& lines, const AnsweredRequest& request) {
    lines += formatLogLine({std::chrono::system_clock::now(), request.clientAddress, request.method, request.target,
                            request.status},
                           secret);
    lines += '\n';
  };
}

constexpr std::string_view playFolder = "/play/";

// Ties a path to a member function. The match is exact unless wholeFolder is set: "/play/" then
// also takes "/play/a/b", but not "/play".
struct Route {
  std::string_view path;
  void (GameServer::*answer)(const HttpRequest&, Responder);
  bool wholeFolder = false;  // every path that starts with `path`

  bool matches(std::string_view requested) const {
    return wholeFolder ? requested.starts_with(path) : requested == path;
  }
};

}  // namespace

// Members are set up in the order the class declares them, and that order matters: storeSettings
// reads settings_ and log_, and a note from the store locks logMutex_. An empty log gives both the
// store and the HTTP server no sink at all.
GameServer::GameServer(const std::string& db, ServiceSettings settings, LogSink log)
    : settings_(std::move(settings)),
      log_(std::move(log)),
      store_(openKillStore(db, storeSettings())),
      http_(
          settings_.http, [this](const HttpRequest& request, Responder reply) { route(request, std::move(reply)); },
          logFormat(settings_.secret), log_ ? [this](std::string_view lines) { writeLog(lines); } : LogSink()) {}

GameServer::~GameServer() { stop(); }

StoreSettings GameServer::storeSettings() {
  StoreSettings store{settings_.burst, settings_.rate, settings_.databaseConnections, {}};
  if (log_) {
    // The callback keeps `this`, so the object must stay where it is for as long as the store
    // lives.
    store.notes = [this](std::string_view note) {
      writeLog(formatNoteLine(std::chrono::system_clock::now(), note) + "\n");
    };
  }
  return store;
}

// Reached only through callbacks installed when log_ is set, so the sink is not tested here.
void GameServer::writeLog(std::string_view lines) {
  std::lock_guard lock(logMutex_);
  log_(lines);
}

void GameServer::route(const HttpRequest& request, Responder reply) {
  static const Route routes[] = {
      {"/vrazdy.php", &GameServer::answerKills},
      {"/DRV1verze.php", &GameServer::answerVersion},
      {"/store/apps/details", &GameServer::answerStore},
      {"/web/", &GameServer::answerWebsite},
      {"/web/video.html", &GameServer::answerVideo},
      {"/web/share", &GameServer::answerShare},
      {"/web", &GameServer::answerWebRedirect},
      {playFolder, &GameServer::answerPlayFile, true},
      {"/play", &GameServer::answerPlayRedirect},
  };
  // Every page is a GET; a HEAD gets the same headers without the body.
  if (request.method == "GET" || request.method == "HEAD") {
    for (const Route& candidate : routes) {
      // The first match wins, and the reply is moved away only then, so it is still usable for the
      // 404 below. That 404 also answers other methods, such as POST.
      if (candidate.matches(request.path)) return (this->*candidate.answer)(request, std::move(reply));
    }
  }
  reply.send(text(404, "not found"));
}

void GameServer::answerKills(const HttpRequest& request, Responder reply) {
  // Any query at all makes the request an upload; a plain GET or HEAD reads the total.
  if (!request.query.empty()) return answerUpload(request, std::move(reply));
  // A total the store already knows is sent at once. Otherwise the reply moves into the callback
  // and goes out when the store has an answer.
  if (const auto total = store_->knownTotal()) return reply.send(fresh(std::to_string(*total)));
  store_->fetchTotal(
      [reply = std::move(reply)](const StoreAnswer& answer) mutable { reply.send(totalOrRefusal(answer)); });
}

void GameServer::answerUpload(const HttpRequest& request, Responder reply) {
  // A HEAD must never count as an upload.
  if (request.method != "GET") return reply.send(text(405, "uploads are GET requests"));
  // Yields either a refusal with its status and reason, or the count to add.
  const UploadCheck check = checkUpload(request.query, settings_.secret, settings_.cap);
  std::string client(request.clientAddress);
  // Every attempt costs one of the address's uploads, forged ones too, so guessing
  // digests is slow.
  if (check.refusal) {
    // The refusal is copied into the callback because `check` ends with this function. While the
    // address has uploads left, the client gets the refusal's own status; once they are used up,
    // it gets 429 instead.
    return store_->charge(std::move(client), [reply = std::move(reply), refusal = *check.refusal](
                                                 const StoreAnswer& answer) mutable {
      reply.send(answer.outcome == Outcome::done ? text(refusal.status, refusal.reason) : turnedDown(answer.outcome));
    });
  }
  // Answered once the commit that holds it is made.
  store_->add(std::move(client), check.count,
              [reply = std::move(reply)](const StoreAnswer& answer) mutable { reply.send(totalOrRefusal(answer)); });
}

void GameServer::answerVersion(const HttpRequest&, Responder reply) {
  reply.send(fresh(std::to_string(settings_.latestVersion)));
}

void GameServer::answerStore(const HttpRequest& request, Responder reply) {
  reply.send(html(storePage(request.param("id"))));
}

void GameServer::answerWebsite(const HttpRequest&, Responder reply) { reply.send(html(websitePage())); }

void GameServer::answerVideo(const HttpRequest&, Responder reply) { reply.send(html(videoPage())); }

void GameServer::answerShare(const HttpRequest& request, Responder reply) {
  reply.send(html(sharePage(request.param("link"), request.param("name"), request.param("description"))));
}

void GameServer::answerWebRedirect(const HttpRequest&, Responder reply) {
  // Browsers may remember a 301, so a later change of this target can miss clients that were here
  // before.
  reply.send({301, "", {}, {}, "/web/"});
}

void GameServer::answerPlayFile(const HttpRequest& request, Responder reply) {
  // The route matched this prefix, so the cut stays within the path: "/play/index.html" gives
  // "index.html", and "/play/" gives an empty name.
  const std::string_view name = std::string_view(request.path).substr(playFolder.size());
  reply.send(playFile(settings_.playDir, name, request));
}

void GameServer::answerPlayRedirect(const HttpRequest&, Responder reply) {
  reply.send({301, "", {}, {}, playFolder});
}

int GameServer::bind(const std::string& address, int port) { return http_.bind(address, port); }

bool GameServer::run() { return http_.run(); }

void GameServer::stop() { http_.stop(); }

}  // namespace dravenka::server
