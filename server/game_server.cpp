#include "game_server.h"

#include "pages.h"
#include "play_files.h"
#include "request_log.h"
#include "upload_check.h"

#include <chrono>
#include <thread>

namespace dravenka::server {

namespace {

constexpr const char* plainType = "text/plain; charset=utf-8";
constexpr const char* htmlType = "text/html; charset=utf-8";

void answerText(httplib::Response& response, int status, const std::string& body) {
  response.status = status;
  response.set_content(body, plainType);
}

// The counter and the version change over time; no cache along the way may keep them.
void answerFresh(httplib::Response& response, int status, const std::string& body) {
  answerText(response, status, body);
  response.set_header("Cache-Control", "no-store");
}

void answerHtml(httplib::Response& response, const std::string& body) {
  response.status = 200;
  response.set_content(body, htmlType);
}

std::string_view queryOf(std::string_view target) {
  const auto mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

}  // namespace

GameServer::GameServer(const std::string& dbPath, ServiceSettings settings, LogSink log)
    : settings_(std::move(settings)),
      store_(dbPath),
      limiter_(settings_.burst, settings_.rate),
      log_(std::move(log)) {
  // Clients send one short GET; idle connections must not hold up a shutdown for long.
  http_.set_keep_alive_timeout(2);
  http_.set_read_timeout(5);
  http_.set_write_timeout(5);
  http_.set_payload_max_length(8 * 1024);
  addRoutes();
}

GameServer::~GameServer() { stop(); }

void GameServer::addRoutes() {
  http_.Get(R"(/vrazdy\.php)", [this](const auto& request, auto& response) { handleKills(request, response); });
  http_.Get(R"(/DRV1verze\.php)", [this](const auto&, auto& response) {
    answerFresh(response, 200, std::to_string(settings_.latestVersion));
  });
  http_.Get("/store/apps/details", [](const auto& request, auto& response) {
    answerHtml(response, storePage(request.get_param_value("id")));
  });
  http_.Get("/web/", [](const auto&, auto& response) { answerHtml(response, websitePage()); });
  http_.Get(R"(/web/video\.html)", [](const auto&, auto& response) { answerHtml(response, videoPage()); });
  http_.Get("/web/share", [](const auto& request, auto& response) {
    answerHtml(response, sharePage(request.get_param_value("link"), request.get_param_value("name"),
                                   request.get_param_value("description")));
  });
  http_.Get("/web", [](const auto&, auto& response) { response.set_redirect("/web/", 301); });
  addPlayFiles(http_, settings_.playDir);

  http_.set_exception_handler([](const auto&, auto& response, std::exception_ptr) {
    // The details stay in the server; the client only learns that it failed.
    answerText(response, 500, "server error");
  });
  http_.set_error_handler([](const auto&, auto& response) {
    if (response.body.empty()) answerText(response, response.status, response.status == 404 ? "not found" : "refused");
  });
  http_.set_logger([this](const auto& request, const auto& response) { logRequest(request, response); });
}

void GameServer::handleKills(const httplib::Request& request, httplib::Response& response) {
  const std::string_view query = queryOf(request.target);
  if (query.empty()) {
    answerFresh(response, 200, std::to_string(store_.total()));
    return;
  }
  handleUpload(request, response, query);
}

void GameServer::handleUpload(const httplib::Request& request, httplib::Response& response,
                              std::string_view query) {
  // A HEAD must never count as an upload.
  if (request.method != "GET") {
    answerText(response, 405, "uploads are GET requests");
    return;
  }
  // Every attempt costs a token, forged ones too, so guessing digests is slow.
  if (!limiter_.allow(request.remote_addr)) {
    answerText(response, 429, "too many uploads, try again later");
    return;
  }
  const UploadCheck check = checkUpload(query, settings_.secret, settings_.cap);
  if (check.refusal) {
    answerText(response, check.refusal->status, check.refusal->reason);
    return;
  }
  const auto total = store_.add(check.count);
  if (!total) {
    answerText(response, 409, "the total cannot grow any further");
    return;
  }
  answerFresh(response, 200, std::to_string(*total));
}

void GameServer::logRequest(const httplib::Request& request, const httplib::Response& response) {
  if (!log_) return;
  const std::string line = formatLogLine(
      {std::chrono::system_clock::now(), request.remote_addr, request.method, request.target, response.status},
      settings_.secret);
  std::lock_guard lock(logMutex_);
  log_(line);
}

int GameServer::bind(const std::string& address, int port) {
  if (port == 0) return http_.bind_to_any_port(address);
  return http_.bind_to_port(address, port) ? port : -1;
}

bool GameServer::run() {
  inRun_ = true;
  const bool ok = stopRequested_ || http_.listen_after_bind();
  inRun_ = false;
  return ok;
}

void GameServer::stop() {
  stopRequested_ = true;
  // run() may be just about to listen: wait until it does, then stop it exactly once
  // (httplib must not be stopped twice).
  while (inRun_ && !stopSent_) {
    if (http_.is_running() && !stopSent_.exchange(true)) {
      http_.stop();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace dravenka::server
