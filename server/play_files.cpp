#include "play_files.h"

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace dravenka::server {

namespace {

struct FileType {
  std::string_view extension;
  std::string_view contentType;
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

std::string_view contentTypeOf(std::string_view name) {
  for (const FileType& type : fileTypes) {
    if (name.ends_with(type.extension)) return type.contentType;
  }
  return {};
}

// A name of the folder itself: letters, digits, '.', '-' and '_', not
// starting with a dot, so no path can leave the folder or reach a hidden file.
bool plainName(std::string_view name) {
  static const std::regex plain("[A-Za-z0-9_-][A-Za-z0-9._-]*");
  return std::regex_match(name.begin(), name.end(), plain);
}

bool takesGzip(const HttpRequest& request) {
  return request.header("Accept-Encoding").find("gzip") != std::string_view::npos;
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

HttpResponse notFound() { return {404, "not found", "text/plain; charset=utf-8", {}, {}}; }

}  // namespace

HttpResponse playFile(const std::filesystem::path& folder, std::string_view name, const HttpRequest& request) {
  if (name.empty()) name = "index.html";
  const std::string_view type = contentTypeOf(name);
  if (!plainName(name) || type.empty()) return notFound();
  std::filesystem::path file = folder / name;
  const std::filesystem::path packed = folder / (std::string(name) + ".gz");
  const bool gzip = takesGzip(request) && std::filesystem::is_regular_file(packed);
  if (gzip) file = packed;
  if (!std::filesystem::is_regular_file(file)) return notFound();
  // The same name answers differently by Accept-Encoding, so caches keep both.
  HttpResponse response{200, {}, type, "no-cache", {}, entityTag(file), {}, "Accept-Encoding"};
  if (request.header("If-None-Match") == response.entityTag) {
    response.status = 304;
    return response;
  }
  auto content = readWhole(file);
  if (!content) return notFound();
  response.body = std::move(*content);
  // The packed copies are the compression; nothing packs them again.
  if (gzip) response.contentEncoding = "gzip";
  return response;
}

}  // namespace dravenka::server
