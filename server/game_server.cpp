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

HttpResponse text(int status, std::string body) { return {status, std::move(body), plainType, {}, {}}; }

// The counter and the version change over time; no cache along the way may keep them.
HttpResponse fresh(std::string body) { return {200, std::move(body), plainType, "no-store", {}}; }

HttpResponse html(std::string body) { return {200, std::move(body), htmlType, {}, {}}; }

// The details stay in the server; the client only learns that it failed.
HttpResponse serverError() { return text(500, "server error"); }

LineFormat logFormat(std::string secret) {
  return [secret = std::move(secret)](std::string& lines, const AnsweredRequest& request) {
    lines += formatLogLine({std::chrono::system_clock::now(), request.clientAddress, request.method, request.target,
                            request.status},
                           secret);
    lines += '\n';
  };
}

constexpr std::string_view playFolder = "/play/";

struct Route {
  std::string_view path;
  void (GameServer::*answer)(const HttpRequest&, Responder);
  bool wholeFolder = false;  // every path that starts with `path`

  bool matches(std::string_view requested) const {
    return wholeFolder ? requested.starts_with(path) : requested == path;
  }
};

}  // namespace

GameServer::GameServer(const std::string& dbPath, ServiceSettings settings, LogSink log)
    : settings_(std::move(settings)),
      store_(dbPath),
      limiter_(settings_.burst, settings_.rate),
      http_(
          settings_.http, [this](const HttpRequest& request, Responder reply) { route(request, std::move(reply)); },
          logFormat(settings_.secret), std::move(log)) {}

GameServer::~GameServer() { stop(); }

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
      if (candidate.matches(request.path)) return (this->*candidate.answer)(request, std::move(reply));
    }
  }
  reply.send(text(404, "not found"));
}

void GameServer::answerKills(const HttpRequest& request, Responder reply) {
  if (!request.query.empty()) return answerUpload(request, std::move(reply));
  if (const auto total = store_.knownTotal()) return reply.send(fresh(std::to_string(*total)));
  store_.fetchTotal([reply = std::move(reply)](const StoreAnswer& answer) mutable {
    reply.send(answer.total ? fresh(std::to_string(*answer.total)) : serverError());
  });
}

void GameServer::answerUpload(const HttpRequest& request, Responder reply) {
  // A HEAD must never count as an upload.
  if (request.method != "GET") return reply.send(text(405, "uploads are GET requests"));
  // Every attempt costs a token, forged ones too, so guessing digests is slow.
  if (!limiter_.allow(std::string(request.clientAddress))) {
    return reply.send(text(429, "too many uploads, try again later"));
  }
  const UploadCheck check = checkUpload(request.query, settings_.secret, settings_.cap);
  if (check.refusal) return reply.send(text(check.refusal->status, check.refusal->reason));
  // Answered once the commit that holds it is on disk.
  store_.add(check.count, [reply = std::move(reply)](const StoreAnswer& answer) mutable {
    if (!answer.failure.empty()) return reply.send(serverError());
    if (!answer.total) return reply.send(text(409, "the total cannot grow any further"));
    reply.send(fresh(std::to_string(*answer.total)));
  });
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
  reply.send({301, "", {}, {}, "/web/"});
}

void GameServer::answerPlayFile(const HttpRequest& request, Responder reply) {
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
