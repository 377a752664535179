#include "play_files.h"

#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string_view>

namespace dravenka::server {

namespace {

struct FileType {
  std::string_view extension;
  const char* contentType;
};

constexpr FileType fileTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".data", "application/octet-stream"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
};

const char* contentTypeOf(const std::string& name) {
  for (const FileType& type : fileTypes) {
    if (name.ends_with(type.extension)) return type.contentType;
  }
  return nullptr;
}

// A name of the folder itself: letters, digits, '.', '-' and '_', not
// starting with a dot, so no path can leave the folder or reach a hidden file.
bool plainName(const std::string& name) {
  static const std::regex plain("[A-Za-z0-9_-][A-Za-z0-9._-]*");
  return std::regex_match(name, plain);
}

bool takesGzip(const httplib::Request& request) {
  return request.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

std::optional<std::string> readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Changes whenever the file is rebuilt.
std::string entityTag(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  const auto stamp = std::filesystem::last_write_time(file, error).time_since_epoch().count();
  std::ostringstream tag;
  tag << '"' << std::hex << size << '-' << stamp << '"';
  return tag.str();
}

void notFound(httplib::Response& response) {
  response.status = 404;
  response.set_content("not found", "text/plain; charset=utf-8");
}

void servePlayFile(const std::filesystem::path& folder, const httplib::Request& request,
                   httplib::Response& response) {
  std::string name = request.matches[1];
  if (name.empty()) name = "index.html";
  const char* type = contentTypeOf(name);
  if (!plainName(name) || type == nullptr) return notFound(response);
  std::filesystem::path file = folder / name;
  const std::filesystem::path packed = folder / (name + ".gz");
  const bool gzip = takesGzip(request) && std::filesystem::is_regular_file(packed);
  if (gzip) file = packed;
  if (!std::filesystem::is_regular_file(file)) return notFound(response);
  // The same name answers differently by Accept-Encoding, so caches keep both.
  response.set_header("Vary", "Accept-Encoding");
  response.set_header("Cache-Control", "no-cache");
  const std::string tag = entityTag(file);
  response.set_header("ETag", tag);
  if (request.get_header_value("If-None-Match") == tag) {
    response.status = 304;
    return;
  }
  auto content = readWhole(file);
  if (!content) return notFound(response);
  if (gzip) response.set_header("Content-Encoding", "gzip");
  response.status = 200;
  // Sent through a provider of known length, which httplib never compresses
  // again on its own: the packed copies are the compression.
  auto body = std::make_shared<const std::string>(std::move(*content));
  response.set_content_provider(body->size(), type,
                                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(body->data() + offset, length);
                                });
}

}  // namespace

void addPlayFiles(httplib::Server& http, const std::filesystem::path& folder) {
  http.Get("/play", [](const auto&, auto& response) { response.set_redirect("/play/", 301); });
  http.Get(R"(/play/([^/]*))", [folder](const auto& request, auto& response) {
    servePlayFile(folder, request, response);
  });
}

}  // namespace dravenka::server
